#pragma once
// FFmpeg's handles held by owners that free them, however the code that made them ends:
// an encoder whose file cannot be written throws from the middle of its set-up. Only the
// video writer's module includes this (it alone links FFmpeg).
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace tools {

// Frees each handle as FFmpeg frees it (a format context with its file closed first).
struct ffmpeg_release {
  void operator()(AVFormatContext* format) const {
    if (format->pb) avio_closep(&format->pb);
    avformat_free_context(format);
  }
  void operator()(AVCodecContext* codec) const { avcodec_free_context(&codec); }
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

template <typename handle>
using ffmpeg_owner = std::unique_ptr<handle, ffmpeg_release>;

}  // namespace tools
