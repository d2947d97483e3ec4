#pragma once
// FFmpeg's handles held by owners that free them, however the code that made them ends:
// a writer whose file cannot be written throws from the middle of its set-up.
#include <memory>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;

namespace tools {

// Frees each handle as FFmpeg frees it (a format context with its file closed first).
struct ffmpeg_release {
  void operator()(AVFormatContext* format) const;
  void operator()(AVCodecContext* codec) const;
  void operator()(AVFrame* frame) const;
  void operator()(AVPacket* packet) const;
};

template <typename handle>
using ffmpeg_owner = std::unique_ptr<handle, ffmpeg_release>;

}  // namespace tools
