#pragma once
// A YUV4MPEG2 stream: one frame per virtual refresh at the VGA's exact rate, 4:2:0 in
// the limited range of BT.601, as video encoders and players take it.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/frame_render.h"
#include "tools/output_file.h"

namespace tools {

class y4m_writer {
 public:
  // "-" writes to standard output.
  y4m_writer(const std::string& path, int width, int height);

  // The next refresh shows this picture.
  void add(const std::vector<platform::rgb8>& pixels);
  // The next refresh shows the same picture as the last one.
  void repeat();
  void finish();

  long frames_written() const { return written; }

 private:
  output_file file;
  int width, height;
  std::vector<std::uint8_t> frame;  // "FRAME\n" and the three planes of the last picture
  long written = 0;
};

// The planes of one picture: Y at full size, then Cb and Cr at half size (rounded up),
// each chroma sample from the mean of its 2x2 block.
std::vector<std::uint8_t> to_yuv420(const std::vector<platform::rgb8>& pixels, int width,
                                    int height);

}  // namespace tools
