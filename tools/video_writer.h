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
#include "platform/output_file.h"
#include "tools/ffmpeg_owners.h"
#include "tools/picture_times.h"

struct AVStream;

namespace tools {

enum class video_kind { mp4, webm, mkv };

// The kind a file name's extension asks for; throws std::invalid_argument with the
// kinds there are when it names none of them.
video_kind video_kind_of(const std::string& path);
const char* extension_of(video_kind kind);

// Whether this build writes video files (it needs FFmpeg's libraries).
bool video_files_supported();

class video_writer {
 public:
  // threads: the encoder's threads, 0 for as many as the host has cores, up to four.
  video_writer(const std::string& path, int width, int height, frame_rate rate = refresh_rate,
               int threads = 0);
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
  void send(AVFrame* picture);
  [[noreturn]] void fail(const char* what, int error);

  platform::output_file file;
  video_kind kind;
  int width, height;
  // Mended: held by owners, so that a set-up that fails frees what it made (before, a
  // file that could not be written leaked FFmpeg's contexts).
  ffmpeg_owner<AVFormatContext> format;
  ffmpeg_owner<AVCodecContext> codec;
  AVStream* stream = nullptr;  // the format's own
  ffmpeg_owner<AVFrame> frame;
  ffmpeg_owner<AVPacket> packet;
  long written = 0;
};

}  // namespace tools
