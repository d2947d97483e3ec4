// The GIF: a picture per tick of 2 cs (tools/picture_times.h), each the frame on view at
// the tick's moment.
#include <algorithm>

#include "tools/gif_writer.h"
#include "tools/recorder_output.h"
#include "tools/scaled_picture.h"

namespace tools {
namespace {

class gif_output final : public recorder_output {
 public:
  gif_output(const std::string& path, int width, int height, int threads, platform::look look,
             bool loop)
      : path(path),
        writer(path, width, height, threads, loop),
        picture(make_tracked_picture(width, height)),
        look(look) {
    if (look == platform::look::vga) in_look = make_scaled_picture(width, height, look);
  }

  bool takes_pictures() const override { return true; }

  // Ticks whose moments come before `time` show the frame on view until then.
  void advance_to(machine::dots time, recorded_frame on_view) override {
    if (gif_tick_moment(next_tick) >= time) return;
    show(next_tick, on_view);
    // The first tick whose moment is at or after `time`.
    const machine::dots tick = gif_tick_centiseconds * dots_per_centisecond;
    next_tick = std::max(next_tick + 1, (time - dots_per_centisecond + tick - 1) / tick);
  }

  void close(machine::dots end, int hold_centiseconds, recorded_frame on_view) override {
    advance_to(end, on_view);
    const std::int64_t ticks =
        std::max<std::int64_t>(1, gif_ticks_in(end) + hold_centiseconds / gif_tick_centiseconds);
    // The last tick shows the screen at the end.
    show(std::min(next_tick, ticks - 1), on_view);
    show(ticks - 1, on_view);
    writer.finish(ticks * gif_tick_centiseconds);
  }

  std::vector<std::string> summary(const run_figures& run) const override {
    return {pictures_summary(path, writer.length() / 100.0, writer.frames_written(), run)};
  }

 private:
  void show(std::int64_t tick, recorded_frame shown) {
    if (shown.generation == shown_generation) return;
    shown_generation = shown.generation;
    if (look == platform::look::vga) {
      // The vga look is drawn here, and the workers compress its pictures.
      const platform::pixel_rect changed = show_frame(in_look, shown.frame);
      if (!changed.empty()) writer.add(in_look.pixels, changed, tick * gif_tick_centiseconds);
      return;
    }
    // Only where the picture changes is found here; the workers scale it.
    const platform::pixel_rect changed = track_frame(picture, shown.frame);
    if (!changed.empty())
      writer.add(picture.source, picture.plan, changed, tick * gif_tick_centiseconds);
  }

  std::string path;
  gif_writer writer;
  tracked_picture picture;
  platform::look look;
  scaled_picture in_look;
  std::int64_t next_tick = 0;
  long shown_generation = -1;
};

}  // namespace

std::unique_ptr<recorder_output> make_gif_output(const std::string& path, int width, int height,
                                                 int threads, platform::look look, bool loop) {
  return std::make_unique<gif_output>(path, width, height, threads, look, loop);
}

}  // namespace tools
