#include "assets/canvas.h"

#include <png.h>

#include <cstdio>
#include <stdexcept>
#include <vector>

#include "platform/frame_render.h"

namespace assets {

std::string picture_file_bytes(const canvas& c) {
  std::string bytes;
  bytes.reserve(7 + c.pixels.size());
  const auto word = [&bytes](unsigned value) {
    bytes.push_back(static_cast<char>(value & 0xFF));
    bytes.push_back(static_cast<char>(value >> 8));
  };
  bytes.push_back(static_cast<char>(253));
  word(0xA000);
  word(0);
  word(static_cast<unsigned>(c.pixels.size()));
  bytes.append(reinterpret_cast<const char*>(c.pixels.data()), c.pixels.size());
  return bytes;
}

void write_preview_png(const std::string& path, const canvas& c, const palette& colours) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) throw std::runtime_error("cannot write " + path);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  std::vector<png_byte> row(screen_width * 3);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    std::fclose(file);
    throw std::runtime_error("cannot encode " + path);
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, screen_width, screen_height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < screen_height; ++y) {
    for (int x = 0; x < screen_width; ++x) {
      const display::rgb6 colour = colours[get(c, x, y)];
      row[x * 3] = platform::widen(colour.red);
      row[x * 3 + 1] = platform::widen(colour.green);
      row[x * 3 + 2] = platform::widen(colour.blue);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
}

}  // namespace assets
