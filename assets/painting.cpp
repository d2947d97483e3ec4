/*
 * Paints by calling put for each pixel; the thick line is a bundle of thin ones, one for each
 * offset inside a disc. The shade step touches no canvas and works on attribute numbers alone.
 */
#include "assets/painting.h"

#include <algorithm>
#include <cstdlib>

namespace assets {

void draw_line(canvas& c, int x0, int y0, int x1, int y1, std::uint8_t attribute) {
  const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
  const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
  int error = dx + dy;
  for (;;) {
    put(c, x0, y0, attribute);
    if (x0 == x1 && y0 == y1) return;
    const int doubled = 2 * error;
    // Both tests read the value doubled before either update, so one pass can step x and y
    // together for a diagonal move.
    if (doubled >= dy) error += dy, x0 += sx;
    if (doubled <= dx) error += dx, y0 += sy;
  }
}

void draw_thick_line(canvas& c, int x0, int y0, int x1, int y1, int radius,
                     std::uint8_t attribute) {
  for (int oy = -radius; oy <= radius; ++oy)
    for (int ox = -radius; ox <= radius; ++ox)
      if (ox * ox + oy * oy <= radius * radius)
        draw_line(c, x0 + ox, y0 + oy, x1 + ox, y1 + oy, attribute);
}

void fill_rectangle(canvas& c, int left, int top, int right, int bottom, std::uint8_t attribute) {
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) put(c, x, y, attribute);
}

std::uint8_t ramp_shade_step(std::uint8_t attribute, int steps) {
  if (attribute == 0) return 0;
  // Attribute 40 has base 33 and shade 7; ten steps darker gives -3, which is clamped to 0 and
  // returns 33.
  const int base = attribute >= 241 ? 241 : 1 + 16 * ((attribute - 1) / 16);
  const int count = attribute >= 241 ? 15 : 16;
  const int shade = std::clamp(attribute - base - steps, 0, count - 1);
  return static_cast<std::uint8_t>(base + shade);
}

}  // namespace assets
