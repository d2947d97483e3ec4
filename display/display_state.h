#pragma once
// The display model: one display state for the whole program, plain data. Every mode
// keeps its picture as attributes per page; what the viewer sees is the visible page
// through the palette. Presenters only read this state.
#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace display {

constexpr int mode13_width = 320;
constexpr int mode13_height = 200;
// The 64 KB window at A000:0000: 64000 pixels, then 1536 bytes that no pixel shows.
constexpr int mode13_window_size = 65536;
constexpr int mode9_width = 640;
constexpr int mode9_height = 350;
constexpr int mode9_page_count = 2;
constexpr int text_columns_max = 80;
constexpr int text_rows_max = 25;
constexpr int text_page_count = 8;

// A palette colour: three 6-bit components, 0 to 63.
struct rgb6 {
  std::uint8_t red, green, blue;
  friend bool operator==(const rgb6&, const rgb6&) = default;
};

// One character cell of the text screen: a code-page-437 byte and its attribute
// (bit 7 blink, bits 6-4 background, bits 3-0 foreground).
struct text_cell {
  std::uint8_t character;
  std::uint8_t attribute;
  friend bool operator==(const text_cell&, const text_cell&) = default;
};

struct point {
  std::int16_t x, y;
  friend bool operator==(const point&, const point&) = default;
};

struct display_state;
struct work;  // what an operation charges (display/mode_table.h)

// One constant record per screen mode (the text mode in a 40- and an 80-column form),
// chosen from a table by mode number; a mode switch points the state at its record.
// Whatever differs between the modes is read from here, never from the mode's number.
struct mode_description {
  int mode;
  int text_columns, text_rows;
  int width, height;  // 0 in the text mode
  int highest_attribute;
  int last_page;
  std::uint8_t default_text_attribute;
  int default_foreground;
  int bits_per_pixel, planes;  // of the data of a block (get and put)
  // The palette entries the mode shows: 16, or all 256 in mode 13.
  int palette_entries;
  // The mode's pixels are the 64 KB window at A000:0000, where a picture file loads.
  bool pixels_in_window;

  // What pixels cost: written or read in bulk (rows at a time) they are charged in units
  // of pixels_per_bulk_unit (eight make a byte in mode 9) to the work's bulk_unit; set
  // or read one at a time, to single_pixel. The text mode's unit is the cell.
  int pixels_per_bulk_unit;
  std::int64_t work::*bulk_unit;
  std::int64_t work::*single_pixel;
  // What setting the hardware mode clears, in pixels (cells in the text mode): every
  // page, in mode 13 the whole window.
  std::int64_t cleared_by_mode_set;

  // The mode's own routines.
  void (*set_hardware_mode)(display_state&);  // clears every page of the mode
  void (*reset_palette)(display_state&);
  bool (*check_palette_value)(std::int32_t value);
  void (*set_palette)(display_state&, int attribute, std::int32_t value);
  // The colour statement: foreground, background and border as the mode takes them;
  // refuses what the mode does not take, changing nothing.
  void (*set_colours)(display_state&, std::optional<int> foreground, std::optional<int> background,
                      std::optional<int> border);
  // The drawing colour an attribute argument gives is its low 8 bits, at most this (15 in
  // mode 9).
  int highest_drawing_colour;
  // A block pixel combined with the screen pixel under it by a put mode 0-4.
  std::uint8_t (*combine)(std::uint8_t block, std::uint8_t screen, int put_mode);
  // The attributes of one page, row by row, width per row; nullptr in the text mode.
  const std::uint8_t* (*page_pixels)(const display_state&, int page);
};

struct display_state {
  const mode_description* mode;
  int colour_switch;
  int active_page, visible_page;

  // Text cursor, 1-based; column may be columns + 1 (pending wrap).
  int cursor_row, cursor_column;
  bool cursor_visible;
  int foreground, background;
  std::uint8_t text_attribute;

  // What every attribute shows now. Modes 0 and 9 use entries 0-15, each also kept as
  // its colour number of the 64-colour set.
  std::array<rgb6, 256> palette;
  std::array<std::uint8_t, 16> colour_numbers;

  // Drawing state: the last point and the line style.
  point last_point;
  std::uint16_t line_style;

  std::array<std::uint8_t, mode13_window_size> mode13_window;
  std::array<std::array<std::uint8_t, mode9_width * mode9_height>, mode9_page_count> mode9_pages;
  // Cell (row r, column c), both 1-based, is cells[(r - 1) * columns + (c - 1)].
  std::array<std::array<text_cell, text_columns_max * text_rows_max>, text_page_count> text_pages;

  // Counts every change of what is visible: mode, visible page, palette, the pixels or
  // cells of the visible page. A capture compares it to see whether anything changed.
  std::uint64_t visible_changes;
};

static_assert(sizeof(text_cell) == 2);
static_assert(sizeof(rgb6) == 3);
static_assert(sizeof(display_state::mode13_window) == 65536);
static_assert(sizeof(display_state::mode9_pages[0]) == 640 * 350);
static_assert(sizeof(display_state::text_pages[0]) == 80 * 25 * 2);

// The attributes the visible page of a graphics mode shows, width * height of them, row
// by row.
inline std::span<const std::uint8_t> visible_pixels(const display_state& s) {
  return {s.mode->page_pixels(s, s.visible_page),
          static_cast<std::size_t>(s.mode->width) * s.mode->height};
}

// The one display state of the program. Presenters use view(): read only.
extern display_state the_state;
inline display_state& state() { return the_state; }
inline const display_state& view() { return state(); }

}  // namespace display
