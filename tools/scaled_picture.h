#pragma once
// A 4:3 picture kept up to date with the native frames it is given: only the output
// pixels whose source pixels changed are scaled again, and the caller learns where
// they lie, so that the writers convert and compress that rectangle alone.
#include <memory>
#include <vector>

#include "platform/frame_render.h"
#include "platform/monitor_look.h"

namespace tools {

struct scaled_picture {
  int width = 0, height = 0;
  std::vector<platform::rgb8> pixels;  // width x height, row by row
  platform::native_frame source;       // the frame the pixels show
  platform::scaling_plan plan;
  bool shown_any = false;
  // In the vga look the picture is drawn by `monitor`, where its scanlines fit.
  platform::look look = platform::look::sharp;
  platform::monitor_look monitor;
};

scaled_picture make_scaled_picture(int width, int height,
                                   platform::look look = platform::look::sharp);

// Brings the picture to `frame` and returns the rectangle of pixels that may have
// changed (empty when the frame is the one already shown).
platform::pixel_rect show_frame(scaled_picture& picture, const platform::native_frame& frame);
// The frame drawn in the picture's monitor look, which fits: the rows it changed.
platform::pixel_rect show_in_monitor_look(scaled_picture& picture,
                                          const platform::native_frame& frame);
platform::pixel_rect show_in_monitor_look(scaled_picture& picture,
                                          const platform::colour_frame& frame);

// Where two frames of one size and palette differ: the smallest rectangle holding every
// differing pixel (empty when none). Only differing rows are compared column by column.
platform::pixel_rect changed_pixels(const platform::native_frame& before,
                                    const platform::native_frame& after);

// The GIF's pictures are scaled on its workers: on the recording's thread only the frame
// and where the scaled picture changes are followed, as show_frame does, without scaling.
struct tracked_picture {
  int width = 0, height = 0;
  std::shared_ptr<const platform::native_frame> source;  // the frame it shows, none at first
  std::shared_ptr<const platform::scaling_plan> plan;
};

tracked_picture make_tracked_picture(int width, int height);

// Brings the picture to `frame` and returns what show_frame returns for it.
platform::pixel_rect track_frame(tracked_picture& picture, const platform::native_frame& frame);

// The pixels inside `region` of the picture that the plan makes of the frame, row by row
// (black in the letterbox): what a scaled picture showing the frame holds there.
std::vector<platform::rgb8> scale_part(const platform::scaling_plan& plan,
                                       const platform::native_frame& frame,
                                       platform::pixel_rect region);

}  // namespace tools
