/*
 * Turns strings into pixels by way of the console font's glyph bits, in two separate ways. For
 * titles, a string becomes an ink mask, optionally enlarged with smoothed edges, and the mask is
 * then painted onto a canvas as shadow, outline and fill. For the scroller band, glyph bits go
 * straight into per-column colour records, with no mask or canvas involved. Both ways read the
 * font through the same bit test, and the only state kept between calls is the band's row window,
 * worked out once.
 */
#include "assets/lettering.h"

#include <algorithm>
#include <cmath>

#include "platform/font.h"

namespace assets {

namespace {

constexpr int cell_width = 8;

// The top bit of a row byte is its leftmost pixel, so column must stay within 0 to 7.
bool glyph_ink(std::uint8_t code, int height, int column, int row) {
  return (platform::glyph(code, height)[row] & (0x80 >> column)) != 0;
}

// One doubling with edge smoothing: each pixel becomes four, and a corner takes the
// neighbours' value where two agreeing neighbours meet it, so diagonals stay diagonal.
ink_mask doubled(const ink_mask& mask) {
  ink_mask result{mask.width * 2, mask.height * 2, {}};
  result.ink.assign(static_cast<std::size_t>(result.width) * result.height, 0);
  for (int y = 0; y < mask.height; ++y) {
    for (int x = 0; x < mask.width; ++x) {
      const bool p = mask.at(x, y);
      const bool a = mask.at(x, y - 1), b = mask.at(x + 1, y);
      const bool c = mask.at(x - 1, y), d = mask.at(x, y + 1);
      // Corners run top left, top right, bottom left, bottom right; a, b, c and d are the pixels
      // above, right, left and below. An empty pixel with ink above and to the left, but none
      // right or below, gets only its top left corner inked, which fills the notch of a stair
      // step. Neighbours outside the mask read as empty.
      const bool corners[4] = {
          (c == a && c != d && a != b) ? a : p,
          (a == b && a != c && b != d) ? b : p,
          (d == c && d != b && c != a) ? c : p,
          (b == d && b != a && d != c) ? d : p,
      };
      for (int corner = 0; corner < 4; ++corner) {
        const int tx = x * 2 + (corner & 1), ty = y * 2 + (corner >> 1);
        result.ink[ty * result.width + tx] = corners[corner] ? 255 : 0;
      }
    }
  }
  return result;
}

// The twelve rows of the 14-row glyphs that hold the most ink over the printable
// characters: the letters with their descenders, without the empty rows of the cell.
int band_window_top() {
  constexpr int height = 14;
  int ink_per_row[height] = {};
  for (int code = 33; code < 127; ++code)
    for (int row = 0; row < height; ++row)
      for (int column = 0; column < cell_width; ++column)
        ink_per_row[row] += glyph_ink(static_cast<std::uint8_t>(code), height, column, row);
  int best_top = 0, best_ink = -1;
  for (int top = 0; top + 12 <= height; ++top) {
    int ink = 0;
    for (int row = top; row < top + 12; ++row) ink += ink_per_row[row];
    // The strict comparison keeps the uppermost window on a tie, and starting from -1 makes the
    // first window count even with no ink.
    if (ink > best_ink) best_ink = ink, best_top = top;
  }
  return best_top;
}

}  // namespace

ink_mask text_mask(std::string_view text, int doublings) {
  constexpr int height = 16;
  ink_mask mask{static_cast<int>(text.size()) * cell_width, height, {}};
  mask.ink.assign(static_cast<std::size_t>(mask.width) * height, 0);
  // The cast to an unsigned byte keeps characters above 127 from becoming negative glyph codes
  // where char is signed.
  for (std::size_t i = 0; i < text.size(); ++i)
    for (int row = 0; row < height; ++row)
      for (int column = 0; column < cell_width; ++column)
        mask.ink[row * mask.width + static_cast<int>(i) * cell_width + column] =
            glyph_ink(static_cast<std::uint8_t>(text[i]), height, column, row) ? 255 : 0;
  for (int i = 0; i < doublings; ++i) mask = doubled(mask);
  return mask;
}

ink_mask scaled_text_mask(std::string_view text, double across, double down) {
  constexpr int fine_doublings = 3, fine = 1 << fine_doublings;
  // With across 2.5 and down 3, fifteen characters give a fine mask of 960 by 128; each result
  // pixel covers 3.2 by 2.67 fine pixels, so the result is 300 by 48.
  const ink_mask large = text_mask(text, fine_doublings);
  // The fine pixels across and down one pixel of the result.
  const double footprint_x = fine / across, footprint_y = fine / down;
  ink_mask mask{static_cast<int>(std::ceil(large.width / footprint_x)),
                static_cast<int>(std::ceil(large.height / footprint_y)),
                {}};
  mask.ink.assign(static_cast<std::size_t>(mask.width) * mask.height, 0);
  // The share of each fine pixel that falls inside [from, to), along one axis.
  const auto overlap = [](int fine_pixel, double from, double to) {
    return std::max(
        0.0, std::min(to, fine_pixel + 1.0) - std::max(from, static_cast<double>(fine_pixel)));
  };
  for (int y = 0; y < mask.height; ++y)
    for (int x = 0; x < mask.width; ++x) {
      const double x0 = x * footprint_x, x1 = x0 + footprint_x;
      const double y0 = y * footprint_y, y1 = y0 + footprint_y;
      double covered = 0;
      // With a footprint of 3.2, result column 1 spans 3.2 to 6.4 and takes 0.8, 1, 1 and 0.4 of
      // fine columns 3 to 6. Fine pixels past the edge of the large mask read as empty.
      for (int fy = static_cast<int>(y0); fy < y1; ++fy)
        for (int fx = static_cast<int>(x0); fx < x1; ++fx)
          if (large.at(fx, fy)) covered += overlap(fx, x0, x1) * overlap(fy, y0, y1);
      mask.ink[y * mask.width + x] = static_cast<std::uint8_t>(
          std::lround(255 * std::min(1.0, covered / (footprint_x * footprint_y))));
    }
  return mask;
}

// The result is larger by radius on each side, so mask pixel (0, 0) lies at (radius, radius) and
// callers must shift by that much. Adding radius to the squared limit rounds the shape: radius 1
// still reaches the diagonal neighbours (2 <= 2), while radius 2 takes offset (2, 1) but drops (2,
// 2), as 8 > 6. Any partial coverage counts as ink, and the output is fully inked or empty.
ink_mask grown(const ink_mask& mask, int radius) {
  ink_mask result{mask.width + 2 * radius, mask.height + 2 * radius, {}};
  result.ink.assign(static_cast<std::size_t>(result.width) * result.height, 0);
  for (int y = 0; y < result.height; ++y)
    for (int x = 0; x < result.width; ++x)
      for (int dy = -radius; dy <= radius && !result.ink[y * result.width + x]; ++dy)
        for (int dx = -radius; dx <= radius; ++dx)
          if (dx * dx + dy * dy <= radius * radius + radius &&
              mask.at(x - radius + dx, y - radius + dy)) {
            result.ink[y * result.width + x] = 255;
            // This leaves only the dx loop; the ink test in the dy loop's condition ends the rest
            // of the search.
            break;
          }
  return result;
}

void paint_lettering(canvas& c, const ink_mask& mask, int left, int top,
                     const lettering_style& style) {
  const int width = style.outline_width;
  const ink_mask outline = grown(mask, width);
  // The whole shadow goes down before any outline, and the outline before the fill, because each
  // layer overwrites the one beneath where they overlap.
  for (int y = 0; y < outline.height; ++y)
    for (int x = 0; x < outline.width; ++x)
      if (outline.at(x, y))
        put(c, left - width + x + style.shadow_offset, top - width + y + style.shadow_offset,
            style.shadow);
  for (int y = 0; y < outline.height; ++y)
    for (int x = 0; x < outline.width; ++x)
      if (outline.at(x, y)) put(c, left - width + x, top - width + y, style.outline);
  // The fill runs from the top of the ink to its bottom, not over the empty cell rows.
  int ink_top = mask.height, ink_bottom = 0;
  for (int y = 0; y < mask.height; ++y)
    for (int x = 0; x < mask.width; ++x)
      if (mask.at(x, y)) ink_top = std::min(ink_top, y), ink_bottom = std::max(ink_bottom, y);
  // At least 1, so ink of a single row, or a mask with none, doesn't divide by zero.
  const double ink_rows = std::max(1, ink_bottom - ink_top);
  for (int y = 0; y < mask.height; ++y) {
    const double row_fraction = std::clamp((y - ink_top) / ink_rows, 0.0, 1.0);
    for (int x = 0; x < mask.width; ++x) {
      if (!mask.at(x, y)) continue;
      std::uint8_t colour = style.fill(row_fraction, left + x, top + y);
      // With edge_steps 3, a pixel covered by a fifth gives 0.8 * 3 = 2.4, so 2 steps darker; a
      // fully covered one gets 0 steps.
      if (style.darker)
        colour = style.darker(
            colour, static_cast<int>(std::lround((1 - mask.coverage(x, y)) * style.edge_steps)));
      put(c, left + x, top + y, colour);
    }
  }
}

// Only the mask is centred: the outline and shadow extend beyond it, and a mask wider than the
// screen gets a negative left.
void paint_lettering_centred(canvas& c, const ink_mask& mask, int top,
                             const lettering_style& style) {
  paint_lettering(c, mask, (screen_width - mask.width) / 2, top, style);
}

std::vector<column_record> band_columns(std::string_view text, const band_style& style) {
  // Scanned from the font on the first call and reused afterwards.
  static const int window_top = band_window_top();
  constexpr int height = 14;
  const int columns = static_cast<int>(text.size()) * cell_width;
  const auto ink_at = [&](int column, int row) {
    // The shadow lookup asks for column -1 and row -1, which must be turned away before the text
    // index and bit shift are formed.
    if (column < 0 || column >= columns || row < 0 || row >= 12) return false;
    return glyph_ink(static_cast<std::uint8_t>(text[column / cell_width]), height,
                     column % cell_width, window_top + row);
  };
  std::vector<column_record> records(static_cast<std::size_t>(columns));
  // Ink wins over shadow, and shadow over background. Since the lookup spans the whole text, a
  // glyph's shadow can fall into the next cell, but it is cut off below the last row and after the
  // last column.
  for (int column = 0; column < columns; ++column)
    for (int row = 0; row < 12; ++row)
      records[column][row] = ink_at(column, row)           ? style.ink_by_row[row]
                             : ink_at(column - 1, row - 1) ? style.shadow
                                                           : style.background;
  return records;
}

}  // namespace assets
