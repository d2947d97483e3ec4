#pragma once
// The screen as terminal cells, and the escape output that turns what the terminal
// shows into the next screen, sending only the cells that changed, in the colours the
// terminal has.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "display/display_state.h"
#include "machine/clock.h"
#include "platform/frame_render.h"
#include "platform/frame_view.h"
#include "platform/terminal/terminal_capabilities.h"

namespace platform {

// The character of a graphics cell of two pixels down: the upper half in the foreground
// colour, the lower half in the background colour.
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

// The colour numbers of the 256- and 16-colour palettes: the nearest entry to a colour
// (in 256 colours from the cube and the grey ramp only, whose colours are the same in
// every terminal), and an entry's colour.
int palette_index(rgb8 colour, colour_depth depth);
rgb8 palette_colour(int index, colour_depth depth);
// What a colour looks like in the depth: itself in 24-bit colour, else its nearest entry.
rgb8 shown_colour(rgb8 colour, colour_depth depth);
// Every cell's colours as the depth shows them, so that cells alike on the terminal
// compare alike.
void limit_colours(cell_grid& grid, colour_depth depth);

// A text screen as text: each cell's character and its attribute's colours, the blink
// attribute hiding the character in the blink's off phase. A 40-column screen takes two
// terminal columns per cell when the terminal is wide enough. Centred; what does not fit
// is cut off at the right and the bottom.
cell_grid text_grid(const display::display_state& state, bool blink_on, int columns, int rows);

// The bytes that turn `shown` into `next` on the terminal, colours in the depth given.
// When the sizes differ (or nothing is shown yet) the screen is cleared and drawn whole.
// Empty when nothing changed.
std::string frame_changes(const cell_grid& shown, const cell_grid& next,
                          colour_depth depth = colour_depth::direct);

// The rows of a text screen as lines for the normal terminal after the program: colours
// kept, blank cells on black at the end of a row left out, blank rows at the bottom left
// out. Each line ends with a colour reset and CR LF.
std::string text_screen_lines(const display::display_state& state,
                              colour_depth depth = colour_depth::direct);

}  // namespace platform
