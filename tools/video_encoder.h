#pragma once
// What the video writer's module (korvan-video.so, linking FFmpeg's libraries) gives
// korvan-record: an encoder of one file, made by the module's one entry. The module is
// loaded only for --video (tools/video_writer.h).
#include <string>
#include <vector>

#include "platform/frame_render.h"
#include "tools/picture_times.h"

namespace tools {

struct video_encoder {
  virtual ~video_encoder() = default;
  // The next frame; it differs from the one before only inside `changed`.
  virtual void add(const std::vector<platform::rgb8>& pixels, platform::pixel_rect changed) = 0;
  // Sends what the encoder still holds, ends the container and puts the file under its
  // final name.
  virtual void finish() = 0;
};

constexpr const char* video_module_file = "korvan-video.so";
constexpr const char* video_module_entry = "korvan_video_encoder";
// Opens the file; throws platform::output_failure when it cannot be written.
using video_module_function = video_encoder* (*)(const std::string& path, int width, int height,
                                                 frame_rate rate);

}  // namespace tools
