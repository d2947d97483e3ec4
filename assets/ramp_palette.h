#pragma once
// The colours korvan5 gives its attributes before it shows a picture: sixteen ramps of
// one hue each, attribute 0 black. korvan5's pictures and scroller are painted in them.
#include "assets/canvas.h"
#include "assets/shading.h"

namespace assets {

palette ramp_palette();

// The ramps by what they show, each from its darkest shade to its brightest.
namespace ramps {
inline shade_path blue() { return stepped_path(1, 16); }           // (0,0,18) .. (0,0,63)
inline shade_path olive_gold() { return stepped_path(17, 16); }    // (3,14,8) .. (63,44,8)
inline shade_path green() { return stepped_path(33, 16); }         // (1,10,0) .. (16,55,0)
inline shade_path grey() { return stepped_path(49, 16); }          // (3,3,3) .. white
inline shade_path yellow() { return stepped_path(65, 16); }        // (3,3,0) .. (63,63,0)
inline shade_path red() { return stepped_path(81, 16); }           // (3,0,0) .. (63,0,0)
inline shade_path lavender() { return stepped_path(97, 16); }      // (2,2,3) .. (32,32,63)
inline shade_path lime() { return stepped_path(113, 16); }         // (2,3,0) .. (40,63,0)
inline shade_path fire() { return stepped_path(129, 16); }         // (63,3,0) .. (63,63,0)
inline shade_path magenta() { return stepped_path(145, 16); }      // (3,0,3) .. (63,0,63)
inline shade_path navy() { return stepped_path(161, 16); }         // (0,0,2) .. (0,0,32)
inline shade_path amber() { return stepped_path(177, 16); }        // (18,10,1) .. (63,40,1)
inline shade_path rose() { return stepped_path(193, 16); }         // (3,1,1) .. (63,16,16)
inline shade_path violet_pink() { return stepped_path(209, 16); }  // (3,0,40) .. (63,0,40)
inline shade_path mint() { return stepped_path(225, 16); }         // (1,3,2) .. (31,63,32)
inline shade_path sun() { return stepped_path(241, 15); }          // (21,5,0) .. (63,61,0)
}  // namespace ramps

}  // namespace assets
