#pragma once
// A sixel image read back as a terminal reads it: its size, the colour registers it
// defines, and the register each pixel was drawn in. The tests of the terminal's pixels
// read their images with this.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/frame_render.h"

namespace sixel_reading {

struct sixel_picture {
  int width = 0, height = 0;
  std::map<int, platform::rgb8> registers;  // defined by "#n;2;r;g;b", in percent
  std::vector<int> pixels;                  // width * height registers, -1 where none
  std::string fault;                        // what is wrong with the sequence, if anything

  int at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
  // The colour a pixel shows; black for none or an undefined register.
  platform::rgb8 colour(int x, int y) const {
    const auto found = registers.find(at(x, y));
    return found == registers.end() ? platform::rgb8{0, 0, 0} : found->second;
  }
};

inline platform::rgb8 from_percent(int r, int g, int b) {
  auto widen = [](int p) { return static_cast<std::uint8_t>((p * 255 + 50) / 100); };
  return {widen(r), widen(g), widen(b)};
}

// Reads "ESC P 0;1;0 q "1;1;W;H ... ESC \": every pixel given at most once.
inline sixel_picture read_sixel(const std::string& sixel) {
  sixel_picture picture;
  const std::string start = "\x1bP0;1;0q\"1;1;";
  int consumed = 0;
  if (sixel.rfind(start, 0) != 0 ||
      std::sscanf(sixel.c_str() + start.size(), "%d;%d%n", &picture.width, &picture.height,
                  &consumed) != 2 ||
      sixel.size() < 2 || sixel.substr(sixel.size() - 2) != "\x1b\\") {
    picture.fault = "not a sixel image with its size";
    return picture;
  }
  picture.pixels.assign(static_cast<std::size_t>(picture.width) * picture.height, -1);
  int colour = -1, x = 0, band = 0;
  for (std::size_t i = start.size() + consumed; i < sixel.size() - 2;) {
    const char c = sixel[i];
    if (c == '#') {
      int n = 0, kind = 0, r = 0, g = 0, b = 0;
      consumed = 0;
      if (std::sscanf(sixel.c_str() + i, "#%d;%d;%d;%d;%d%n", &n, &kind, &r, &g, &b, &consumed) ==
          5) {
        picture.registers[n] = from_percent(r, g, b);
      } else {
        std::sscanf(sixel.c_str() + i, "#%d%n", &n, &consumed);
        colour = n;
        x = 0;
      }
      if (consumed == 0) return picture.fault = "a bad colour", picture;
      i += consumed;
    } else if (c == '$') {
      x = 0, ++i;
    } else if (c == '-') {
      ++band, x = 0, ++i;
    } else {
      int count = 1;
      consumed = 0;
      if (c == '!') std::sscanf(sixel.c_str() + i, "!%d%n", &count, &consumed);
      i += consumed;
      const int bits = sixel[i++] - 63;
      if (bits < 0 || bits > 63) return picture.fault = "a byte that is no sixel", picture;
      for (int k = 0; k < count; ++k, ++x)
        for (int bit = 0; bit < 6; ++bit) {
          if (!(bits >> bit & 1)) continue;
          const int y = band * 6 + bit;
          if (x >= picture.width || y >= picture.height)
            return picture.fault = "a pixel outside the image", picture;
          int& pixel = picture.pixels[static_cast<std::size_t>(y) * picture.width + x];
          if (pixel != -1) return picture.fault = "a pixel given twice", picture;
          pixel = colour;
        }
    }
  }
  return picture;
}

}  // namespace sixel_reading
