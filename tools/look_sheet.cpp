// korvan-look-sheet: a frame of `korvan-record --png` in both looks, side by side, for
// looking at the vga look by eye (docs/looks.md). Not installed.
//   korvan-look-sheet FRAME.png OUT.png [WIDTH HEIGHT [LEFT TOP CROP_WIDTH CROP_HEIGHT]]
// Each look is made at WIDTH x HEIGHT (default 1920x1440); the crop, in those pixels, is
// what is shown of each, sharp on the left and vga on the right, a grey line between.
#include <png.h>

#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/monitor_look.h"
#include "tools/png_writer.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 5 && argc != 9) {
    std::fprintf(stderr,
                 "usage: korvan-look-sheet FRAME.png OUT.png [WIDTH HEIGHT [LEFT TOP CROP_WIDTH "
                 "CROP_HEIGHT]]\n");
    return 2;
  }
  try {
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    const platform::native_frame frame = tools::decode_png(bytes);
    const int width = argc > 3 ? std::stoi(argv[3]) : 1920;
    const int height = argc > 3 ? std::stoi(argv[4]) : 1440;
    const int left = argc > 5 ? std::stoi(argv[5]) : 0, top = argc > 5 ? std::stoi(argv[6]) : 0;
    const int crop_width = argc > 5 ? std::stoi(argv[7]) : width;
    const int crop_height = argc > 5 ? std::stoi(argv[8]) : height;
    if (left < 0 || top < 0 || crop_width <= 0 || crop_height <= 0 || left + crop_width > width ||
        top + crop_height > height)
      throw std::runtime_error("the crop lies outside the picture");
    constexpr int gap = 4;
    const int sheet_width = crop_width * 2 + gap;
    std::vector<platform::rgb8> sheet(static_cast<std::size_t>(sheet_width) * crop_height,
                                      platform::rgb8{96, 96, 96});
    for (int side = 0; side < 2; ++side) {
      const std::vector<platform::rgb8> picture = platform::scale_in_look(
          frame, width, height, side ? platform::look::vga : platform::look::sharp);
      for (int y = 0; y < crop_height; ++y)
        for (int x = 0; x < crop_width; ++x)
          sheet[static_cast<std::size_t>(y) * sheet_width + side * (crop_width + gap) + x] =
              picture[static_cast<std::size_t>(top + y) * width + left + x];
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(sheet_width);
    image.height = static_cast<png_uint_32>(crop_height);
    image.format = PNG_FORMAT_RGB;
    static_assert(sizeof(platform::rgb8) == 3);
    if (!png_image_write_to_file(&image, argv[2], 0, sheet.data(), 0, nullptr))
      throw std::runtime_error(std::string("cannot write ") + argv[2] + ": " + image.message);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "korvan-look-sheet: %s\n", e.what());
    return 1;
  }
  return 0;
}
