#pragma once
// A mode-13 screen being painted by the generator: 320x200 attributes, row by row, and
// the two ways it leaves the generator: as a picture file and as a preview image.
#include <array>
#include <cstdint>
#include <string>

#include "display/display_state.h"

namespace assets {

constexpr int screen_width = 320;
constexpr int screen_height = 200;

struct canvas {
  std::array<std::uint8_t, screen_width * screen_height> pixels{};
};

using palette = std::array<display::rgb6, 256>;

inline bool on_screen(int x, int y) {
  return x >= 0 && x < screen_width && y >= 0 && y < screen_height;
}
inline std::uint8_t get(const canvas& c, int x, int y) { return c.pixels[y * screen_width + x]; }
inline void put(canvas& c, int x, int y, std::uint8_t attribute) {
  if (on_screen(x, y)) c.pixels[y * screen_width + x] = attribute;
}

// The picture file of a whole mode-13 screen: kind byte 253, segment A000, offset 0,
// length 64000, then the attributes.
std::string picture_file_bytes(const canvas& c);

// Writes the canvas as an 8-bit RGB PNG in the colours of the palette (for looking at a
// picture without running a program). Throws std::runtime_error when it cannot.
void write_preview_png(const std::string& path, const canvas& c, const palette& colours);

}  // namespace assets
