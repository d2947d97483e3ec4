#pragma once
// A YUV4MPEG2 stream: 4:2:0 pictures (tools/yuv420.h) at a fixed rate, by default the
// VGA's exact 70.086 Hz, as video encoders and players take them.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/frame_render.h"
#include "platform/output_file.h"
#include "tools/picture_times.h"

namespace tools {

class y4m_writer {
 public:
  // "-" writes to standard output.
  y4m_writer(const std::string& path, int width, int height, frame_rate rate = refresh_rate);

  // The next picture; it differs from the one before only inside `changed`.
  void add(const std::vector<platform::rgb8>& pixels, platform::pixel_rect changed);
  void finish();

  long frames_written() const { return written; }

 private:
  platform::output_file file;
  int width, height;
  std::vector<std::uint8_t> frame;  // "FRAME\n" and the three planes of the last picture
  long written = 0;
};

}  // namespace tools
