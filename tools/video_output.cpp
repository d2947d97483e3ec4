// The videos, the y4m stream and the video file: a picture per frame of their rate, each
// the frame on view at its moment.
#include <memory>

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
               std::unique_ptr<Writer> writer, platform::look look)
      : path(path),
        rate(rate),
        writer(std::move(writer)),
        picture(make_scaled_picture(width, height, look)) {}

  bool takes_pictures() const override { return true; }

  void advance_to(machine::dots time, recorded_frame on_view) override {
    while (!shown_by(rate, time, next)) emit(on_view);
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
  void emit(recorded_frame shown) {
    platform::pixel_rect changed{};
    if (shown.generation != shown_generation) {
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
};

}  // namespace

std::unique_ptr<recorder_output> make_y4m_output(const std::string& path, int width, int height,
                                                 frame_rate rate, platform::look look) {
  return std::make_unique<paced_output<y4m_writer>>(
      path, width, height, rate, std::make_unique<y4m_writer>(path, width, height, rate), look);
}

std::unique_ptr<recorder_output> make_video_output(const std::string& path, int width, int height,
                                                   frame_rate rate, platform::look look) {
  return std::make_unique<paced_output<video_writer>>(
      path, width, height, rate, std::make_unique<video_writer>(path, width, height, rate), look);
}

}  // namespace tools
