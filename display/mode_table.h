#pragma once
// The table of screen modes and the helpers the display operations share: the mode
// descriptions, the pixel arrays of the pages, the work an operation charges.
#include <cstdint>

#include "display/display_state.h"
#include "machine/costs.h"
#include "services/errors.h"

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
// Inline with the other helpers below: the drawing operations call them on every pixel
// and every one-column block, where a call costs more than the work. A mode whose pixels
// are the window has it as its one page, taken without the record's routine: in
// WebAssembly an indirect call counts as one that may reach a refresh, and costs a check
// of the unwinding state after it, on every pixel.
inline const std::uint8_t* page_pixels(const display_state& s, int page) {
  if (s.mode->pixels_in_window) return s.mode13_window.data();
  return s.mode->page_pixels(s, page);
}
// The state is the caller's to change: the const of the record's routine goes.
inline std::uint8_t* page_pixels(display_state& s, int page) {
  return const_cast<std::uint8_t*>(page_pixels(static_cast<const display_state&>(s), page));
}
// The colour an attribute argument draws in the mode.
inline std::uint8_t drawing_attribute(const mode_description& m, int value) {
  const int low = value & 0xFF;
  return static_cast<std::uint8_t>(low < m.highest_drawing_colour ? low : m.highest_drawing_colour);
}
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
  work& operator+=(const work& other) {
    mode13_pixels += other.mode13_pixels;
    mode9_bytes += other.mode9_bytes;
    mode9_pixels += other.mode9_pixels;
    text_cells += other.text_cells;
    return *this;
  }
};
// Pixels written or read in bulk (rows at a time): in mode 9 eight pixels are one byte.
inline work bulk_pixels(const mode_description& m, std::int64_t pixels) {
  work w;
  w.*m.bulk_unit = (pixels + m.pixels_per_bulk_unit - 1) / m.pixels_per_bulk_unit;
  return w;
}
// Pixels set or read one at a time (single pixels, lines).
inline work single_pixels(const mode_description& m, std::int64_t pixels) {
  work w;
  w.*m.single_pixel = pixels;
  return w;
}

// Every display operation starts with this: the program has used the screen, so the
// start-up screen is put back when it ends.
extern bool screen_used;
inline void note_screen_used() { screen_used = true; }
// Counts a change of what is visible when the active page is the one on view.
inline void note_visible_drawing(display_state& s) {
  if (s.active_page == s.visible_page) ++s.visible_changes;
}
// Charges a finished operation: the call plus its work.
inline void charge(const work& done = {}) {
  namespace cost = machine::cost;
  machine::advance(cost::service_call + done.mode13_pixels * cost::mode13_pixel +
                   done.mode9_bytes * cost::mode9_byte + done.mode9_pixels * cost::mode9_pixel +
                   done.text_cells * cost::text_cell);
}
// Refuses an operation: charges the call and raises the error (it does not return).
[[noreturn]] void refuse(services::error_number error);

}  // namespace display
