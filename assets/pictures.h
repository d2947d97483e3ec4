#pragma once
// The pictures the two programs show, painted from nothing but code and fixed seeds.
#include "assets/canvas.h"

namespace assets {

// korvan5, in its ramp palette.
canvas group_title_card();  // "ovntro1.pic": the group's name under a turning hypercube
canvas demo_title_card();   // "ovntro.pic": the demo's title over a plasma
canvas dusk_city();         // "descene1.pic": a city at dusk on the water
canvas loading_screen();    // "loading.pic": a ringed planet; rows 175-199 unused

// korvan4, in the palette of "ice.map".
canvas ice_landscape();    // "scape.pic": mountains over a frozen lake, aurora above
canvas closing_picture();  // "later.pic": dawn over an iceberg sea

}  // namespace assets
