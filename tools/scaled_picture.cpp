#include "tools/scaled_picture.h"

#include <algorithm>
#include <cstring>

namespace tools {

scaled_picture make_scaled_picture(int width, int height, platform::look look) {
  scaled_picture picture;
  picture.look = look;
  picture.width = width, picture.height = height;
  picture.pixels.assign(static_cast<std::size_t>(width) * height, platform::rgb8{0, 0, 0});
  return picture;
}

platform::pixel_rect changed_pixels(const platform::native_frame& before,
                                    const platform::native_frame& after) {
  platform::pixel_rect changed{after.width, after.height, 0, 0};
  const std::size_t width = static_cast<std::size_t>(after.width);
  for (int y = 0; y < after.height; ++y) {
    const std::uint8_t* a = before.indices.data() + y * width;
    const std::uint8_t* b = after.indices.data() + y * width;
    if (std::memcmp(a, b, width) == 0) continue;
    int first = 0, last = after.width - 1;
    while (a[first] == b[first]) ++first;
    while (a[last] == b[last]) --last;
    changed.left = std::min(changed.left, first), changed.right = std::max(changed.right, last + 1);
    changed.top = std::min(changed.top, y), changed.bottom = y + 1;
  }
  return changed.empty() ? platform::pixel_rect{} : changed;
}

namespace {

platform::pixel_rect show_in_monitor_look(scaled_picture& picture,
                                          const platform::native_frame& frame) {
  static_assert(sizeof(platform::rgb8) == 3);
  const platform::row_span rows = platform::draw_monitor_look(
      picture.monitor, frame, reinterpret_cast<std::uint8_t*>(picture.pixels.data()),
      static_cast<std::ptrdiff_t>(picture.width) * 3);
  if (rows.empty()) return {};
  return {0, rows.first, picture.width, rows.end};
}

}  // namespace

platform::pixel_rect show_frame(scaled_picture& picture, const platform::native_frame& frame) {
  if (picture.look == platform::look::vga) {
    platform::plan_monitor_look(picture.monitor, frame.width, frame.height, picture.width,
                                picture.height, platform::rgb_layout);
    if (picture.monitor.fits) {
      picture.shown_any = false;  // a return to sharp plans again
      return show_in_monitor_look(picture, frame);
    }
    platform::say_shown_sharp(frame.height,
                              picture.monitor.shown.bottom - picture.monitor.shown.top);
    // The look is planned again (and drawn whole) when a mode where it fits comes back.
  }
  platform::pixel_rect changed{0, 0, frame.width, frame.height};
  const bool same_layout = picture.shown_any && frame.width == picture.source.width &&
                           frame.height == picture.source.height;
  if (!same_layout) {
    // A new mode: a new plan, and the letterbox black again.
    picture.plan = platform::plan_scaling(frame.width, frame.height, picture.width, picture.height);
    std::fill(picture.pixels.begin(), picture.pixels.end(), platform::rgb8{0, 0, 0});
    picture.source = frame;
    picture.shown_any = true;
    platform::scale_region(picture.plan, frame, changed, picture.pixels.data());
    return {0, 0, picture.width, picture.height};
  }
  // A changed palette can change any pixel; otherwise only the pixels that differ.
  if (frame.palette != picture.source.palette) {
    picture.source.palette = frame.palette;
  } else {
    changed = changed_pixels(picture.source, frame);
    if (changed.empty()) return {};
  }
  const std::size_t width = static_cast<std::size_t>(frame.width);
  std::memcpy(picture.source.indices.data() + changed.top * width,
              frame.indices.data() + changed.top * width, (changed.bottom - changed.top) * width);
  return platform::scale_region(picture.plan, picture.source, changed, picture.pixels.data());
}

}  // namespace tools
