#pragma once
// The table of screen modes and the helpers the display operations share: the mode
// descriptions, the pixel arrays of the pages, the work an operation charges.
#include <cstdint>

#include "display/display_state.h"

namespace display {

extern const mode_description text_mode_40;
extern const mode_description text_mode_80;
extern const mode_description graphics_mode_9;
extern const mode_description graphics_mode_13;

// The description of a mode number from the table (the text mode in its 40- or
// 80-column form), or nullptr for a number that has no mode.
const mode_description* find_mode(int mode, int text_columns);

inline bool is_graphics(const mode_description& m) { return m.width > 0; }

// The attributes of one page of the current graphics mode, row by row, width per row.
std::uint8_t* page_pixels(display_state& s, int page);
const std::uint8_t* page_pixels(const display_state& s, int page);
// The cells of one text page.
text_cell* page_cells(display_state& s, int page);

// The centre of the screen, where a mode switch and a clear put the last point.
inline point screen_centre(const mode_description& m) {
  return {static_cast<std::int16_t>(m.width / 2), static_cast<std::int16_t>(m.height / 2)};
}

constexpr std::uint16_t solid_line = 0xFFFF;

// The work an operation did, in the units the virtual clock charges.
struct work {
  std::int64_t mode13_pixels = 0;
  std::int64_t mode9_bytes = 0;
  std::int64_t mode9_pixels = 0;
  std::int64_t text_cells = 0;
  work& operator+=(const work& other);
};
// Pixels written or read in bulk (rows at a time): in mode 9 eight pixels are one byte.
work bulk_pixels(const mode_description& m, std::int64_t pixels);
// Pixels set or read one at a time (single pixels, lines).
work single_pixels(const mode_description& m, std::int64_t pixels);

// Every display operation starts with this: the program has used the screen, so the
// start-up screen is put back when it ends.
void note_screen_used();
// Counts a change of what is visible when the active page is the one on view.
void note_visible_drawing(display_state& s);
// Charges a finished operation: the call plus its work.
void charge(const work& done = {});
// Refuses an operation: charges the call and raises the error (it does not return).
[[noreturn]] void refuse(int error_number);

}  // namespace display
