// The presenter's own lines on the bottom rows: the pause line, a waiting report's words.
#include "platform/terminal/terminal_notices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Reads one row of the row-major cells as text. The cast to char keeps only the low byte of a
// glyph, so this suits ASCII rows only.
std::string row_text(const platform::cell_grid& grid, int row) {
  std::string text;
  for (int c = 0; c < grid.columns; ++c)
    text += static_cast<char>(grid.cells[static_cast<std::size_t>(row) * grid.columns + c].glyph);
  return text;
}

// With a limit of 2, blank lines don't count and the order of the output is kept: "one", "two",
// "three" gives "two", "three". Output of line ends alone, or none, gives an empty list.
TEST(TerminalNotices, TheLastLinesOfTheOutputThatAreNotEmpty) {
  const struct {
    const char* output;
    std::vector<std::string> lines;
  } cases[] = {
      {"\r\nFile not found in module KORVAN5  at address 1F4A:0070\r\n\r\nHit any key to return "
       "to system",
       {"File not found in module KORVAN5  at address 1F4A:0070",
        "Hit any key to return to system"}},
      {"one\ntwo\nthree\n", {"two", "three"}},
      {"\r\n\r\n", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    EXPECT_EQ(platform::last_output_lines(c.output, 2), c.lines);
  }
}

TEST(TerminalNotices, LinesFillTheBottomRowsOverWhatIsShown) {
  platform::cell_grid grid = platform::blank_grid(12, 4);
  // Filling with x tells an untouched row from one overwritten with blanks. Two lines on four rows
  // start at row 2, so row 1 must keep its x's.
  for (auto& cell : grid.cells) cell.glyph = U'x';
  platform::put_bottom_lines(grid, {"report", "a line too long to fit"},
                             platform::colour_depth::direct, false);
  EXPECT_EQ(row_text(grid, 1), "xxxxxxxxxxxx");
  EXPECT_EQ(row_text(grid, 2), "report      ");
  EXPECT_EQ(row_text(grid, 3), "a line too l");
  // With the last argument true the text is centred: 6 characters in 12 columns leave 3 blanks on
  // each side, which also replace the longer line there before.
  platform::put_bottom_lines(grid, {"Paused"}, platform::colour_depth::direct, true);
  EXPECT_EQ(row_text(grid, 3), "   Paused   ");
  // More lines than rows: the last ones.
  platform::cell_grid small = platform::blank_grid(4, 1);
  platform::put_bottom_lines(small, {"first", "last"}, platform::colour_depth::direct, false);
  EXPECT_EQ(row_text(small, 0), "last");
}

}  // namespace
