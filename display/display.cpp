// The display state and the operations that change it as a whole: start-up and the
// screen restore at the end, mode and page switches, clearing, text width, colours,
// palette entries and text output.
#include "display/display.h"

#include <algorithm>
#include <cstring>

#include "display/mode_table.h"
#include "machine/costs.h"
#include "services/errors.h"

namespace display {
namespace {

screen_record start_record{};
glyph_source glyphs = nullptr;

constexpr int glyph_width = 8;

void take_default_colours(display_state& s) {
  s.foreground = s.mode->default_foreground;
  s.background = 0;
  s.text_attribute = s.mode->default_text_attribute;
}

// What setting the hardware mode clears: every page of the mode.
work hardware_clear_work(const mode_description& m) {
  return bulk_pixels(m, m.cleared_by_mode_set);
}

// The re-initialisation of a real mode change: the hardware mode (which clears), the
// default palette, the cursor home and the drawing state reset.
void enter_mode(display_state& s, const mode_description& m, work& done) {
  s.mode = &m;
  m.set_hardware_mode(s);
  done += hardware_clear_work(m);
  m.reset_palette(s);
  s.cursor_row = 1;
  s.cursor_column = 1;
  s.last_point = screen_centre(m);
  s.line_style = solid_line;
}

// ---- The character grid of text output ---------------------------------------------

// Text output draws in the graphics modes only with a font; without one the cursor moves
// and nothing on the page changes.
bool draws_text(const display_state& s) { return !is_graphics(*s.mode) || glyphs != nullptr; }

int cell_height(const mode_description& m) { return m.height / m.text_rows; }

void put_character(display_state& s, int row, int column, std::uint8_t code, work& done) {
  const mode_description& m = *s.mode;
  if (!is_graphics(m)) {
    page_cells(s, s.active_page)[(row - 1) * m.text_columns + (column - 1)] = {code,
                                                                               s.text_attribute};
    ++done.text_cells;
    return;
  }
  if (!glyphs) return;
  const int height = cell_height(m);
  const std::uint8_t* rows = glyphs(code, height);
  if (!rows) return;
  const std::uint8_t colour = drawing_attribute(m, s.foreground);
  std::uint8_t* top =
      page_pixels(s, s.active_page) + (row - 1) * height * m.width + (column - 1) * glyph_width;
  for (int r = 0; r < height; ++r) {
    for (int b = 0; b < glyph_width; ++b)
      top[r * m.width + b] = (rows[r] & (0x80 >> b)) ? colour : 0;
  }
  done += bulk_pixels(m, glyph_width * height);
}

// Moves character rows first_row + 1 .. last_row up by one and blanks last_row.
void scroll_up(display_state& s, int first_row, int last_row, work& done) {
  const mode_description& m = *s.mode;
  if (!is_graphics(m)) {
    text_cell* cells = page_cells(s, s.active_page);
    const int columns = m.text_columns;
    text_cell* first = cells + (first_row - 1) * columns;
    std::memmove(first, first + columns, sizeof(text_cell) * (last_row - first_row) * columns);
    std::fill_n(cells + (last_row - 1) * columns, columns, text_cell{' ', s.text_attribute});
    done.text_cells += static_cast<std::int64_t>(last_row - first_row + 1) * columns;
    return;
  }
  if (!glyphs) return;
  const int row_bytes = cell_height(m) * m.width;
  std::uint8_t* first = page_pixels(s, s.active_page) + (first_row - 1) * row_bytes;
  std::memmove(first, first + row_bytes,
               static_cast<std::size_t>(last_row - first_row) * row_bytes);
  std::memset(first + (last_row - first_row) * row_bytes, 0, row_bytes);
  done += bulk_pixels(m, static_cast<std::int64_t>(last_row - first_row + 1) * row_bytes);
}

// end_program's screen restore: the start-up mode again when the geometry differs
// (which clears), in every case its default palette and the recorded pages.
void restore_start_up_screen() {
  if (!screen_used) return;
  display_state& s = the_state;
  const screen_record& r = start_record;
  work done;
  if (s.mode->mode != r.mode || s.colour_switch != r.colour_switch ||
      s.mode->text_columns != r.columns || s.mode->text_rows != r.rows) {
    enter_mode(s, *find_mode(r.mode, r.columns), done);
    take_default_colours(s);
    s.colour_switch = r.colour_switch;
  }
  s.mode->reset_palette(s);
  s.active_page = r.active_page;
  s.visible_page = r.visible_page;
  s.cursor_visible = true;
  ++s.visible_changes;
  charge(done);
}

}  // namespace

display_state the_state{};
bool screen_used = false;

// ---- Charging ---------------------------------------------------------------------

void refuse(services::error_number error) {
  charge();
  services::raise_error(error);
}

// ---- Start-up ---------------------------------------------------------------------

void start_up() {
  display_state& s = the_state;
  s.mode = &text_mode_80;
  s.colour_switch = 0;
  s.active_page = 0;
  s.visible_page = 0;
  s.cursor_row = 1;
  s.cursor_column = 1;
  s.cursor_visible = true;
  for (auto& page : s.text_pages) page.fill(text_cell{' ', 7});
  for (auto& page : s.mode9_pages) page.fill(0);
  s.mode13_window.fill(0);
  s.mode->reset_palette(s);
  take_default_colours(s);
  s.last_point = screen_centre(*s.mode);
  s.line_style = solid_line;
  s.visible_changes = 0;

  screen_used = false;
  start_record = {s.mode->mode,      s.colour_switch, s.mode->text_columns,
                  s.mode->text_rows, s.active_page,   s.visible_page};
  services::register_termination_hook(restore_start_up_screen);
  services::set_screen_text_sink(write_teletype);
}

screen_record start_up_screen() { return start_record; }

// ---- Modes and pages --------------------------------------------------------------

void set_screen_mode(std::optional<int> mode, std::optional<int> colour_switch,
                     std::optional<int> active_page, std::optional<int> visible_page) {
  note_screen_used();
  display_state& s = the_state;
  for (const std::optional<int>& given : {mode, colour_switch, active_page, visible_page})
    if (given && (*given < 0 || *given > 255))
      refuse(services::error_number::illegal_function_call);

  const int new_mode = mode.value_or(s.mode->mode);
  const int new_switch = colour_switch.value_or(s.colour_switch);
  int active = s.active_page;
  int visible = s.visible_page;
  if (active_page) active = visible = *active_page;
  if (visible_page) visible = *visible_page;
  const bool mode_changes = new_mode != s.mode->mode;
  if (active == s.active_page && visible == s.visible_page) {
    if (!mode_changes && new_switch == s.colour_switch) {
      charge();
      return;
    }
    if (mode_changes && !active_page && !visible_page) active = visible = 0;
  }

  // The text mode keeps the 40 columns of the mode it leaves (mode 13 or 40-column text).
  const mode_description* m = find_mode(new_mode, s.mode->text_columns);
  if (!m || active > m->last_page || visible > m->last_page)
    refuse(services::error_number::illegal_function_call);

  work done;
  const bool shown_page_changes = visible != s.visible_page;
  if (mode_changes)
    enter_mode(s, *m, done);
  else
    s.mode = m;
  s.colour_switch = new_switch;
  take_default_colours(s);
  s.active_page = active;
  s.visible_page = visible;
  if (mode_changes || shown_page_changes) ++s.visible_changes;
  charge(done);
}

void clear_screen() {
  note_screen_used();
  display_state& s = the_state;
  const mode_description& m = *s.mode;
  work done;
  if (!is_graphics(m)) {
    const int cells = (m.text_rows - 1) * m.text_columns;
    std::fill_n(page_cells(s, s.active_page), cells, text_cell{' ', s.text_attribute});
    done.text_cells = cells;
  } else {
    std::memset(page_pixels(s, s.active_page), 0, static_cast<std::size_t>(m.width) * m.height);
    done = bulk_pixels(m, static_cast<std::int64_t>(m.width) * m.height);
    s.last_point = screen_centre(m);
    s.line_style = solid_line;
  }
  s.cursor_row = 1;
  s.cursor_column = 1;
  note_visible_drawing(s);
  charge(done);
}

void set_text_width(std::optional<int> columns, std::optional<int> rows) {
  note_screen_used();
  display_state& s = the_state;
  const mode_description& m = *s.mode;
  if (is_graphics(m)) {
    // A graphics mode has the one text grid of its pixels: only that grid is accepted.
    if ((columns && *columns != m.text_columns) || (rows && *rows != m.text_rows))
      refuse(services::error_number::illegal_function_call);
    charge();
    return;
  }
  const int new_columns = columns.value_or(m.text_columns);
  const int new_rows = rows.value_or(m.text_rows);
  // The text screen has 25 rows only.
  if ((new_columns != 40 && new_columns != 80) || new_rows != text_rows_max)
    refuse(services::error_number::illegal_function_call);
  if (new_columns == m.text_columns && new_rows == m.text_rows) {
    charge();
    return;
  }
  work done;
  enter_mode(s, *find_mode(0, new_columns), done);
  take_default_colours(s);
  s.active_page = 0;
  s.visible_page = 0;
  ++s.visible_changes;
  charge(done);
}

// ---- Colours and palette ----------------------------------------------------------

void set_colors(std::optional<int> foreground, std::optional<int> background,
                std::optional<int> border) {
  note_screen_used();
  display_state& s = the_state;
  const mode_description& m = *s.mode;
  m.set_colours(s, foreground, background, border);
  charge();
}

void set_palette_entry(std::int16_t attribute, std::int32_t value) {
  note_screen_used();
  display_state& s = the_state;
  const mode_description& m = *s.mode;
  if (value == -1) {
    charge();
    return;
  }
  const int highest_entry = is_graphics(m) ? m.highest_attribute : 15;
  if (attribute < 0 || attribute > highest_entry || !m.check_palette_value(value))
    refuse(services::error_number::illegal_function_call);
  m.set_palette(s, attribute, value);
  ++s.visible_changes;
  charge();
}

rgb6 colour_of_number(int n) {
  // Bits 0-2 add two thirds of blue, green, red; bits 3-5 one third.
  auto component = [n](int two_thirds_bit, int one_third_bit) {
    return static_cast<std::uint8_t>(((n >> two_thirds_bit) & 1) * 42 +
                                     ((n >> one_third_bit) & 1) * 21);
  };
  return {component(2, 5), component(1, 4), component(0, 3)};
}

const std::array<rgb6, 256>& default_mode13_palette() {
  static const std::array<rgb6, 256> palette = [] {
    std::array<rgb6, 256> p{};
    for (int k = 0; k < 16; ++k) p[k] = colour_of_number(k < 8 ? (k == 6 ? 20 : k) : 48 + k);
    constexpr std::uint8_t greys[16] = {0,  5,  8,  11, 14, 17, 20, 24,
                                        28, 32, 36, 40, 45, 50, 56, 63};
    for (int k = 0; k < 16; ++k) p[16 + k] = {greys[k], greys[k], greys[k]};
    // Nine rings of 24 hues: three brightnesses (top level) by three saturations (floor).
    struct ring {
      std::uint8_t floor, s1, s2, s3, top;
    };
    constexpr ring rings[9] = {{0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
                               {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
                               {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
    for (int k = 0; k < 9; ++k) {
      const ring& r = rings[k];
      const std::uint8_t s0 = r.floor, s1 = r.s1, s2 = r.s2, s3 = r.s3, t = r.top;
      const rgb6 hues[24] = {{s0, s0, t}, {s1, s0, t}, {s2, s0, t}, {s3, s0, t}, {t, s0, t},
                             {t, s0, s3}, {t, s0, s2}, {t, s0, s1}, {t, s0, s0}, {t, s1, s0},
                             {t, s2, s0}, {t, s3, s0}, {t, t, s0},  {s3, t, s0}, {s2, t, s0},
                             {s1, t, s0}, {s0, t, s0}, {s0, t, s1}, {s0, t, s2}, {s0, t, s3},
                             {s0, t, t},  {s0, s3, t}, {s0, s2, t}, {s0, s1, t}};
      std::copy(std::begin(hues), std::end(hues), p.begin() + 32 + 24 * k);
    }
    // Entries 248-255 stay black.
    return p;
  }();
  return palette;
}

// ---- Text output ------------------------------------------------------------------

void print_line(std::string_view text) {
  note_screen_used();
  display_state& s = the_state;
  const int columns = s.mode->text_columns;
  const int bottom = s.mode->text_rows - 1;  // the last row of the text window
  work done;
  auto line_end = [&] {
    if (s.cursor_row >= bottom) {
      if (draws_text(s)) scroll_up(s, 1, bottom, done);
      s.cursor_row = bottom;
    } else {
      ++s.cursor_row;
    }
    s.cursor_column = 1;
  };
  // A cursor below the window (the teletype of an error report can leave it on the last
  // row) first comes back onto the window's bottom row, as a line end from there would
  // bring it, so the row outside the window is never written.
  if (s.cursor_row > bottom) {
    s.cursor_row = bottom;
    line_end();
  }
  if (s.cursor_column != 1 && static_cast<int>(text.size()) > columns - s.cursor_column + 1)
    line_end();
  for (const char c : text) {
    if (s.cursor_column > columns) line_end();  // the pending wrap
    put_character(s, s.cursor_row, s.cursor_column, static_cast<std::uint8_t>(c), done);
    ++s.cursor_column;
  }
  line_end();
  if (draws_text(s)) note_visible_drawing(s);
  charge(done);
}

void write_teletype(std::string_view text) {
  display_state& s = the_state;
  const int columns = s.mode->text_columns;
  const int rows = s.mode->text_rows;
  work done;
  // Kept: the PC's teletype scrolls the whole screen, row 25 included, when it leaves the
  // last row, where print_line keeps off row 25.
  auto next_row = [&] {
    if (s.cursor_row >= rows) {
      if (draws_text(s)) scroll_up(s, 1, rows, done);
      s.cursor_row = rows;
    } else {
      ++s.cursor_row;
    }
  };
  for (const char c : text) {
    if (c == '\r') {
      s.cursor_column = 1;
    } else if (c == '\n') {
      next_row();
    } else {
      if (s.cursor_column > columns) {  // left pending by print_line
        s.cursor_column = 1;
        next_row();
      }
      put_character(s, s.cursor_row, s.cursor_column, static_cast<std::uint8_t>(c), done);
      if (++s.cursor_column > columns) {
        s.cursor_column = 1;
        next_row();
      }
    }
  }
  if (draws_text(s) && !text.empty()) note_visible_drawing(s);
  charge(done);
}

void set_glyph_source(glyph_source source) { glyphs = source; }

}  // namespace display
