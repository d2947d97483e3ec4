// korvan-record built without FFmpeg's libraries: every other output works, a video file
// is refused with the reason.
#include "tools/video_writer.h"

namespace tools {

bool video_files_supported() { return false; }

video_writer::video_writer(const std::string& path, int width_, int height_, frame_rate, int)
    : file(path), kind(video_kind_of(path)), width(width_), height(height_) {
  throw platform::output_failure("cannot write " + path +
                                 ": this korvan-record was built without FFmpeg's libraries "
                                 "(libavformat-dev, libavcodec-dev); install them with "
                                 "tools/install-dependencies and build again");
}

// No handle is ever made here.
void ffmpeg_release::operator()(AVFormatContext*) const {}
void ffmpeg_release::operator()(AVCodecContext*) const {}
void ffmpeg_release::operator()(AVFrame*) const {}
void ffmpeg_release::operator()(AVPacket*) const {}

video_writer::~video_writer() = default;
void video_writer::add(const std::vector<platform::rgb8>&, platform::pixel_rect) {}
void video_writer::finish() {}

}  // namespace tools
