/*
 * Converts RGB to planar YCbCr in integer arithmetic, with weights scaled by 256. A rectangle is
 * done in two passes: luma pixel by pixel, then one chroma pair per 2x2 block, read from the full
 * picture so that blocks on the rectangle's edge get their true mean.
 */
#include "tools/yuv420.h"

#include <algorithm>

namespace tools {
namespace {

std::uint8_t luma(int r, int g, int b) {
  // Adding 128 before the shift rounds to nearest. Black gives 16; white gives (220 * 255 + 128)
  // >> 8 = 219, plus 16 is 235.
  return static_cast<std::uint8_t>(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
}
std::uint8_t blue_difference(int r, int g, int b) {
  // The weights sum to zero, so any grey gives 128; pure blue gives 112 + 128 = 240.
  return static_cast<std::uint8_t>(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
}
std::uint8_t red_difference(int r, int g, int b) {
  return static_cast<std::uint8_t>(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
}

}  // namespace

void convert_to_yuv420(const std::vector<platform::rgb8>& pixels, int width, int height,
                       platform::pixel_rect changed, const yuv420_planes& planes) {
  // Clamped to the picture, with left and top moved down to a block's first pixel: a left of 3
  // becomes 2.
  changed = {std::max(changed.left, 0) & ~1, std::max(changed.top, 0) & ~1,
             std::min(changed.right, width), std::min(changed.bottom, height)};
  if (changed.empty()) return;
  for (int y = changed.top; y < changed.bottom; ++y) {
    const platform::rgb8* p = &pixels[static_cast<std::size_t>(y) * width];
    std::uint8_t* out = planes.luma + static_cast<std::size_t>(y) * planes.luma_stride;
    for (int x = changed.left; x < changed.right; ++x)
      out[x] = luma(p[x].red, p[x].green, p[x].blue);
  }
  for (int cy = changed.top / 2; cy < (changed.bottom + 1) / 2; ++cy) {
    const int y0 = 2 * cy, rows = std::min(2, height - y0);
    std::uint8_t* cb = planes.blue + static_cast<std::size_t>(cy) * planes.chroma_stride;
    std::uint8_t* cr = planes.red + static_cast<std::size_t>(cy) * planes.chroma_stride;
    // The end rounds up to take in a block cut by the edge: a right of 5 gives blocks up to 2,
    // columns 4 and 5.
    for (int cx = changed.left / 2; cx < (changed.right + 1) / 2; ++cx) {
      // With an odd width the last block has one column, and n below shrinks with it.
      const int x0 = 2 * cx, columns = std::min(2, width - x0);
      int r = 0, g = 0, b = 0;
      for (int dy = 0; dy < rows; ++dy) {
        const platform::rgb8* p = &pixels[static_cast<std::size_t>(y0 + dy) * width + x0];
        for (int dx = 0; dx < columns; ++dx) r += p[dx].red, g += p[dx].green, b += p[dx].blue;
      }
      const int n = rows * columns;
      r = (r + n / 2) / n, g = (g + n / 2) / n, b = (b + n / 2) / n;
      cb[cx] = blue_difference(r, g, b);
      cr[cx] = red_difference(r, g, b);
    }
  }
}

std::vector<std::uint8_t> to_yuv420(const std::vector<platform::rgb8>& pixels, int width,
                                    int height) {
  const int chroma_width = (width + 1) / 2, chroma_height = (height + 1) / 2;
  const std::size_t luma_size = static_cast<std::size_t>(width) * height;
  const std::size_t chroma_size = static_cast<std::size_t>(chroma_width) * chroma_height;
  std::vector<std::uint8_t> planes(luma_size + 2 * chroma_size);
  convert_to_yuv420(pixels, width, height, {0, 0, width, height},
                    {planes.data(), planes.data() + luma_size,
                     planes.data() + luma_size + chroma_size, width, chroma_width});
  return planes;
}

}  // namespace tools
