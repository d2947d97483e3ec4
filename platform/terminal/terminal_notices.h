#pragma once
// The presenter's own lines across the bottom rows of what the terminal shows: the pause
// line, and the text of an error report that waits for its key (drawn on a graphics
// screen, it would be a smear of cells).
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/terminal_diff.h"

namespace platform {

// Puts the lines on the grid's last rows, one a row (the last line on the last row), each
// row filled across in the notice's colours; a line wider than the grid is cut. Centred,
// each line stands in the middle of its row, else at its start. Lines are code-page-437
// bytes, as the programs print them.
void put_bottom_lines(cell_grid& grid, const std::vector<std::string>& lines, colour_depth depth,
                      bool centred);

// The last `count` lines of a program's output that are not empty (CR LF or LF ends a
// line, the last may be unended).
std::vector<std::string> last_output_lines(std::string_view output, std::size_t count);

}  // namespace platform
