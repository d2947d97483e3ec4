#include "tools/y4m_writer.h"

#include <algorithm>

#include "machine/clock.h"

namespace tools {
namespace {

std::uint8_t luma(int r, int g, int b) {
  return static_cast<std::uint8_t>(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
}
std::uint8_t blue_difference(int r, int g, int b) {
  return static_cast<std::uint8_t>(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
}
std::uint8_t red_difference(int r, int g, int b) {
  return static_cast<std::uint8_t>(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
}

}  // namespace

std::vector<std::uint8_t> to_yuv420(const std::vector<platform::rgb8>& pixels, int width,
                                    int height) {
  const int chroma_width = (width + 1) / 2, chroma_height = (height + 1) / 2;
  const std::size_t luma_size = static_cast<std::size_t>(width) * height;
  const std::size_t chroma_size = static_cast<std::size_t>(chroma_width) * chroma_height;
  std::vector<std::uint8_t> planes(luma_size + 2 * chroma_size);
  for (std::size_t i = 0; i < luma_size; ++i)
    planes[i] = luma(pixels[i].red, pixels[i].green, pixels[i].blue);
  std::uint8_t* cb = planes.data() + luma_size;
  std::uint8_t* cr = cb + chroma_size;
  for (int cy = 0; cy < chroma_height; ++cy) {
    const int y0 = 2 * cy, rows = std::min(2, height - y0);
    for (int cx = 0; cx < chroma_width; ++cx) {
      const int x0 = 2 * cx, columns = std::min(2, width - x0);
      int r = 0, g = 0, b = 0;
      for (int dy = 0; dy < rows; ++dy) {
        const platform::rgb8* p = &pixels[static_cast<std::size_t>(y0 + dy) * width + x0];
        for (int dx = 0; dx < columns; ++dx) r += p[dx].red, g += p[dx].green, b += p[dx].blue;
      }
      const int n = rows * columns;
      r = (r + n / 2) / n, g = (g + n / 2) / n, b = (b + n / 2) / n;
      const std::size_t at = static_cast<std::size_t>(cy) * chroma_width + cx;
      cb[at] = blue_difference(r, g, b);
      cr[at] = red_difference(r, g, b);
    }
  }
  return planes;
}

y4m_writer::y4m_writer(const std::string& path, int width_, int height_)
    : file(path), width(width_), height(height_) {
  file.write("YUV4MPEG2 W" + std::to_string(width) + " H" + std::to_string(height) + " F" +
             std::to_string(machine::dots_per_second) + ":" +
             std::to_string(machine::dots_per_refresh) + " Ip A1:1 C420jpeg\n");
}

void y4m_writer::add(const std::vector<platform::rgb8>& pixels) {
  static const std::string marker = "FRAME\n";
  frame.assign(marker.begin(), marker.end());
  const std::vector<std::uint8_t> planes = to_yuv420(pixels, width, height);
  frame.insert(frame.end(), planes.begin(), planes.end());
  repeat();
}

void y4m_writer::repeat() {
  if (frame.empty()) return;
  file.write(frame);
  ++written;
}

void y4m_writer::finish() { file.commit(); }

}  // namespace tools
