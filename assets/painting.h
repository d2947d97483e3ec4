#pragma once
// Shapes for the pictures: lines, discs and the shade steps of the two palettes.
#include <cstdint>

#include "assets/canvas.h"

namespace assets {

void draw_line(canvas& c, int x0, int y0, int x1, int y1, std::uint8_t attribute);
// A line drawn as a soft glow of the given radius in one attribute.
void draw_thick_line(canvas& c, int x0, int y0, int x1, int y1, int radius, std::uint8_t attribute);
void fill_rectangle(canvas& c, int left, int top, int right, int bottom, std::uint8_t attribute);

// In korvan5's ramps: the shade `steps` darker (or brighter, when negative) along the
// ramp of the attribute, kept within that ramp. Attribute 0 stays black.
std::uint8_t ramp_shade_step(std::uint8_t attribute, int steps);

}  // namespace assets
