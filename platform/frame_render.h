#pragma once
// Turns the visible page into colours. RGB exists only here and in what presenters and
// captures make of it; every 6-bit component is widened by the one rule below.
#include <cstdint>
#include <vector>

#include "display/display_state.h"
#include "machine/clock.h"

namespace platform {

struct rgb8 {
  std::uint8_t red, green, blue;
  friend bool operator==(const rgb8&, const rgb8&) = default;
};

// round(c * 255 / 63): the one widening of a 6-bit component.
constexpr std::uint8_t widen(std::uint8_t component) {
  return static_cast<std::uint8_t>((component * 255 + 31) / 63);
}
rgb8 widen(display::rgb6 colour);

// The visible page at the mode's own size: 320x200, 640x350, or a text screen rendered
// with the 9x16 font at 720x400 (the 40-column screen doubling each cell's width).
// The time decides the blink phase and the cursor; indices are attributes for the
// graphics modes and colours 0-15 for text.
struct native_frame {
  int width = 0, height = 0;
  std::vector<std::uint8_t> indices;  // width * height, row by row
  std::vector<rgb8> palette;          // the colour of each index
};
native_frame render_native(const display::display_state& state, machine::dots time);

// One output pixel along an axis of the sharp scaling: the two source pixels it lies
// between and the weight of the second, 0 to 1 (0 where both are the same pixel).
struct sharp_sample {
  int first, second;
  double weight;
};
std::vector<sharp_sample> sharp_axis(int source, int target);

// A native frame scaled to 4:3 at width x height with sharp pixels: an integer upscale
// with nearest, then a linear step to the final size, letterboxed in black.
std::vector<rgb8> scale_to_4_3(const native_frame& frame, int width, int height);

// A rectangle of pixels; right and bottom are exclusive.
struct pixel_rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool empty() const { return right <= left || bottom <= top; }
  friend bool operator==(const pixel_rect&, const pixel_rect&) = default;
};
pixel_rect united(pixel_rect a, pixel_rect b);

// The scaling of scale_to_4_3 from one source size to one target size, worked out once
// for pictures that are scaled again and again (a recording).
struct scaling_plan {
  struct sample {
    int first, second;
    float weight;
  };
  int source_width = 0, source_height = 0, width = 0, height = 0;
  pixel_rect shown;                  // the 4:3 picture inside the letterbox
  std::vector<sample> across, down;  // one per column and row of the shown picture
};
scaling_plan plan_scaling(int source_width, int source_height, int width, int height);

// Scales again only the pixels of `out` (width x height, made by this plan before, or
// black) that depend on the source pixels in `changed`, and returns where they lie.
pixel_rect scale_region(const scaling_plan& plan, const native_frame& frame, pixel_rect changed,
                        rgb8* out);

// scale_region for a picture in colours (source_width x source_height, row by row), as a
// blend of refreshes is: the same samples and the same arithmetic.
pixel_rect scale_colour_region(const scaling_plan& plan, int source_width, int source_height,
                               const rgb8* colours, pixel_rect changed, rgb8* out);

}  // namespace platform
