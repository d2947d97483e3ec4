#pragma once
// The palette of korvan4's pictures, as "ice.map" carries it. The 255 entries form rows
// of twenty; each ramp owns a few columns of every row and runs through them row by row,
// so that attribute - 20 is always a darker shade of the same ramp (the glint streaks in
// that colour).
#include "assets/canvas.h"
#include "assets/shading.h"

namespace assets {

enum class ice_ramp { ice, cyan, steel, warm, violet };

// The colours of entries 0 to 254; entry 0 is black. Entry 255 is set by the program.
palette ice_palette();

// The attributes of a ramp from its darkest shade to its brightest.
shade_path ice_path(ice_ramp ramp);

// The shade `steps` darker (brighter when negative) along the ramp of the attribute,
// kept within that ramp. Entry 255, the program's own, is left as it is.
std::uint8_t ice_shade_step(std::uint8_t attribute, int steps);

// How many shades a streak 20 entries below steps back along the ramp.
int ice_row_step(ice_ramp ramp);

}  // namespace assets
