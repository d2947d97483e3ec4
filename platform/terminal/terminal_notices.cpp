/*
 * Lays text lines over the bottom of a cell grid and picks such lines out of a program's raw
 * output, so that the end of the output can be shown over any screen.
 */
#include "platform/terminal/terminal_notices.h"

#include <algorithm>
#include <cstdint>

#include "platform/font.h"

namespace platform {

void put_bottom_lines(cell_grid& grid, const std::vector<std::string>& lines, colour_depth depth,
                      bool centred) {
  const rgb8 ink = shown_colour({0, 0, 0}, depth), paper = shown_colour({170, 170, 170}, depth);
  const int count = std::min(static_cast<int>(lines.size()), grid.rows);
  for (int i = 0; i < count; ++i) {
    // With more lines than rows the first ones are dropped: of 3 lines on a 2-row grid, the second
    // and third land on rows 0 and 1.
    const std::string& line = lines[lines.size() - count + i];
    const int row = grid.rows - count + i;
    const int length = std::min(static_cast<int>(line.size()), grid.columns);
    const int start = centred ? (grid.columns - length) / 2 : 0;
    for (int c = 0; c < grid.columns; ++c) {
      const int at = c - start;
      const char32_t glyph =
          at >= 0 && at < length ? unicode_of(static_cast<std::uint8_t>(line[at])) : U' ';
      grid.cells[static_cast<std::size_t>(row) * grid.columns + c] = {glyph, ink, paper};
    }
  }
}

std::vector<std::string> last_output_lines(std::string_view output, std::size_t count) {
  std::vector<std::string> lines;
  std::string line;
  auto end_line = [&] {
    if (!line.empty()) lines.push_back(line);
    line.clear();
  };
  for (const char c : output) {
    if (c == '\n') {
      end_line();
    } else if (c != '\r') {
      line += c;
    }
  }
  // Output that stops without a line feed still yields its last line.
  end_line();
  if (lines.size() > count) lines.erase(lines.begin(), lines.end() - count);
  return lines;
}

}  // namespace platform
