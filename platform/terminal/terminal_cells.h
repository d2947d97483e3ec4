#pragma once
// A graphics frame as character cells: the frame shrunk or enlarged to a grid of small
// pixels, two or three down and one or two across each cell, keeping thin bright lines
// bright, and each cell's shape and two colours chosen for the best match of its pixels.
#include <vector>

#include "platform/frame_render.h"
#include "platform/terminal/terminal_capabilities.h"
#include "platform/terminal/terminal_diff.h"

namespace platform {

// Where a 4:3 picture lies on a terminal of columns x rows cells, a cell being about
// twice as tall as it is wide: as large as fits, centred. In cells.
struct picture_area {
  int left = 0, top = 0, columns = 0, rows = 0;
};
picture_area fit_picture(int columns, int rows);

// The pixels of one cell across and down for a shape.
int pixels_across(cell_shapes shapes);
int pixels_down(cell_shapes shapes);

// The glyph of a cell whose foreground covers the given pixels: bit 0 the top left, then
// left to right and down (halves: bit 0 the upper half).
char32_t shape_glyph(cell_shapes shapes, unsigned mask);

// Which source rows differ between two frames; every row when their size or palette do.
std::vector<char> changed_rows(const native_frame& before, const native_frame& after);

// One axis of a scaling: for each target pixel the source pixels it covers, and the
// weight of each in its average (summing to 1). Enlarging, a target pixel covers one
// source pixel: the nearest.
struct axis_span {
  int first = 0;
  std::vector<float> weights;
};
std::vector<axis_span> scaling_axis(int source, int target);

// Whether one of the source pixels a target pixel covers stands out brightly enough
// against their average to be kept whole: a one-pixel line shrunk away would otherwise
// fade into its surroundings. The index of that pixel, or -1.
int standing_out(const native_frame& frame, const axis_span& across, const axis_span& down,
                 rgb8 average);

// A graphics frame as cells, kept from frame to frame so that only the cell rows whose
// source rows changed are worked out again.
struct cell_picture {
  native_frame last;
  cell_grid grid;
  cell_shapes shapes = cell_shapes::quadrants;
  std::vector<axis_span> across, down;
};

// Brings the picture up to the frame on a terminal of columns x rows; black around it.
const cell_grid& update_cell_picture(cell_picture& picture, const native_frame& frame, int columns,
                                     int rows, cell_shapes shapes);

// The same for a single frame, worked out whole.
cell_grid graphics_grid(const native_frame& frame, int columns, int rows, cell_shapes shapes);

}  // namespace platform
