/*
 * Turns a dump's bytes into a row-by-row grid of red, green and blue values that a test can
 * compare with the colours it expects. read_dump loads the whole file, takes the header's 32-bit
 * words through big_endian, checks format and size, and cuts each pixel apart with the header's
 * masks and shift_of. On failure the caller's dump is left untouched, so it is worth reading only
 * after a true result.
 */
#pragma once
// An X window dump (xwd, ZPixmap, 24 or 32 bits per pixel) read into colours, for the
// tests that read back what a real X server shows.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace xwd {

struct colour {
  int red, green, blue;
  friend bool operator==(const colour&, const colour&) = default;
};

struct dump {
  int width = 0, height = 0;
  std::vector<colour> pixels;  // row by row
  // x must lie in 0 to width - 1 and y in 0 to height - 1, as nothing is checked here. With a
  // width of 640, at(3, 2) reads pixels[1283].
  colour at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

inline std::uint32_t big_endian(const std::vector<std::uint8_t>& b, std::size_t at) {
  return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 |
         std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// Counts the zero bits below the lowest set bit: 0x00FF00 gives 8. A mask of 0 gives 0; without
// that test the loop would not end.
inline int shift_of(std::uint32_t mask) {
  int s = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++s;
  }
  return s;
}

// Reads the dump at path; on failure returns false and says why.
inline bool read_dump(const char* path, dump& out, std::string& why_not) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> b{std::istreambuf_iterator<char>(in), {}};
  // The highest field read below is number 19, bytes 76 to 79, so this size covers them all. A
  // file that cannot be opened gives no bytes and ends here too.
  if (b.size() < 100) {
    why_not = "no dump";
    return false;
  }
  auto field = [&](int i) { return big_endian(b, 4 * static_cast<std::size_t>(i)); };
  const std::uint32_t header_size = field(0), format = field(2), width = field(4),
                      height = field(5), byte_order = field(7), bits_per_pixel = field(11),
                      bytes_per_line = field(12), red_mask = field(14), green_mask = field(15),
                      blue_mask = field(16), colour_count = field(19);
  if (format != 2 || (bits_per_pixel != 32 && bits_per_pixel != 24)) {
    why_not =
        "unexpected dump format " + std::to_string(format) + "/" + std::to_string(bits_per_pixel);
    return false;
  }
  const std::size_t data = header_size + colour_count * 12;
  if (data + std::size_t(bytes_per_line) * height > b.size()) {
    why_not = "truncated dump";
    return false;
  }
  const int bytes = static_cast<int>(bits_per_pixel / 8);
  out.width = static_cast<int>(width);
  out.height = static_cast<int>(height);
  out.pixels.resize(std::size_t(width) * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      // Rows are stepped by bytes_per_line, not width * bytes, since a row may end in padding.
      const std::size_t p = data + std::size_t(y) * bytes_per_line + std::size_t(x) * bytes;
      // Byte order 0 has the lowest byte first: 11 22 33 becomes 0x332211, and 0x112233 in the
      // other order.
      std::uint32_t v = 0;
      for (int i = 0; i < bytes; ++i)
        v |= std::uint32_t(b[p + i]) << (byte_order == 0 ? 8 * i : 8 * (bytes - 1 - i));
      out.pixels[std::size_t(y) * width + x] = {int((v & red_mask) >> shift_of(red_mask)),
                                                int((v & green_mask) >> shift_of(green_mask)),
                                                int((v & blue_mask) >> shift_of(blue_mask))};
    }
  }
  return true;
}

}  // namespace xwd
