/*
 * Turns a palette-indexed frame into a grid of character cells, each with a glyph and two colours.
 * update_cell_picture places a 4:3 area on the terminal, maps its small pixels to source pixels
 * through two scaling axes, has small_pixel reduce each covered patch to one colour, and has
 * best_cell choose the glyph. The axes, the grid and the last frame stay in the caller's
 * cell_picture, so a later frame of the same layout costs work only for the cell rows it changed.
 * They must stay in step with each other, and so are rebuilt together.
 */
#include "platform/terminal/terminal_cells.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform {
namespace {

// A source pixel is kept whole when it is brighter than the average of what the target
// pixel covers and this far from it (in 8-bit RGB), and covers less of the target pixel
// than this share: with more the average shows it well enough.
constexpr int standing_out_distance = 80;
constexpr float standing_out_share = 0.3f;

struct colour_sum {
  float red = 0, green = 0, blue = 0;
};

int brightness(rgb8 c) { return c.red + c.green + c.blue; }

// Left squared, so the limit is compared squared too and no root is needed.
int squared_distance(rgb8 a, rgb8 b) {
  const int r = a.red - b.red, g = a.green - b.green, bl = a.blue - b.blue;
  return r * r + g * g + bl * bl;
}

// Rounds to the nearest value; the clamp catches float weights whose sum strays slightly past 1,
// which could push white above 255.
std::uint8_t channel(float value) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

// The small pixels of one cell, and the best two-colour split of them into a glyph.
struct cell_pixels {
  // Six is the most a shape needs: halves use 2, quadrants 4 and sextants 6, with count telling
  // how many are filled. They lie row by row from the top left, the same order as the mask bits of
  // shape_glyph.
  rgb8 pixel[6];
  int count = 0;
};

// Halves need no search, as two colours fit two pixels exactly. The other shapes try each split
// into two groups. With quadrants whose left pixels are black and right pixels white, mask 0
// scores 3 * 510 * 510 / 4 = 195075 and mask 10 (bits 1 and 3) scores 390150, so the right half
// block is drawn in white on black.
terminal_cell best_cell(const cell_pixels& p, cell_shapes shapes) {
  if (shapes == cell_shapes::halves) {
    const rgb8 upper = p.pixel[0], lower = p.pixel[1];
    return upper == lower ? terminal_cell{U' ', upper, lower}
                          : terminal_cell{upper_half_block, upper, lower};
  }
  // The split that leaves the least squared error around the two means is the one with
  // the largest sum of |group sum|^2 / group size. The first pixel stays in the
  // background, so each split is tried once; mask 0 is the whole cell in one colour.
  int total[3] = {0, 0, 0};
  for (int i = 0; i < p.count; ++i) {
    total[0] += p.pixel[i].red;
    total[1] += p.pixel[i].green;
    total[2] += p.pixel[i].blue;
  }
  // Four pixels give 8 splits and six give 32. Shifting half left by one keeps bit 0 clear, so the
  // background always holds at least pixel 0 and dividing by its size is never a division by zero.
  const unsigned splits = 1u << (p.count - 1);
  double best_score = -1;
  unsigned best_mask = 0;
  for (unsigned half = 0; half < splits; ++half) {
    const unsigned mask = half << 1;
    int sum[3] = {0, 0, 0};
    int in = 0;
    for (int i = 1; i < p.count; ++i) {
      if (!(mask >> i & 1)) continue;
      sum[0] += p.pixel[i].red;
      sum[1] += p.pixel[i].green;
      sum[2] += p.pixel[i].blue;
      ++in;
    }
    double score;
    if (in == 0) {
      score = (double(total[0]) * total[0] + double(total[1]) * total[1] +
               double(total[2]) * total[2]) /
              p.count;
    } else {
      const int out = p.count - in;
      const double r = total[0] - sum[0], g = total[1] - sum[1], b = total[2] - sum[2];
      score = (double(sum[0]) * sum[0] + double(sum[1]) * sum[1] + double(sum[2]) * sum[2]) / in +
              (r * r + g * g + b * b) / out;
    }
    // The margin lets the earlier mask win a tie. In a cell of one colour the splits score alike,
    // apart from rounding, so mask 0 stays and the cell becomes a plain space.
    if (score > best_score + 1e-6) {
      best_score = score;
      best_mask = mask;
    }
  }
  colour_sum fore, back;
  int in = 0;
  for (int i = 0; i < p.count; ++i) {
    colour_sum& s = (best_mask >> i & 1) ? fore : back;
    s.red += p.pixel[i].red;
    s.green += p.pixel[i].green;
    s.blue += p.pixel[i].blue;
    in += best_mask >> i & 1;
  }
  const int out = p.count - in;
  const rgb8 background{channel(back.red / out), channel(back.green / out),
                        channel(back.blue / out)};
  // Returns before the foreground mean, which would divide by zero with no pixel in that group.
  if (in == 0) return {U' ', background, background};
  const rgb8 foreground{channel(fore.red / in), channel(fore.green / in), channel(fore.blue / in)};
  return {shape_glyph(shapes, best_mask), foreground, background};
}

// The colour of one small pixel: the average of what it covers, or a pixel that stands
// out of it.
rgb8 small_pixel(const native_frame& frame, const axis_span& across, const axis_span& down) {
  colour_sum sum;
  for (std::size_t dy = 0; dy < down.weights.size(); ++dy) {
    const std::uint8_t* row =
        &frame.indices[static_cast<std::size_t>(down.first + static_cast<int>(dy)) * frame.width];
    for (std::size_t dx = 0; dx < across.weights.size(); ++dx) {
      const rgb8 c = frame.palette[row[across.first + static_cast<int>(dx)]];
      // The weights along each axis sum to 1, so their products do too, and the sums are already
      // the average.
      const float w = across.weights[dx] * down.weights[dy];
      sum.red += c.red * w;
      sum.green += c.green * w;
      sum.blue += c.blue * w;
    }
  }
  const rgb8 average{channel(sum.red), channel(sum.green), channel(sum.blue)};
  // With a single source pixel the average is that pixel's own colour, and nothing can stand out
  // from it.
  if (across.weights.size() == 1 && down.weights.size() == 1) return average;
  const int kept = standing_out(frame, across, down, average);
  return kept < 0 ? average : frame.palette[kept];
}

}  // namespace

// On 80x25 cells the width is to spare (240 > 200), so all 25 rows are used with 67 columns,
// starting at column 6. On 60x40 all 60 columns are used with 23 rows, starting at row 8. A
// terminal without cells gets an empty area, which update_cell_picture checks for.
picture_area fit_picture(int columns, int rows) {
  picture_area area;
  if (columns <= 0 || rows <= 0) return area;
  // A cell is one unit wide and two tall: 4:3 is 8 columns to 3 rows.
  if (static_cast<long>(columns) * 3 > static_cast<long>(rows) * 8) {
    area.rows = rows;
    area.columns = std::max(1, static_cast<int>(std::lround(rows * 8.0 / 3.0)));
  } else {
    area.columns = columns;
    area.rows = std::clamp(static_cast<int>(std::lround(columns * 3.0 / 8.0)), 1, rows);
  }
  area.left = (columns - area.columns) / 2;
  area.top = (rows - area.rows) / 2;
  return area;
}

int pixels_across(cell_shapes shapes) { return shapes == cell_shapes::halves ? 1 : 2; }
int pixels_down(cell_shapes shapes) { return shapes == cell_shapes::sextants ? 3 : 2; }

char32_t shape_glyph(cell_shapes shapes, unsigned mask) {
  switch (shapes) {
    case cell_shapes::halves:
      return mask == 0 ? U' ' : mask == 1 ? upper_half_block : mask == 2 ? U'\u2584' : U'\u2588';
    case cell_shapes::quadrants: {
      // Indexed by the mask itself: bit 0 top left, bit 1 top right, bit 2 bottom left, bit 3
      // bottom right.
      static constexpr char32_t quadrant[16] = {
          U' ',      U'\u2598', U'\u259D', U'\u2580', U'\u2596', U'\u258C', U'\u259E', U'\u259B',
          U'\u2597', U'\u259A', U'\u2590', U'\u259C', U'\u2584', U'\u2599', U'\u259F', U'\u2588'};
      return quadrant[mask & 15];
    }
    case cell_shapes::sextants:
      mask &= 63;
      if (mask == 0) return U' ';
      if (mask == 63) return U'\u2588';
      if (mask == 21) return U'\u258C';  // the left column is the left half block
      if (mask == 42) return U'\u2590';  // and the right column the right half
      // The sextant characters run in mask order but leave out masks 0, 21, 42 and 63, which have
      // older glyphs. Each comparison closes one gap: mask 20 gives 0x1FB13 and mask 22 gives
      // 0x1FB14, with no hole between them.
      return static_cast<char32_t>(0x1FB00 + mask - 1 - (mask > 21) - (mask > 42));
  }
  return U' ';
}

// The rows start as changed, and only a comparison can clear them. A new palette marks every row
// because the same indices then mean other colours.
std::vector<char> changed_rows(const native_frame& before, const native_frame& after) {
  std::vector<char> changed(static_cast<std::size_t>(std::max(after.height, 0)), 1);
  if (before.width != after.width || before.height != after.height ||
      before.palette != after.palette || before.indices.size() != after.indices.size())
    return changed;
  const std::size_t width = static_cast<std::size_t>(after.width);
  for (int y = 0; y < after.height; ++y)
    changed[y] = std::memcmp(&before.indices[y * width], &after.indices[y * width], width) != 0;
  return changed;
}

// Shrinking 3 source pixels to 2 gives a step of 1.5: target 0 covers pixels 0 and 1 with weights
// 2/3 and 1/3, and target 1 covers pixels 1 and 2 with 1/3 and 2/3. An empty source leaves spans
// without weights.
std::vector<axis_span> scaling_axis(int source, int target) {
  std::vector<axis_span> axis(static_cast<std::size_t>(std::max(target, 0)));
  if (source <= 0 || target <= 0) return axis;
  const double step = static_cast<double>(source) / target;
  for (int i = 0; i < target; ++i) {
    if (step <= 1) {
      // Takes the source pixel under the middle of the target pixel: from 2 to 4, the targets read
      // 0, 0, 1, 1.
      axis[i].first = std::min(source - 1, static_cast<int>((i + 0.5) * step));
      axis[i].weights = {1.0f};
      continue;
    }
    const double from = i * step, to = (i + 1) * step;
    const int first = static_cast<int>(std::floor(from));
    // The limit keeps a rounding error in the upper edge from reaching past the last source pixel.
    const int last = std::min(source - 1, static_cast<int>(std::ceil(to)) - 1);
    axis[i].first = first;
    for (int s = first; s <= last; ++s) {
      const double covered = std::min<double>(to, s + 1) - std::max<double>(from, s);
      axis[i].weights.push_back(static_cast<float>(covered / step));
    }
  }
  return axis;
}

// Finds the brightest covered pixel, then tests its distance and its share. One white pixel among
// four, the rest black, averages to 64 a channel, is far enough away and covers 0.25, so it is
// kept; one among three covers 0.33 and the average is used. Only a pixel brighter than the
// average can be chosen, so a thin dark line on a bright ground is blended in.
int standing_out(const native_frame& frame, const axis_span& across, const axis_span& down,
                 rgb8 average) {
  int best = -1, best_brightness = brightness(average);
  for (std::size_t dy = 0; dy < down.weights.size(); ++dy) {
    const std::uint8_t* row =
        &frame.indices[static_cast<std::size_t>(down.first + static_cast<int>(dy)) * frame.width];
    for (std::size_t dx = 0; dx < across.weights.size(); ++dx) {
      const int index = row[across.first + static_cast<int>(dx)];
      const int b = brightness(frame.palette[index]);
      if (b > best_brightness) {
        best_brightness = b;
        best = index;
      }
    }
  }
  if (best < 0 || squared_distance(frame.palette[best], average) <=
                      standing_out_distance * standing_out_distance)
    return -1;
  float share = 0;
  for (std::size_t dy = 0; dy < down.weights.size(); ++dy) {
    const std::uint8_t* row =
        &frame.indices[static_cast<std::size_t>(down.first + static_cast<int>(dy)) * frame.width];
    for (std::size_t dx = 0; dx < across.weights.size(); ++dx)
      if (row[across.first + static_cast<int>(dx)] == best)
        share += across.weights[dx] * down.weights[dy];
  }
  return share < standing_out_share ? best : -1;
}

const cell_grid& update_cell_picture(cell_picture& picture, const native_frame& frame, int columns,
                                     int rows, cell_shapes shapes) {
  const picture_area area = fit_picture(columns, rows);
  const int across = pixels_across(shapes), down = pixels_down(shapes);
  // Anything that alters the layout makes the stored axes and cells useless. An unused
  // cell_picture differs from any real size and so starts here too.
  const bool whole = picture.grid.columns != columns || picture.grid.rows != rows ||
                     picture.shapes != shapes ||
                     static_cast<int>(picture.across.size()) != area.columns * across ||
                     static_cast<int>(picture.down.size()) != area.rows * down ||
                     picture.last.width != frame.width || picture.last.height != frame.height;
  if (whole) {
    // The blank grid also clears the border around the picture, which the loop below never writes.
    picture.grid = blank_grid(columns, rows);
    picture.shapes = shapes;
    picture.across = scaling_axis(frame.width, area.columns * across);
    picture.down = scaling_axis(frame.height, area.rows * down);
  }
  if (area.columns <= 0 || frame.width <= 0 || frame.height <= 0) {
    picture.last = frame;
    return picture.grid;
  }
  // After a rebuild each row counts as changed, since the grid is blank even where the frame is
  // the same as the last one.
  const std::vector<char> changed =
      whole ? std::vector<char>(frame.height, 1) : changed_rows(picture.last, frame);

  for (int r = 0; r < area.rows; ++r) {
    // The cell row is worked out again when any source row under it changed.
    const axis_span& top = picture.down[static_cast<std::size_t>(r) * down];
    const axis_span& bottom = picture.down[static_cast<std::size_t>(r) * down + down - 1];
    // With 200 source rows on 25 cell rows of quadrants, each small pixel covers 4 source rows, so
    // cell row 0 depends on rows 0 to 7. If none of them changed, its cells are kept from the
    // previous call.
    const int first = top.first;
    const int last = bottom.first + static_cast<int>(bottom.weights.size()) - 1;
    if (std::find(changed.begin() + first, changed.begin() + last + 1, 1) ==
        changed.begin() + last + 1)
      continue;
    terminal_cell* out =
        &picture.grid.cells[static_cast<std::size_t>(area.top + r) * columns + area.left];
    for (int c = 0; c < area.columns; ++c) {
      cell_pixels p;
      p.count = across * down;
      for (int y = 0; y < down; ++y)
        for (int x = 0; x < across; ++x)
          p.pixel[y * across + x] =
              small_pixel(frame, picture.across[static_cast<std::size_t>(c) * across + x],
                          picture.down[static_cast<std::size_t>(r) * down + y]);
      out[c] = best_cell(p, shapes);
    }
  }
  // Stored only after the comparison, to be the base for the next call. The returned reference
  // points into the picture and lives no longer than it does.
  picture.last = frame;
  return picture.grid;
}

// The new picture has nothing stored, so no earlier frame can be reused. The grid is copied out on
// return, before the local picture is destroyed.
cell_grid graphics_grid(const native_frame& frame, int columns, int rows, cell_shapes shapes) {
  cell_picture picture;
  return update_cell_picture(picture, frame, columns, rows, shapes);
}

}  // namespace platform
