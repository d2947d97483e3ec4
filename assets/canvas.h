#pragma once
// A mode-13 screen being painted by the generator: 320x200 attributes, row by row, and
// the ways it leaves the generator: as a picture file and as preview images.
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
// The canvas a picture file of that form holds. Throws std::runtime_error on any other
// bytes (another header, a short or long file).
canvas canvas_from_picture_file(const std::string& bytes);

// Writes the canvas as a palette PNG in the colours of the palette (for looking at a
// picture without running a program). Throws std::runtime_error when it cannot.
void write_preview_png(const std::string& path, const canvas& c, const palette& colours);
// Two canvases side by side in one palette PNG, each 960x720 as a 4:3 screen shows
// 320x200, every pixel kept sharp, 16 black columns between: to compare a picture
// before and after a change.
void write_comparison_png(const std::string& path, const canvas& before, const canvas& after,
                          const palette& colours);

}  // namespace assets
