// The three screen modes: one constant description per mode with its geometry and its
// own routines, and the table that a mode switch chooses them from.
#include <algorithm>
#include <array>
#include <cstring>

#include "display/display.h"
#include "display/mode_table.h"

namespace display {
namespace {

// Colour numbers of the 16 standard colours in the 64-colour set of modes 0 and 9.
constexpr std::array<std::uint8_t, 16> standard_colour_numbers = {0,  1,  2,  3,  4,  5,  20, 7,
                                                                  56, 57, 58, 59, 60, 61, 62, 63};

constexpr text_cell blank_cell{' ', 7};

// ---- Shared by modes 0 and 9: the 16-entry palette of colour numbers ----------------

void reset_sixteen_colours(display_state& s) {
  s.palette.fill(rgb6{0, 0, 0});
  for (int k = 0; k < 16; ++k) {
    s.colour_numbers[k] = standard_colour_numbers[k];
    s.palette[k] = colour_of_number(standard_colour_numbers[k]);
  }
}

bool check_colour_number(std::int32_t value) { return value >= 0 && value <= 63; }

void set_colour_number(display_state& s, int attribute, std::int32_t value) {
  s.colour_numbers[attribute] = static_cast<std::uint8_t>(value);
  s.palette[attribute] = colour_of_number(value);
}

// ---- Mode 0: the text screen ------------------------------------------------------

void set_text_hardware_mode(display_state& s) {
  for (auto& page : s.text_pages) page.fill(blank_cell);
}

std::uint8_t text_drawing_attribute(int value) { return static_cast<std::uint8_t>(value); }
// The text mode has no pixels; the drawing operations refuse it before they plot.
void text_plot(display_state&, int, int, std::uint8_t) {}
std::uint8_t text_pixel(const display_state&, int, int) { return 0; }
std::uint8_t text_combine(std::uint8_t block, std::uint8_t, int) { return block; }

// ---- Mode 9: 640x350, 16 attributes, two pages ------------------------------------

void set_mode9_hardware_mode(display_state& s) {
  for (auto& page : s.mode9_pages) page.fill(0);
}

std::uint8_t mode9_drawing_attribute(int value) {
  return static_cast<std::uint8_t>(std::min(value & 0xFF, 15));
}

void mode9_plot(display_state& s, int x, int y, std::uint8_t attribute) {
  s.mode9_pages[s.active_page][y * mode9_width + x] = attribute;
}

std::uint8_t mode9_pixel(const display_state& s, int x, int y) {
  return s.mode9_pages[s.active_page][y * mode9_width + x];
}

std::uint8_t combine_bits(std::uint8_t block, std::uint8_t screen, int put_mode,
                          std::uint8_t mask) {
  switch (put_mode) {
    case 0:
      return block | screen;
    case 1:
      return block & screen;
    case 2:
      return ~block & mask;
    case 4:
      return block ^ screen;
    default:
      return block;
  }
}

std::uint8_t mode9_combine(std::uint8_t block, std::uint8_t screen, int put_mode) {
  return combine_bits(block, screen, put_mode, 0x0F);
}

// ---- Mode 13: 320x200, 256 attributes, one page -----------------------------------

void set_mode13_hardware_mode(display_state& s) { s.mode13_window.fill(0); }

void reset_mode13_palette(display_state& s) {
  s.palette = default_mode13_palette();
  s.colour_numbers.fill(0);
}

// red + 256 green + 65536 blue, each 0-63, nothing above.
bool check_mode13_value(std::int32_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  return (v & 0xFF000000u) == 0 && (v & 0xFF) < 64 && ((v >> 8) & 0xFF) < 64 &&
         ((v >> 16) & 0xFF) < 64;
}

void set_mode13_entry(display_state& s, int attribute, std::int32_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  s.palette[attribute] = {static_cast<std::uint8_t>(v & 0xFF),
                          static_cast<std::uint8_t>((v >> 8) & 0xFF),
                          static_cast<std::uint8_t>((v >> 16) & 0xFF)};
}

std::uint8_t mode13_drawing_attribute(int value) { return static_cast<std::uint8_t>(value); }

void mode13_plot(display_state& s, int x, int y, std::uint8_t attribute) {
  s.mode13_window[y * mode13_width + x] = attribute;
}

std::uint8_t mode13_pixel(const display_state& s, int x, int y) {
  return s.mode13_window[y * mode13_width + x];
}

std::uint8_t mode13_combine(std::uint8_t block, std::uint8_t screen, int put_mode) {
  return combine_bits(block, screen, put_mode, 0xFF);
}

constexpr mode_description make_text_mode(int columns) {
  return mode_description{
      .mode = 0,
      .text_columns = columns,
      .text_rows = text_rows_max,
      .width = 0,
      .height = 0,
      .highest_attribute = 255,
      .highest_colour = 63,
      .page_size = columns * text_rows_max * 2,
      .last_page = text_page_count - 1,
      .default_text_attribute = 7,
      .default_foreground = 7,
      .bits_per_pixel = 0,
      .planes = 0,
      .bytes_per_row = columns * 2,
      .set_hardware_mode = set_text_hardware_mode,
      .reset_palette = reset_sixteen_colours,
      .check_palette_value = check_colour_number,
      .set_palette = set_colour_number,
      .drawing_attribute = text_drawing_attribute,
      .plot = text_plot,
      .pixel = text_pixel,
      .combine = text_combine,
  };
}

}  // namespace

const mode_description text_mode_40 = make_text_mode(40);
const mode_description text_mode_80 = make_text_mode(80);

const mode_description graphics_mode_9{
    .mode = 9,
    .text_columns = 80,
    .text_rows = text_rows_max,
    .width = mode9_width,
    .height = mode9_height,
    .highest_attribute = 15,
    .highest_colour = 63,
    .page_size = mode9_width / 8 * mode9_height,  // per plane
    .last_page = mode9_page_count - 1,
    .default_text_attribute = 15,
    .default_foreground = 15,
    .bits_per_pixel = 1,
    .planes = 4,
    .bytes_per_row = mode9_width / 8,
    .set_hardware_mode = set_mode9_hardware_mode,
    .reset_palette = reset_sixteen_colours,
    .check_palette_value = check_colour_number,
    .set_palette = set_colour_number,
    .drawing_attribute = mode9_drawing_attribute,
    .plot = mode9_plot,
    .pixel = mode9_pixel,
    .combine = mode9_combine,
};

const mode_description graphics_mode_13{
    .mode = 13,
    .text_columns = 40,
    .text_rows = text_rows_max,
    .width = mode13_width,
    .height = mode13_height,
    .highest_attribute = 255,
    .highest_colour = 0x3F3F3F,
    .page_size = mode13_width * mode13_height,
    .last_page = 0,
    .default_text_attribute = 15,
    .default_foreground = 15,
    .bits_per_pixel = 8,
    .planes = 1,
    .bytes_per_row = mode13_width,
    .set_hardware_mode = set_mode13_hardware_mode,
    .reset_palette = reset_mode13_palette,
    .check_palette_value = check_mode13_value,
    .set_palette = set_mode13_entry,
    .drawing_attribute = mode13_drawing_attribute,
    .plot = mode13_plot,
    .pixel = mode13_pixel,
    .combine = mode13_combine,
};

namespace {
// Indexed by mode number; only 0, 9 and 13 exist on this display.
constexpr int highest_mode_number = 13;
const std::array<const mode_description*, highest_mode_number + 1> mode_table = {
    &text_mode_80, nullptr, nullptr,          nullptr, nullptr, nullptr, nullptr,
    nullptr,       nullptr, &graphics_mode_9, nullptr, nullptr, nullptr, &graphics_mode_13};
}  // namespace

const mode_description* find_mode(int mode, int text_columns) {
  if (mode < 0 || mode > highest_mode_number) return nullptr;
  const mode_description* found = mode_table[mode];
  if (found == &text_mode_80 && text_columns == 40) return &text_mode_40;
  return found;
}

text_cell* page_cells(display_state& s, int page) { return s.text_pages[page].data(); }

}  // namespace display
