#pragma once
// Text in the pictures and the scrollers, drawn from the code-page-437 glyphs of the
// console font: title lettering smoothed as it is scaled up, and the 12-pixel band of
// the scrollers cut column by column into records.
#include <array>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "assets/canvas.h"
#include "assets/shading.h"

namespace assets {

// Where the ink is, and how much of each pixel it covers.
struct ink_mask {
  int width = 0, height = 0;
  std::vector<std::uint8_t> ink;  // width * height: the share covered, 0 (none) to 255 (all)
  bool at(int x, int y) const { return coverage(x, y) > 0; }
  double coverage(int x, int y) const {
    return x >= 0 && y >= 0 && x < width && y < height ? ink[y * width + x] / 255.0 : 0.0;
  }
};

// The text in the 8x16 glyphs, each cell 8 pixels wide, then doubled `doublings` times
// with edge smoothing (each doubling rounds the stair steps of diagonals). Every pixel
// is wholly inked or not at all.
ink_mask text_mask(std::string_view text, int doublings);
// The text at `across` times the width and `down` times the height of the glyphs:
// smoothed at eight times their size, then shrunk with each pixel taking the share of
// ink its area covers, so that its edges are soft and its curves round.
ink_mask scaled_text_mask(std::string_view text, double across, double down);
// The mask grown by `radius` pixels in every direction (for outlines and glows).
ink_mask grown(const ink_mask& mask, int radius);

// Paints title lettering with its top-left corner at (left, top): a shadow offset down
// and right, a dark outline, and the ink in the colour `fill` gives for each pixel (by
// the row within the ink, 0 at its top and 1 at its bottom, and the pixel). Where the ink
// covers a pixel only in part, `darker` (when given) takes the fill that many shades
// towards the dark outline: up to `edge_steps` shades at the faintest edge. The outline
// is `outline_width` pixels wide.
struct lettering_style {
  std::uint8_t outline;
  std::uint8_t shadow;
  int shadow_offset = 2;
  std::function<std::uint8_t(double row_fraction, int x, int y)> fill;
  std::function<std::uint8_t(std::uint8_t attribute, int steps)> darker = nullptr;
  int edge_steps = 0;
  int outline_width = 1;
};
void paint_lettering(canvas& c, const ink_mask& mask, int left, int top,
                     const lettering_style& style);
// Centred horizontally on the screen.
void paint_lettering_centred(canvas& c, const ink_mask& mask, int top,
                             const lettering_style& style);

// The scroller band: twelve attributes per column, from the top row down.
using column_record = std::array<std::uint8_t, 12>;

struct band_style {
  std::array<std::uint8_t, 12> ink_by_row;  // colour of the ink in each row of the band
  std::uint8_t shadow;                      // drop shadow one pixel down and right
  std::uint8_t background = 0;
};

// The text as band columns: each glyph twelve rows high, eight columns wide.
std::vector<column_record> band_columns(std::string_view text, const band_style& style);

}  // namespace assets
