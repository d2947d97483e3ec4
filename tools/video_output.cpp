// The videos, the y4m stream and the video file: a picture per frame of their rate, each
// the frame on view at its moment, or with the blend the mix of the frames on view within
// it.
#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/motion.h"
#include "tools/recorder_output.h"
#include "tools/scaled_picture.h"
#include "tools/video_writer.h"
#include "tools/y4m_writer.h"

namespace tools {
namespace {

// Picture n at n / rate seconds, handed to `Writer` (y4m_writer or video_writer) with the
// rectangle in which it differs from the one before.
template <typename Writer>
class paced_output final : public recorder_output {
 public:
  paced_output(const std::string& path, int width, int height, frame_rate rate,
               std::unique_ptr<Writer> writer, platform::look look, bool blend)
      : path(path),
        rate(rate),
        writer(std::move(writer)),
        picture(make_scaled_picture(width, height, look)),
        blend(blend) {}

  bool takes_pictures() const override { return true; }

  void advance_to(machine::dots time, recorded_frame on_view) override {
    // A frame handed here for the first time came on view where the one before it went.
    if (blend && on_view.generation != noted_generation) {
      platform::note_refresh(history, on_view_since * rate.numerator, on_view.frame);
      noted_generation = on_view.generation;
    }
    while (!shown_by(rate, time, next)) emit(on_view);
    on_view_since = time;
  }

  void close(machine::dots end, int hold_centiseconds, recorded_frame on_view) override {
    advance_to(end, on_view);
    const std::int64_t total = pictures_in(rate, end + hold_centiseconds * dots_per_centisecond);
    while (next < total) emit(on_view);
    writer->finish();
  }

  std::vector<std::string> summary(const run_figures& run) const override {
    const double seconds =
        static_cast<double>(next) * rate.denominator / static_cast<double>(rate.numerator);
    return {pictures_summary(path, seconds, static_cast<long>(next), run)};
  }

 private:
  // Picture n's moment in dots times the rate's numerator: a whole number, as are the
  // times of the frames in the history.
  std::int64_t moment(std::int64_t n) const {
    return n * rate.denominator * machine::dots_per_second;
  }

  // The mix of the frames on view in (moment n - 1, moment n], scaled again only in the
  // rows that differ from the picture before.
  platform::pixel_rect show_blend() {
    // One frame on view through the whole span, as for the picture before: nothing to do.
    if (history.on_view.size() == 1 && history.on_view.front().time == blended_alone) return {};
    blended_alone = history.on_view.size() == 1 ? history.on_view.front().time : -1;
    platform::colour_frame mix = platform::picture_of_span(history, platform::motion_mode::smooth,
                                                           moment(next - 1), moment(next));
    if (picture.look == platform::look::vga) {
      platform::plan_monitor_look(picture.monitor, mix.width, mix.height, picture.width,
                                  picture.height, platform::rgb_layout);
      if (picture.monitor.fits) {
        blended = {};  // a return to sharp scales the mix whole
        return show_in_monitor_look(picture, mix);
      }
      platform::say_shown_sharp(mix.height,
                                picture.monitor.shown.bottom - picture.monitor.shown.top);
    }
    if (mix.width != blended.width || mix.height != blended.height) {
      // A new mode: a new plan, and the letterbox black again.
      picture.plan = platform::plan_scaling(mix.width, mix.height, picture.width, picture.height);
      std::fill(picture.pixels.begin(), picture.pixels.end(), platform::rgb8{0, 0, 0});
      platform::scale_colour_region(picture.plan, mix.width, mix.height, mix.pixels.data(),
                                    {0, 0, mix.width, mix.height}, picture.pixels.data());
      blended = std::move(mix);
      return {0, 0, picture.width, picture.height};
    }
    platform::pixel_rect changed{};
    for (int y = 0; y < mix.height; ++y) {
      const platform::rgb8* now = mix.pixels.data() + static_cast<std::ptrdiff_t>(y) * mix.width;
      const platform::rgb8* before =
          blended.pixels.data() + static_cast<std::ptrdiff_t>(y) * mix.width;
      if (std::memcmp(now, before, mix.width * sizeof(platform::rgb8)) == 0) continue;
      int first = 0, last = mix.width - 1;
      while (now[first] == before[first]) ++first;
      while (now[last] == before[last]) --last;
      changed = platform::united(changed, {first, y, last + 1, y + 1});
    }
    blended = std::move(mix);
    if (changed.empty()) return {};
    return platform::scale_colour_region(picture.plan, blended.width, blended.height,
                                         blended.pixels.data(), changed, picture.pixels.data());
  }

  void emit(recorded_frame shown) {
    platform::pixel_rect changed{};
    if (blend) {
      changed = show_blend();
    } else if (shown.generation != shown_generation) {
      changed = show_frame(picture, shown.frame);
      shown_generation = shown.generation;
    }
    writer->add(picture.pixels, changed);
    ++next;
  }

  std::string path;
  frame_rate rate;
  std::unique_ptr<Writer> writer;
  scaled_picture picture;
  std::int64_t next = 0;
  long shown_generation = -1;
  // The blend: the frames on view since the picture before, in dots times the rate's
  // numerator; the mix shown last, and the time of the frame that alone made it.
  bool blend = false;
  platform::motion_history history;
  long noted_generation = -1;
  machine::dots on_view_since = 0;
  platform::colour_frame blended;
  std::int64_t blended_alone = -1;
};

}  // namespace

std::unique_ptr<recorder_output> make_y4m_output(const std::string& path, int width, int height,
                                                 frame_rate rate, platform::look look, bool blend) {
  return std::make_unique<paced_output<y4m_writer>>(
      path, width, height, rate, std::make_unique<y4m_writer>(path, width, height, rate), look,
      blend);
}

std::unique_ptr<recorder_output> make_video_output(const std::string& path, int width, int height,
                                                   frame_rate rate, platform::look look,
                                                   bool blend) {
  return std::make_unique<paced_output<video_writer>>(
      path, width, height, rate, std::make_unique<video_writer>(path, width, height, rate), look,
      blend);
}

}  // namespace tools
