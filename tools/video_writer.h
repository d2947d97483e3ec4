#pragma once
// Video files through FFmpeg's libraries, the container and codec chosen by the name's
// extension:
//   .mp4   H.264 in 4:2:0 (yuv420p), which every browser and phone plays;
//   .webm  VP9 in 4:2:0;
//   .mkv   lossless H.264 in RGB, so that a decoded frame is the capture exactly.
// One picture per frame at a fixed rate, by default the VGA's 70.086 Hz (time base
// 359200/25175000). The pictures come already scaled with sharp pixels; the lossy codecs
// get a quality that keeps the edges of the pixel art clean.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/frame_render.h"
#include "tools/picture_times.h"
#include "tools/video_encoder.h"

namespace tools {

enum class video_kind { mp4, webm, mkv };

// The kind a file name's extension asks for; throws std::invalid_argument with the
// kinds there are when it names none of them.
video_kind video_kind_of(const std::string& path);
const char* extension_of(video_kind kind);

// Whether this build writes video files (its module needs FFmpeg's libraries).
bool video_files_supported();

// The encoder's threads: always this many, whatever the host, since x264's output
// depends on their number; so the same run makes the same file on every host.
constexpr int video_encoder_threads = 4;

// A video file, written by the video writer's module, which is loaded (and FFmpeg's
// libraries with it) when the first one is opened.
class video_writer {
 public:
  // Throws platform::output_failure when the file cannot be written, or the module not
  // loaded.
  video_writer(const std::string& path, int width, int height, frame_rate rate = refresh_rate);
  video_writer(const video_writer&) = delete;
  video_writer& operator=(const video_writer&) = delete;
  ~video_writer();

  // The next frame; it differs from the one before only inside `changed`.
  void add(const std::vector<platform::rgb8>& pixels, platform::pixel_rect changed);
  // Sends what the encoder still holds, ends the container and puts the file under its
  // final name.
  void finish();

  long frames_written() const { return written; }

 private:
  std::unique_ptr<video_encoder> encoder;
  long written = 0;
};

}  // namespace tools
