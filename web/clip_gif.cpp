#include "web/clip_gif.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>

#include "display/display.h"
#include "platform/frame_render.h"
#include "platform/frame_view.h"
#include "platform/last_screen.h"
#include "platform/presenter.h"
#include "tools/picture_times.h"
#include "web/gif_encoder.h"

namespace web {
namespace {

using tools::dots_per_centisecond;
using tools::gif_tick_centiseconds;
constexpr machine::dots tick_length = gif_tick_centiseconds * dots_per_centisecond;
// The browser gets its thread back this often while the clip is made.
constexpr auto work_between_yields = std::chrono::milliseconds(30);

// The native frame enlarged into the GIF's picture with nearest: by the whole number of
// the GIF's size when it is the first frame's size, else fitted and centred on black.
void enlarge(const platform::native_frame& frame, int width, int height,
             std::vector<platform::rgb8>& picture) {
  picture.assign(static_cast<std::size_t>(width) * height, platform::rgb8{0, 0, 0});
  if (frame.width <= 0 || frame.height <= 0) return;
  const double fit = std::min(static_cast<double>(width) / frame.width,
                              static_cast<double>(height) / frame.height);
  const int shown_width = std::clamp(static_cast<int>(std::lround(frame.width * fit)), 1, width);
  const int shown_height = std::clamp(static_cast<int>(std::lround(frame.height * fit)), 1, height);
  const int left = (width - shown_width) / 2, top = (height - shown_height) / 2;
  std::vector<int> source_x(shown_width);
  for (int x = 0; x < shown_width; ++x)
    source_x[x] = static_cast<int>(static_cast<long>(x) * frame.width / shown_width);
  int made_from = -1;
  for (int y = 0; y < shown_height; ++y) {
    const int sy = static_cast<int>(static_cast<long>(y) * frame.height / shown_height);
    platform::rgb8* row = picture.data() + static_cast<std::size_t>(top + y) * width + left;
    if (sy == made_from) {  // the row above again
      std::copy(row - width, row - width + shown_width, row);
      continue;
    }
    made_from = sy;
    const std::uint8_t* indices = frame.indices.data() + static_cast<std::size_t>(sy) * frame.width;
    for (int x = 0; x < shown_width; ++x) {
      const std::uint8_t index = indices[source_x[x]];
      row[x] = index < frame.palette.size() ? frame.palette[index] : platform::rgb8{0, 0, 0};
    }
  }
}

// Takes the frames of the range as the unseen run makes them, and gives the GIF a
// picture per tick as korvan-record's GIF output does.
class range_pictures final : public platform::presenter {
 public:
  range_pictures(machine::dots first, bool loop, const std::function<void()>& now_and_then)
      : first_(first), loop_(loop), now_and_then_(now_and_then) {}

  void present(const display::display_state& state, machine::dots refresh_time) override {
    yield_now_and_then();
    if (refresh_time >= first_) take(state, refresh_time);
  }
  void pump() override { yield_now_and_then(); }
  // The program ended within the range: the screen it left is the last frame, as the
  // page keeps it on view after the end.
  void finish(const display::display_state& state) override {
    ended_at_ = machine::virtual_now();
    take(platform::screen_after_end(state), *ended_at_);
  }

  // A new frame on view from `time`, when it differs from the one before.
  void take(const display::display_state& state, machine::dots time) {
    const platform::view_key key = platform::key_of_view(state, time);
    if (any_ && key == key_) return;
    key_ = key;
    if (any_) advance_to(time - first_);
    on_view_ = platform::render_native(state, time);
    ++generation_;
    if (!any_) {
      const int scale = clip_scale_of(on_view_.width);
      gif_ = begin_gif(on_view_.width * scale, on_view_.height * scale, loop_);
    }
    any_ = true;
  }

  clip_gif close(machine::dots until) {
    clip_gif made;
    if (!any_) return made;
    const machine::dots end = std::min(until, ended_at_.value_or(until)) - first_;
    advance_to(end);
    const std::int64_t ticks = std::max<std::int64_t>(1, tools::gif_ticks_in(end));
    // The last tick shows the screen at the end.
    show(std::min(next_tick_, ticks - 1));
    show(ticks - 1);
    made.width = gif_.width;
    made.height = gif_.height;
    made.bytes = finish_gif(gif_, static_cast<long>(ticks * gif_tick_centiseconds));
    made.pictures = gif_.frames_written;
    return made;
  }

 private:
  // Ticks whose moments come before `time` show the frame on view until then.
  void advance_to(machine::dots time) {
    if (tools::gif_tick_moment(next_tick_) >= time) return;
    show(next_tick_);
    next_tick_ =
        std::max(next_tick_ + 1, (time - dots_per_centisecond + tick_length - 1) / tick_length);
  }

  void show(std::int64_t tick) {
    if (shown_generation_ == generation_) return;
    shown_generation_ = generation_;
    enlarge(on_view_, gif_.width, gif_.height, picture_);
    add_picture(gif_, picture_, static_cast<long>(tick * gif_tick_centiseconds));
  }

  void yield_now_and_then() {
    const auto now = std::chrono::steady_clock::now();
    if (now - last_yield_ < work_between_yields) return;
    if (now_and_then_) now_and_then_();
    last_yield_ = std::chrono::steady_clock::now();
  }

  machine::dots first_;
  bool loop_;
  const std::function<void()>& now_and_then_;
  std::chrono::steady_clock::time_point last_yield_ = std::chrono::steady_clock::now();
  bool any_ = false;
  platform::view_key key_{};
  platform::native_frame on_view_;
  long generation_ = 0, shown_generation_ = -1;
  std::int64_t next_tick_ = 0;
  std::optional<machine::dots> ended_at_;
  gif_animation gif_;
  std::vector<platform::rgb8> picture_;
};

}  // namespace

int clip_scale_of(int native_width) {
  return native_width > 0 ? std::max(1, clip_gif_width / native_width) : 1;
}

clip_gif gif_of_range(const platform::program& p, const platform::key_log& keys, machine::dots from,
                      machine::dots until, bool loop, const std::function<void()>& now_and_then) {
  const machine::dots first = platform::moment_of(from);
  platform::keep_last_screens();
  range_pictures pictures(first, loop, now_and_then);
  // The start-up screen is on view at 0, before the first refresh.
  if (first == 0) {
    platform::run_unseen(p, {}, 0);
    pictures.take(display::view(), 0);
  }
  platform::run_unseen(p, keys, until, {.output_redirected = true}, &pictures);
  return pictures.close(until);
}

}  // namespace web
