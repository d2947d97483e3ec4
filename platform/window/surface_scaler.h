#pragma once
// The window's drawing on the CPU, for hosts whose renderer would itself run on the CPU
// (platform/window/software_renderer.h): the same sharp scaling as the GPU path, done by
// our own code into the window's surface, which then goes straight to the display server.
#include <SDL2/SDL_video.h>

#include <cstdint>
#include <vector>

#include "platform/frame_render.h"
#include "platform/motion.h"

namespace platform {

// One pixel of the window along an axis: the source pixels it blends and the weight of
// the second, 0 to 256.
struct axis_sample {
  int first, second;
  std::uint32_t weight;
};

// What the scaler keeps between frames: the sampling of both axes for the current sizes,
// every source row scaled across, and the frame drawn last.
struct surface_scaler {
  std::vector<axis_sample> across, down;
  std::vector<std::uint32_t> scaled_rows;
  colour_frame drawn;
  std::vector<std::uint32_t> packed_row;
  std::vector<bool> dirty_rows;
  bool full_redraw = true;  // set when the window's contents were lost or resized
  int sampled_width = 0, sampled_height = 0;
  const SDL_Surface* sampled_surface = nullptr;
};

// Draws the frame into the target rectangle of the window's surface and sends the rows
// that changed to the display. False when nothing changed since the frame drawn last.
bool draw_on_surface(surface_scaler& s, SDL_Window* window, const native_frame& frame,
                     const SDL_Rect& target);
// The same for a picture in colours (a blend of refreshes).
bool draw_colours_on_surface(surface_scaler& s, SDL_Window* window, const colour_frame& frame,
                             const SDL_Rect& target);

}  // namespace platform
