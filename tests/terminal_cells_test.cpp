#include "platform/terminal/terminal_cells.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace {

using platform::cell_shapes;
using platform::native_frame;
using platform::rgb8;
using platform::terminal_cell;

constexpr rgb8 red{170, 0, 0}, blue{0, 0, 170}, white{255, 255, 255}, black{0, 0, 0};

// Which small pixels of a cell each glyph covers, written out from the characters'
// pictures: 2 x 2 for the quadrants, 2 x 3 for the sextants, rows from the top.
std::vector<bool> covered(char32_t glyph, cell_shapes shapes) {
  const int across = 2, down = shapes == cell_shapes::sextants ? 3 : 2;
  std::vector<bool> on(across * down, false);
  auto set_rows = [&](std::initializer_list<int> rows, std::initializer_list<int> columns) {
    for (int r : rows)
      for (int c : columns) on[r * across + c] = true;
  };
  const std::map<char32_t, std::vector<int>> quadrants = {
      {U'\u2598', {0}},       {U'\u259D', {1}},       {U'\u2580', {0, 1}},      {U'\u2596', {2}},
      {U'\u258C', {0, 2}},    {U'\u259E', {1, 2}},    {U'\u259B', {0, 1, 2}},   {U'\u2597', {3}},
      {U'\u259A', {0, 3}},    {U'\u2590', {1, 3}},    {U'\u259C', {0, 1, 3}},   {U'\u2584', {2, 3}},
      {U'\u2599', {0, 2, 3}}, {U'\u259F', {1, 2, 3}}, {U'\u2588', {0, 1, 2, 3}}};
  if (glyph == U' ') return on;
  if (shapes == cell_shapes::sextants) {
    if (glyph == U'\u2588') set_rows({0, 1, 2}, {0, 1});
    if (glyph == U'\u258C') set_rows({0, 1, 2}, {0});
    if (glyph == U'\u2590') set_rows({0, 1, 2}, {1});
    if (glyph >= 0x1FB00 && glyph <= 0x1FB3B) {
      // The block sextants in order of the numbers of their pixels (1 2 / 3 4 / 5 6),
      // leaving out the left and right halves.
      int n = 0;
      for (unsigned pattern = 1; pattern < 63; ++pattern) {
        if (pattern == 21 || pattern == 42) continue;
        if (0x1FB00 + n == static_cast<int>(glyph)) {
          for (int i = 0; i < 6; ++i) on[i] = pattern >> i & 1;
          break;
        }
        ++n;
      }
    }
    return on;
  }
  for (int i : quadrants.at(glyph)) on[i] = true;
  return on;
}

native_frame frame_of(int width, int height, std::vector<rgb8> palette) {
  native_frame frame;
  frame.width = width;
  frame.height = height;
  frame.palette = std::move(palette);
  frame.indices.assign(static_cast<std::size_t>(width) * height, 0);
  return frame;
}

TEST(TerminalCells, PictureKeepsFourToThreeCentred) {
  struct fit_case {
    int columns, rows;
    platform::picture_area area;
  };
  const fit_case cases[] = {
      {100, 30, {10, 0, 80, 30}},                            // wide: full height, centred across
      {80, 24, {8, 0, 64, 24}},   {80, 40, {0, 5, 80, 30}},  // tall: full width, centred down
      {8, 3, {0, 0, 8, 3}},       {1, 1, {0, 0, 1, 1}},
  };
  for (const fit_case& c : cases) {
    const platform::picture_area a = platform::fit_picture(c.columns, c.rows);
    EXPECT_EQ(a.left, c.area.left) << c.columns << "x" << c.rows;
    EXPECT_EQ(a.top, c.area.top) << c.columns << "x" << c.rows;
    EXPECT_EQ(a.columns, c.area.columns) << c.columns << "x" << c.rows;
    EXPECT_EQ(a.rows, c.area.rows) << c.columns << "x" << c.rows;
  }
}

// Where each cell covers exactly its own small pixels and they have at most two colours,
// the cells show every pixel in its own colour.
TEST(TerminalCells, TwoColouredCellsShowEveryPixelExactly) {
  for (cell_shapes shapes : {cell_shapes::quadrants, cell_shapes::sextants}) {
    const int down = shapes == cell_shapes::sextants ? 3 : 2;
    // 8 x 3 cells hold a 4:3 picture exactly: 16 x (3 * down) small pixels.
    native_frame frame = frame_of(16, 3 * down, {red, blue, white, black});
    std::mt19937 random(11);
    for (int cell = 0; cell < 24; ++cell) {
      const int left = cell % 8 * 2, top = cell / 8 * down;
      const std::uint8_t a = random() % 4, b = random() % 4;
      for (int y = 0; y < down; ++y)
        for (int x = 0; x < 2; ++x) frame.indices[(top + y) * 16 + left + x] = random() % 2 ? a : b;
    }
    const platform::cell_grid grid = platform::graphics_grid(frame, 8, 3, shapes);
    for (int cell = 0; cell < 24; ++cell) {
      const terminal_cell& shown = grid.cells[cell];
      const std::vector<bool> on = covered(shown.glyph, shapes);
      const int left = cell % 8 * 2, top = cell / 8 * down;
      for (int y = 0; y < down; ++y)
        for (int x = 0; x < 2; ++x)
          EXPECT_EQ(on[y * 2 + x] ? shown.foreground : shown.background,
                    frame.palette[frame.indices[(top + y) * 16 + left + x]])
              << "cell " << cell << " pixel " << x << "," << y;
    }
  }
}

// The rotating outline's one-pixel lines in a 640x350 frame at 80x24 cells: every cell a
// line crosses shows the line's own colour, not a grey of it averaged with the black.
TEST(TerminalCells, OnePixelLinesStayBrightWhenShrunk) {
  native_frame frame = frame_of(640, 350, {black, white});
  for (int x = 100; x < 540; ++x) frame.indices[180 * 640 + x] = 1;           // across
  for (int y = 50; y < 300; ++y) frame.indices[y * 640 + 320] = 1;            // down
  for (int t = 0; t < 200; ++t) frame.indices[(60 + t) * 640 + 400 + t] = 1;  // slanted
  for (cell_shapes shapes : {cell_shapes::halves, cell_shapes::quadrants, cell_shapes::sextants}) {
    const platform::cell_grid grid = platform::graphics_grid(frame, 80, 24, shapes);
    const platform::picture_area area = platform::fit_picture(80, 24);
    int crossed = 0;
    for (int r = 0; r < area.rows; ++r)
      for (int c = 0; c < area.columns; ++c) {
        // The frame pixels under this cell.
        const int x0 = c * 640 / area.columns, x1 = (c + 1) * 640 / area.columns;
        const int y0 = r * 350 / area.rows, y1 = (r + 1) * 350 / area.rows;
        bool line = false;
        for (int y = y0 + 1; y < y1 - 1; ++y)
          for (int x = x0 + 1; x < x1 - 1; ++x) line = line || frame.indices[y * 640 + x] == 1;
        if (!line) continue;
        ++crossed;
        const terminal_cell& cell = grid.cells[(area.top + r) * 80 + area.left + c];
        const bool white_shown =
            cell.background == white || (cell.glyph != U' ' && cell.foreground == white);
        EXPECT_TRUE(white_shown) << "cell " << c << "," << r;
      }
    EXPECT_GT(crossed, 40);
  }
}

TEST(TerminalCells, OnlyChangedRowsAreWorkedOutAgainAndTheResultIsTheSame) {
  native_frame frame = frame_of(320, 200, {black, red, blue, white});
  std::mt19937 random(5);
  for (std::uint8_t& index : frame.indices) index = random() % 4;
  platform::cell_picture picture;
  platform::update_cell_picture(picture, frame, 100, 30, cell_shapes::quadrants);
  // A band at the bottom changes, as a scroller's does.
  for (int y = 187; y < 200; ++y)
    for (int x = 0; x < 320; ++x) frame.indices[y * 320 + x] = random() % 4;
  const platform::cell_grid& updated =
      platform::update_cell_picture(picture, frame, 100, 30, cell_shapes::quadrants);
  const platform::cell_grid fresh = platform::graphics_grid(frame, 100, 30, cell_shapes::quadrants);
  ASSERT_EQ(updated.cells.size(), fresh.cells.size());
  for (std::size_t i = 0; i < fresh.cells.size(); ++i) {
    EXPECT_EQ(updated.cells[i].glyph, fresh.cells[i].glyph) << i;
    EXPECT_EQ(updated.cells[i].foreground, fresh.cells[i].foreground) << i;
    EXPECT_EQ(updated.cells[i].background, fresh.cells[i].background) << i;
  }
}

}  // namespace
