/*
 * Keeps an enlarged picture in step with native frames and reports the rectangle each new frame
 * may have altered. A scaled_picture holds its pixels: show_frame draws them through the monitor
 * look where that fits, and otherwise compares the frame with the stored source and rescales the
 * difference. A tracked_picture makes the same comparison but holds only the frame and its plan,
 * from which scale_part can later make the pixels of a region. Rectangles are half-open, right and
 * bottom lying one past the last pixel, and an empty one means nothing to redraw.
 */
#include "tools/scaled_picture.h"

#include <algorithm>
#include <cstring>

namespace tools {

scaled_picture make_scaled_picture(int width, int height, platform::look look) {
  scaled_picture picture;
  picture.look = look;
  picture.width = width, picture.height = height;
  // The cast comes before the multiplication, so the pixel count is computed in size_t and not in
  // int.
  picture.pixels.assign(static_cast<std::size_t>(width) * height, platform::rgb8{0, 0, 0});
  return picture;
}

// Both frames must have the size of `after`, since its width and height index the two buffers. The
// palettes are not looked at; callers compare them first. Differences at (5, 2) and (9, 4) alone
// give left 5, top 2, right 10, bottom 5.
platform::pixel_rect changed_pixels(const platform::native_frame& before,
                                    const platform::native_frame& after) {
  // Starts inside out, so the first differing row sets every edge through min and max; if no row
  // differs it stays empty.
  platform::pixel_rect changed{after.width, after.height, 0, 0};
  const std::size_t width = static_cast<std::size_t>(after.width);
  for (int y = 0; y < after.height; ++y) {
    const std::uint8_t* a = before.indices.data() + y * width;
    const std::uint8_t* b = after.indices.data() + y * width;
    if (std::memcmp(a, b, width) == 0) continue;
    // The rows are known to differ, so both scans stop at a differing pixel and need no bounds
    // check.
    int first = 0, last = after.width - 1;
    while (a[first] == b[first]) ++first;
    while (a[last] == b[last]) --last;
    changed.left = std::min(changed.left, first), changed.right = std::max(changed.right, last + 1);
    changed.top = std::min(changed.top, y), changed.bottom = y + 1;
  }
  return changed.empty() ? platform::pixel_rect{} : changed;
}

namespace {

// The picture's monitor must already be planned for this frame's size and the output's. The look
// reports rows only, so the result spans the full width.
template <class frame_kind>
platform::pixel_rect draw_look_into(scaled_picture& picture, const frame_kind& frame) {
  static_assert(sizeof(platform::rgb8) == 3);
  const platform::row_span rows = platform::draw_monitor_look(
      picture.monitor, frame, reinterpret_cast<std::uint8_t*>(picture.pixels.data()),
      static_cast<std::ptrdiff_t>(picture.width) * 3);
  if (rows.empty()) return {};
  return {0, rows.first, picture.width, rows.end};
}

}  // namespace

platform::pixel_rect show_in_monitor_look(scaled_picture& picture,
                                          const platform::native_frame& frame) {
  return draw_look_into(picture, frame);
}
platform::pixel_rect show_in_monitor_look(scaled_picture& picture,
                                          const platform::colour_frame& frame) {
  return draw_look_into(picture, frame);
}

platform::pixel_rect show_frame(scaled_picture& picture, const platform::native_frame& frame) {
  if (picture.look == platform::look::vga) {
    platform::plan_monitor_look(picture.monitor, frame.width, frame.height, picture.width,
                                picture.height, platform::rgb_layout);
    if (picture.monitor.fits) {
      // The monitor path leaves `source` and `plan` untouched, so they may be older than the
      // pixels. Comparing with them on a return to sharp would miss changes; clearing this flag
      // forces a full redraw.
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
    // Scaling draws only inside the plan's shown area, so without this the old mode's pixels could
    // remain in the new borders. The whole picture is returned for the same reason.
    std::fill(picture.pixels.begin(), picture.pixels.end(), platform::rgb8{0, 0, 0});
    picture.source = frame;
    picture.shown_any = true;
    platform::scale_region(picture.plan, frame, changed, picture.pixels.data());
    return {0, 0, picture.width, picture.height};
  }
  // A changed palette can change any pixel; otherwise only the pixels that differ.
  if (frame.palette != picture.source.palette) {
    // `changed` still covers the whole frame here, so indices that changed along with the palette
    // are copied below too.
    picture.source.palette = frame.palette;
  } else {
    changed = changed_pixels(picture.source, frame);
    if (changed.empty()) return {};
  }
  const std::size_t width = static_cast<std::size_t>(frame.width);
  // Copies whole rows, though `changed` may be narrower: the pixels beside it are equal already,
  // and the rows lie together in memory. The source must be current before it is scaled from.
  std::memcpy(picture.source.indices.data() + changed.top * width,
              frame.indices.data() + changed.top * width, (changed.bottom - changed.top) * width);
  return platform::scale_region(picture.plan, picture.source, changed, picture.pixels.data());
}

namespace {

// The output positions along an axis whose samples touch source positions [low, high),
// as scale_region finds them.
std::pair<int, int> touched(const std::vector<platform::scaling_plan::sample>& axis, int low,
                            int high) {
  // Relies on the samples' source positions never decreasing along the axis. For samples (0,0),
  // (0,1), (1,1), (1,2), (2,2) and source range [1, 2) the result is [1, 4): a blended sample
  // counts if either of its two positions is in range.
  int begin = 0, end = static_cast<int>(axis.size());
  while (begin < end && axis[begin].second < low) ++begin;
  while (end > begin && axis[end - 1].first >= high) --end;
  return {begin, end};
}

// Where scale_region draws for the source pixels in `changed`.
platform::pixel_rect scaled_region(const platform::scaling_plan& plan,
                                   platform::pixel_rect changed) {
  changed = {std::max(changed.left, 0), std::max(changed.top, 0),
             std::min(changed.right, plan.source_width),
             std::min(changed.bottom, plan.source_height)};
  if (plan.shown.empty() || changed.empty()) return {};
  const auto [x_begin, x_end] = touched(plan.across, changed.left, changed.right);
  const auto [y_begin, y_end] = touched(plan.down, changed.top, changed.bottom);
  if (x_begin >= x_end || y_begin >= y_end) return {};
  // Axis positions count from the corner of the shown area, so its offset is added: columns 2 to 4
  // with shown.left 40 become 42 to 44.
  return {plan.shown.left + x_begin, plan.shown.top + y_begin, plan.shown.left + x_end,
          plan.shown.top + y_end};
}

}  // namespace

tracked_picture make_tracked_picture(int width, int height) {
  tracked_picture picture;
  picture.width = width, picture.height = height;
  return picture;
}

// A new size returns the whole picture, borders included; a new palette only the shown area, as
// the borders stay black.
platform::pixel_rect track_frame(tracked_picture& picture, const platform::native_frame& frame) {
  const platform::native_frame* shown = picture.source.get();
  if (!shown || frame.width != shown->width || frame.height != shown->height) {
    // Plan and frame are replaced by new objects, not altered, so whoever still holds the earlier
    // pointers keeps a matching pair.
    picture.plan = std::make_shared<const platform::scaling_plan>(
        platform::plan_scaling(frame.width, frame.height, picture.width, picture.height));
    picture.source = std::make_shared<const platform::native_frame>(frame);
    return {0, 0, picture.width, picture.height};
  }
  platform::pixel_rect changed{0, 0, frame.width, frame.height};
  if (frame.palette == shown->palette) {
    changed = changed_pixels(*shown, frame);
    if (changed.empty()) return {};
  }
  // `shown` may dangle after this assignment, so the comparison has to come before it.
  picture.source = std::make_shared<const platform::native_frame>(frame);
  return scaled_region(*picture.plan, changed);
}

std::vector<platform::rgb8> scale_part(const platform::scaling_plan& plan,
                                       const platform::native_frame& frame,
                                       platform::pixel_rect region) {
  // A plan for the region alone: the samples of its columns and rows, the part of the
  // shown picture that lies in it. scale_region draws all of them from the whole frame.
  platform::scaling_plan part;
  part.source_width = plan.source_width, part.source_height = plan.source_height;
  part.width = region.right - region.left, part.height = region.bottom - region.top;
  std::vector<platform::rgb8> pixels(static_cast<std::size_t>(part.width) * part.height,
                                     platform::rgb8{0, 0, 0});
  const int left = std::max(region.left, plan.shown.left);
  const int right = std::min(region.right, plan.shown.right);
  const int top = std::max(region.top, plan.shown.top);
  const int bottom = std::min(region.bottom, plan.shown.bottom);
  // A region wholly in the letterbox is returned black.
  if (left >= right || top >= bottom) return pixels;
  // Shown area in the region's own coordinates. For a region from column 30 to 60 and a picture
  // shown from 40, it runs from 10 to 30: ten black columns, then the first twenty samples of
  // `across`.
  part.shown = {left - region.left, top - region.top, right - region.left, bottom - region.top};
  part.across.assign(plan.across.begin() + (left - plan.shown.left),
                     plan.across.begin() + (right - plan.shown.left));
  part.down.assign(plan.down.begin() + (top - plan.shown.top),
                   plan.down.begin() + (bottom - plan.shown.top));
  // The copied samples still name positions in the full frame, which is why the part keeps the
  // full source size and the whole frame is passed as changed.
  platform::scale_region(part, frame, {0, 0, frame.width, frame.height}, pixels.data());
  return pixels;
}

}  // namespace tools
