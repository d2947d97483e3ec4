/*
 * Converts between native frames and 8-bit palette PNGs held in memory, with libpng reading and
 * writing through callbacks instead of a file. Encoding appends to a byte vector; decoding moves a
 * cursor along the input. libpng reports errors by jumping back to the setjmp() in the function
 * that called it, which frees the libpng structures and throws a C++ exception.
 */
#include "tools/png_writer.h"

#include <png.h>

#include <cstring>
#include <stdexcept>
#include <string>

namespace tools {
namespace {

void append_bytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// A null flush callback would make libpng fall back on its own, which treats the io pointer as a
// FILE*; here it points to a vector.
void no_flush(png_structp) {}

struct read_cursor {
  std::span<const std::uint8_t> bytes;
  std::size_t at = 0;
};

void take_bytes(png_structp png, png_bytep data, png_size_t length) {
  auto* in = static_cast<read_cursor*>(png_get_io_ptr(png));
  // Since at never passes the size, the subtraction cannot wrap, whereas at + length might.
  // png_error() does not return, so the copy below runs only when enough bytes are left.
  if (in->bytes.size() - in->at < length) png_error(png, "truncated PNG");
  std::memcpy(data, in->bytes.data() + in->at, length);
  in->at += length;
}

}  // namespace

std::vector<std::uint8_t> encode_png(const platform::native_frame& frame) {
  // The rows are later read straight from indices by pointer, so its size must be exactly width *
  // height: a 320x200 frame needs 64000 entries. 256 is the most colours an 8-bit index can reach.
  if (frame.width <= 0 || frame.height <= 0 || frame.palette.empty() ||
      frame.palette.size() > 256 ||
      frame.indices.size() != static_cast<std::size_t>(frame.width) * frame.height)
    throw std::invalid_argument("encode_png: malformed frame");
  std::vector<std::uint8_t> out;
  std::vector<png_color> colours;
  colours.reserve(frame.palette.size());
  for (const platform::rgb8& c : frame.palette) colours.push_back({c.red, c.green, c.blue});
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // Covers a failure of either create call; the destroy function accepts a null png.
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    throw std::bad_alloc();
  }
  // setjmp() returns 0 at first and nonzero when libpng jumps back. It has to come before the
  // first call that can fail in this way, and out and colours are built above it so that a jump
  // does not skip their destructors.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("encode_png: libpng failed");
  }
  png_set_write_fn(png, &out, append_bytes, no_flush);
  png_set_IHDR(png, info, frame.width, frame.height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
  // Fast settings: captures are many, and indexed screens compress well without filters.
  png_set_compression_level(png, 3);
  // The 0 is the filter method, the one that PNG defines; the choice of no filter is the last
  // argument.
  png_set_filter(png, 0, PNG_FILTER_NONE);
  png_write_info(png, info);
  for (int y = 0; y < frame.height; ++y)
    png_write_row(png, frame.indices.data() + static_cast<std::size_t>(y) * frame.width);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

platform::native_frame decode_png(std::span<const std::uint8_t> bytes) {
  // The length is tested first because the signature check reads 8 bytes.
  if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0)
    throw std::runtime_error("decode_png: not a PNG");
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    throw std::bad_alloc();
  }
  platform::native_frame frame;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    throw std::runtime_error("decode_png: malformed PNG");
  }
  read_cursor cursor{bytes};
  png_set_read_fn(png, &cursor, take_bytes);
  png_read_info(png, info);
  png_uint_32 width = 0, height = 0;
  int depth = 0, type = 0;
  png_get_IHDR(png, info, &width, &height, &depth, &type, nullptr, nullptr, nullptr);
  png_colorp colours = nullptr;
  int count = 0;
  // This error also lands in the setjmp() branch above, so the caller gets the exception with the
  // text "malformed PNG".
  if (type != PNG_COLOR_TYPE_PALETTE || depth != 8 ||
      png_get_PLTE(png, info, &colours, &count) != PNG_INFO_PLTE)
    png_error(png, "not an 8-bit palette PNG");
  frame.width = static_cast<int>(width);
  frame.height = static_cast<int>(height);
  for (int i = 0; i < count; ++i)
    frame.palette.push_back({colours[i].red, colours[i].green, colours[i].blue});
  frame.indices.resize(static_cast<std::size_t>(width) * height);
  for (png_uint_32 y = 0; y < height; ++y)
    png_read_row(png, frame.indices.data() + y * width, nullptr);
  // Reads on to the end chunk, so a file cut off after its last row is still refused.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return frame;
}

}  // namespace tools
