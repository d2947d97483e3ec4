/*
 * Saves a frame as a PNG in the user's pictures folder. save_screenshot makes the folder, picks a
 * dated name and scales the frame; write_rgb_png then encodes the pixels into memory and hands the
 * finished bytes over in one piece. Encoding first means that a libpng error leaves the disk
 * untouched.
 */
#include "platform/window/screenshot.h"

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/output_file.h"
#include "platform/user_folders.h"

namespace platform {
namespace {

// libpng calls this for each piece of output; its io pointer is the vector given to
// png_set_write_fn.
void append_bytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// Memory needs no flushing, but a null callback would make libpng fall back to its stdio flush,
// which takes the io pointer for a FILE.
void no_flush(png_structp) {}

}  // namespace

std::filesystem::path pictures_folder() { return user_folder("PICTURES", "Pictures"); }

void write_rgb_png(const std::filesystem::path& file, const std::vector<rgb8>& pixels, int width,
                   int height) {
  // The row pointers below index the vector unchecked, so its size must match exactly: 640 x 480
  // needs 307200 pixels.
  if (width <= 0 || height <= 0 || pixels.size() != static_cast<std::size_t>(width) * height) {
    throw std::runtime_error("no picture to save");
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    throw std::runtime_error("out of memory for the PNG");
  }
  // The pixels go to libpng as raw bytes, three to a pixel, so padding in rgb8 would shift the
  // colours.
  static_assert(sizeof(rgb8) == 3);
  std::vector<png_bytep> rows(height);
  for (int y = 0; y < height; ++y) {
    rows[y] =
        const_cast<png_bytep>(reinterpret_cast<const png_byte*>(&pixels[std::size_t(y) * width]));
  }
  std::vector<std::uint8_t> bytes;
  // libpng reports errors by jumping back here. The vectors are declared before this point, so the
  // jump skips no destructor and the throw releases them.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("cannot make the PNG for " + file.string());
  }
  png_set_write_fn(png, &bytes, append_bytes, no_flush);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_rows(png, info, rows.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  // Mended: a full disk left a truncated picture under the name; now it is whole or not
  // there at all.
  write_whole_file(file.string(), bytes);
}

std::filesystem::path save_screenshot(const native_frame& frame, int width, int height,
                                      std::string_view name, look shown) {
  const std::filesystem::path folder = pictures_folder();
  std::filesystem::create_directories(folder);
  const std::filesystem::path file = dated_file_name(folder, name, ".png");
  write_rgb_png(file, scale_in_look(frame, width, height, shown), width, height);
  return file;
}

}  // namespace platform
