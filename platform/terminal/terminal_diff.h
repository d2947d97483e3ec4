#pragma once
// The picture as terminal cells, and the escape output that turns what the terminal
// shows into the next picture, sending only the cells that changed.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "display/display_state.h"
#include "machine/clock.h"
#include "platform/frame_render.h"

namespace platform {

// The character of a graphics cell: the upper half in the foreground colour, the lower
// half in the background colour, two pixel rows per cell.
constexpr char32_t upper_half_block = U'\u2580';

struct terminal_cell {
  char32_t glyph = U' ';
  rgb8 foreground{0, 0, 0}, background{0, 0, 0};
};

// A blank shows only its background, so two blanks of one background look the same.
bool looks_same(const terminal_cell& a, const terminal_cell& b);

struct cell_position {
  int row = 0, column = 0;  // 0-based
  friend bool operator==(const cell_position&, const cell_position&) = default;
};

struct cell_grid {
  int columns = 0, rows = 0;
  std::vector<terminal_cell> cells;     // row by row
  std::optional<cell_position> cursor;  // where the text cursor shows, when it does
};

cell_grid blank_grid(int columns, int rows);

// Where a 4:3 picture lies on a terminal of columns x rows cells, in pixel columns and
// pixel rows (two per cell): as large as fits, centred. Height is even.
struct picture_area {
  int left = 0, top = 0, width = 0, height = 0;
};
picture_area fit_picture(int columns, int rows);

// A graphics frame in half blocks: the native frame scaled into the picture area by
// averaging the pixels each pixel of the area covers; black around it.
cell_grid graphics_grid(const native_frame& frame, int columns, int rows);

// A text screen as text: each cell's character and its attribute's colours, the blink
// attribute hiding the character in the blink's off phase. A 40-column screen takes two
// terminal columns per cell when the terminal is wide enough. Centred; what does not fit
// is cut off at the right and the bottom.
cell_grid text_grid(const display::display_state& state, bool blink_on, int columns, int rows);

// Whether the blinking characters show at this time: the VGA turns them on and off every
// 16 refreshes.
bool blink_phase_on(machine::dots time);

// The bytes that turn `shown` into `next` on the terminal. When the sizes differ (or
// nothing is shown yet) the screen is cleared and drawn whole. Empty when nothing changed.
std::string frame_changes(const cell_grid& shown, const cell_grid& next);

// The rows of a text screen as lines for the normal terminal after the program: colours
// kept, blank cells on black at the end of a row left out, blank rows at the bottom left
// out. Each line ends with a colour reset and CR LF.
std::string text_screen_lines(const display::display_state& state);

// UTF-8 of one code point.
void append_utf8(std::string& out, char32_t point);

}  // namespace platform
