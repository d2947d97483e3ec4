/*
 * Keeps one buffer laid out as a stream frame, marker first and then the planes, and writes it
 * whole for every picture. Only the changed rectangle is converted again, so the buffer carries
 * the rest over from the picture before.
 */
#include "tools/y4m_writer.h"

#include <cstring>

#include "tools/yuv420.h"

namespace tools {
namespace {

constexpr char frame_marker[] = "FRAME\n";
// Without the terminating null, which must not reach the stream: 6 bytes.
constexpr std::size_t marker_size = sizeof frame_marker - 1;

}  // namespace

y4m_writer::y4m_writer(const std::string& path, int width_, int height_, frame_rate rate)
    : file(path), width(width_), height(height_) {
  file.write("YUV4MPEG2 W" + std::to_string(width) + " H" + std::to_string(height) + " F" +
             std::to_string(rate.numerator) + ":" + std::to_string(rate.denominator) +
             " Ip A1:1 C420jpeg XCOLORRANGE=LIMITED\n");
  const std::size_t luma = static_cast<std::size_t>(width) * height;
  // Halves round up, so a 5 x 3 picture has 15 luma bytes and 3 x 2 = 6 in each chroma plane.
  const std::size_t chroma = static_cast<std::size_t>((width + 1) / 2) * ((height + 1) / 2);
  frame.assign(marker_size + luma + 2 * chroma, 0);
  std::memcpy(frame.data(), frame_marker, marker_size);
}

void y4m_writer::add(const std::vector<platform::rgb8>& pixels, platform::pixel_rect changed) {
  std::uint8_t* luma = frame.data() + marker_size;
  const int chroma_width = (width + 1) / 2;
  std::uint8_t* blue = luma + static_cast<std::size_t>(width) * height;
  std::uint8_t* red = blue + static_cast<std::size_t>(chroma_width) * ((height + 1) / 2);
  convert_to_yuv420(pixels, width, height, changed, {luma, blue, red, width, chroma_width});
  file.write(frame.data(), frame.size());
  ++written;
}

void y4m_writer::finish() { file.commit(); }

}  // namespace tools
