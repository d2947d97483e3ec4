#pragma once
// The window's drawing in the vga look (platform/monitor_look.h): into the window's own
// surface where the window draws on the CPU, else into a streaming texture of the
// output's size that the renderer copies 1:1. Only the rows the look changed are
// computed, sent to the display server or uploaded again.
#include <SDL2/SDL_render.h>
#include <SDL2/SDL_video.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/frame_render.h"
#include "platform/monitor_look.h"
#include "platform/motion.h"

namespace platform {

struct look_drawing {
  look chosen = look::sharp;
  monitor_look monitor;
  bool drew_last = false;  // the last frame was drawn here, not by the sharp path
  const SDL_Surface* planned_surface = nullptr;
  SDL_Texture* texture = nullptr;
  int texture_width = 0, texture_height = 0;
  std::vector<std::uint8_t> pixels;  // the GPU path's output, before the upload
};

// Draws the frame in the chosen look and presents it: true when drawn, false when
// nothing changed. Nothing when the look is sharp or its scanlines do not fit the window
// (said once): the sharp drawing then draws, the whole output when `full_redraw` says so,
// which is set on the way back from the look and taken here.
std::optional<bool> draw_in_look(look_drawing& d, SDL_Window* window, SDL_Renderer* renderer,
                                 const native_frame& frame, bool& full_redraw);
// The same of motion's blend, a picture in colours at the native size.
std::optional<bool> draw_in_look(look_drawing& d, SDL_Window* window, SDL_Renderer* renderer,
                                 const colour_frame& picture, bool& full_redraw);

void release_look_drawing(look_drawing& d);

}  // namespace platform
