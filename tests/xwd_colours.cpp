// Reads an X window dump (xwd, ZPixmap, 24 or 32 bits per pixel) and checks that the
// window test's still picture is on the screen: the lit area is 4:3, its halves are red
// and green, its top-left corner blue and its bottom-right corner white, all pure. With
// "text", the text screen's yellow must be on the screen instead; with "white", bright
// white text (korvan5's farewell).
//   xwd_colours DUMP [text | white]
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

namespace {

struct colour {
  int red, green, blue;
};

std::uint32_t big_endian(const std::vector<std::uint8_t>& b, std::size_t at) {
  return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 |
         std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}

int shift_of(std::uint32_t mask) {
  int s = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++s;
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string_view wanted = argc > 2 ? argv[2] : "";
  const bool text = wanted == "text" || wanted == "white";
  const colour ink = wanted == "white" ? colour{255, 255, 255} : colour{255, 255, 85};
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<std::uint8_t> b{std::istreambuf_iterator<char>(in), {}};
  if (b.size() < 100) {
    std::fprintf(stderr, "no dump\n");
    return 1;
  }
  auto field = [&](int i) { return big_endian(b, 4 * i); };
  const std::uint32_t header_size = field(0), format = field(2), width = field(4),
                      height = field(5), byte_order = field(7), bits_per_pixel = field(11),
                      bytes_per_line = field(12), red_mask = field(14), green_mask = field(15),
                      blue_mask = field(16), colour_count = field(19);
  if (format != 2 || (bits_per_pixel != 32 && bits_per_pixel != 24)) {
    std::fprintf(stderr, "unexpected dump format %u/%u\n", format, bits_per_pixel);
    return 1;
  }
  const std::size_t data = header_size + colour_count * 12;
  if (data + std::size_t(bytes_per_line) * height > b.size()) {
    std::fprintf(stderr, "truncated dump\n");
    return 1;
  }
  auto at = [&](int x, int y) {
    const std::size_t p = data + std::size_t(y) * bytes_per_line + x * (bits_per_pixel / 8);
    std::uint32_t v = 0;
    for (int i = 0; i < int(bits_per_pixel / 8); ++i) {
      v |= std::uint32_t(b[p + i])
           << (byte_order == 0 ? 8 * i : 8 * (int(bits_per_pixel / 8) - 1 - i));
    }
    return colour{int((v & red_mask) >> shift_of(red_mask)),
                  int((v & green_mask) >> shift_of(green_mask)),
                  int((v & blue_mask) >> shift_of(blue_mask))};
  };

  // The lit area: every pixel that is not black.
  int left = width, right = -1, top = height, bottom = -1;
  for (int y = 0; y < int(height); ++y) {
    for (int x = 0; x < int(width); ++x) {
      const colour c = at(x, y);
      if (c.red || c.green || c.blue) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
  }
  if (right < 0) {
    std::fprintf(stderr, "the screen is black\n");
    return 1;
  }
  if (text) {
    for (int y = top; y <= bottom; ++y) {
      for (int x = left; x <= right; ++x) {
        const colour c = at(x, y);
        if (c.red == ink.red && c.green == ink.green && c.blue == ink.blue) return 0;
      }
    }
    std::fprintf(stderr, "no %s text on the screen\n", wanted == "white" ? "white" : "yellow");
    return 1;
  }
  const int w = right - left + 1, h = bottom - top + 1;
  std::printf("lit area %dx%d at %d,%d on a %ux%u screen\n", w, h, left, top, width, height);
  int failures = 0;
  if (std::abs(w * 3 - h * 4) > 4) {
    std::fprintf(stderr, "not 4:3\n");
    ++failures;
  }
  const struct {
    const char* name;
    double x, y;
    colour expected;
  } probes[] = {{"left half", 0.25, 0.5, {255, 0, 0}},
                {"right half", 0.75, 0.5, {0, 255, 0}},
                {"top-left corner", 0.03, 0.03, {0, 0, 255}},
                {"bottom-right corner", 0.97, 0.97, {255, 255, 255}}};
  for (const auto& p : probes) {
    const colour c = at(left + int(p.x * w), top + int(p.y * h));
    if (c.red != p.expected.red || c.green != p.expected.green || c.blue != p.expected.blue) {
      std::fprintf(stderr, "%s is %d,%d,%d\n", p.name, c.red, c.green, c.blue);
      ++failures;
    }
  }
  return failures ? 1 : 0;
}
