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

// Attribute 7 is foreground 7 on background 0 in the packing of set_text_colours, and matches
// default_text_attribute of the text mode.
constexpr text_cell blank_cell{' ', 7};

// ---- Shared by modes 0 and 9: the 16-entry palette of colour numbers ----------------

void reset_sixteen_colours(display_state& s) {
  // Mode 13 uses palette entries up to 255, but the loop below writes only the first 16, so
  // without this fill the rest would keep the colours of the mode before.
  s.palette.fill(rgb6{0, 0, 0});
  for (int k = 0; k < 16; ++k) {
    // The number and its colour are stored together so the two arrays agree; attribute 6, for
    // instance, gets number 20 and attribute 8 gets 56.
    s.colour_numbers[k] = standard_colour_numbers[k];
    s.palette[k] = colour_of_number(standard_colour_numbers[k]);
  }
}

bool check_colour_number(std::int32_t value) { return value >= 0 && value <= 63; }

// Nothing is checked here: the value must have passed check_colour_number, since the cast would
// turn 256 into 0, and the attribute must be a valid index.
void set_colour_number(display_state& s, int attribute, std::int32_t value) {
  s.colour_numbers[attribute] = static_cast<std::uint8_t>(value);
  s.palette[attribute] = colour_of_number(value);
}

// An omitted argument passes, because the callers then keep the current setting.
bool within(const std::optional<int>& v, int highest) { return !v || (*v >= 0 && *v <= highest); }

// ---- Mode 0: the text screen ------------------------------------------------------

void set_text_hardware_mode(display_state& s) {
  for (auto& page : s.text_pages) page.fill(blank_cell);
}

void set_text_colours(display_state& s, std::optional<int> foreground,
                      std::optional<int> background, std::optional<int> border) {
  // All three checks come before the first store, so a refused call leaves the colours as they
  // were. The border is checked and then not used.
  if (!within(foreground, 31) || !within(background, 15) || !within(border, 15))
    refuse(services::error_number::illegal_function_call);
  s.foreground = foreground.value_or(s.foreground);
  s.background = background.value_or(s.background);
  // Foreground bit 4 moves to bit 7, and only the low three background bits go in. Foreground 30
  // with background 9 gives 128 + 16 + 14 = 158, while s.background still holds 9.
  s.text_attribute = static_cast<std::uint8_t>(((s.foreground & 16) ? 128 : 0) +
                                               16 * (s.background & 7) + (s.foreground & 15));
}

// The text mode has no pixels; the drawing operations refuse it before they draw.
const std::uint8_t* text_page_pixels(const display_state&, int) { return nullptr; }
std::uint8_t text_combine(std::uint8_t block, std::uint8_t, int) { return block; }

// ---- Mode 9: 640x350, 16 attributes, two pages ------------------------------------

void set_mode9_hardware_mode(display_state& s) {
  for (auto& page : s.mode9_pages) page.fill(0);
}

// The background is the colour number of palette entry 0, and -1 leaves it as it is, as
// for a palette entry; a border is accepted and shows nothing, as in mode 0.
void set_mode9_colours(display_state& s, std::optional<int> foreground,
                       std::optional<int> background, std::optional<int> border) {
  // Worked out first because -1 would fail check_colour_number; here it counts the same as an
  // omitted background.
  const bool new_background = background && *background != -1;
  if (!within(foreground, 15) || !within(border, 15))
    refuse(services::error_number::illegal_function_call);
  if (new_background && !check_colour_number(*background))
    refuse(services::error_number::illegal_function_call);
  s.foreground = foreground.value_or(s.foreground);
  // No background bits are packed in, unlike in mode 0: the background here is palette entry 0.
  s.text_attribute = static_cast<std::uint8_t>(s.foreground);
  if (new_background) {
    set_colour_number(s, 0, *background);
    // Counted directly and not through note_visible_drawing: a palette change recolours the page
    // on view, whichever page is active.
    ++s.visible_changes;
  }
}

// The page is used as an index unchecked, so callers must keep it between 0 and last_page.
const std::uint8_t* mode9_page_pixels(const display_state& s, int page) {
  return s.mode9_pages[page].data();
}

// Joins a block pixel with the screen pixel under it. For block 5 and screen 3, put_mode 0 gives
// 7, 1 gives 1 and 4 gives 6; doing 4 twice brings the screen pixel back. Other numbers, 3
// included, just overwrite.
std::uint8_t combine_bits(std::uint8_t block, std::uint8_t screen, int put_mode,
                          std::uint8_t mask) {
  switch (put_mode) {
    case 0:
      return block | screen;
    case 1:
      return block & screen;
    case 2:
      // Only the inversion needs the mask, as it sets the high bits: block 5 becomes 10 with mask
      // 0x0F and 250 with 0xFF. The screen pixel plays no part.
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
  // set_mode13_entry never writes colour numbers, so they are zeroed here to keep none from a
  // 16-colour mode.
  s.colour_numbers.fill(0);
}

// red + 256 green + 65536 blue, each 0-63, nothing above.
bool check_mode13_value(std::int32_t value) {
  // As unsigned, a negative value has its top byte set and fails the first test, so -1 is refused
  // here. 4128768 (63 * 65536) passes as full blue; 64 fails on red.
  const auto v = static_cast<std::uint32_t>(value);
  return (v & 0xFF000000u) == 0 && (v & 0xFF) < 64 && ((v >> 8) & 0xFF) < 64 &&
         ((v >> 16) & 0xFF) < 64;
}

// Expects a value that check_mode13_value accepted. 5439 is 63 + 256 * 21, so it stores red 63,
// green 21, blue 0.
void set_mode13_entry(display_state& s, int attribute, std::int32_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  s.palette[attribute] = {static_cast<std::uint8_t>(v & 0xFF),
                          static_cast<std::uint8_t>((v >> 8) & 0xFF),
                          static_cast<std::uint8_t>((v >> 16) & 0xFF)};
}

// A foreground only.
void set_mode13_colours(display_state& s, std::optional<int> foreground,
                        std::optional<int> background, std::optional<int> border) {
  // The test is for presence, not value: even a background of 0 or -1 is refused.
  if (background || border || !within(foreground, 255))
    refuse(services::error_number::illegal_function_call);
  s.foreground = foreground.value_or(s.foreground);
  s.text_attribute = static_cast<std::uint8_t>(s.foreground);
}

// Its one page is the window.
const std::uint8_t* mode13_page_pixels(const display_state& s, int) {
  return s.mode13_window.data();
}

std::uint8_t mode13_combine(std::uint8_t block, std::uint8_t screen, int put_mode) {
  return combine_bits(block, screen, put_mode, 0xFF);
}

// A width of 0 is what makes is_graphics false for this mode. pixels_per_bulk_unit stays 1 because
// bulk_pixels divides by it.
constexpr mode_description make_text_mode(int columns) {
  return mode_description{
      .mode = 0,
      .text_columns = columns,
      .text_rows = text_rows_max,
      .width = 0,
      .height = 0,
      .highest_attribute = 255,
      .last_page = text_page_count - 1,
      .default_text_attribute = 7,
      .default_foreground = 7,
      .bits_per_pixel = 0,
      .planes = 0,
      .palette_entries = 16,
      .pixels_in_window = false,
      .pixels_per_bulk_unit = 1,
      .bulk_unit = &work::text_cells,
      .single_pixel = &work::text_cells,
      .cleared_by_mode_set = std::int64_t{text_page_count} * columns * text_rows_max,
      .set_hardware_mode = set_text_hardware_mode,
      .reset_palette = reset_sixteen_colours,
      .check_palette_value = check_colour_number,
      .set_palette = set_colour_number,
      .set_colours = set_text_colours,
      .highest_drawing_colour = 255,
      .combine = text_combine,
      .page_pixels = text_page_pixels,
  };
}

}  // namespace

// Two separate objects, because find_mode tells the forms apart by address. They differ in the
// columns and in the cells charged for clearing.
const mode_description text_mode_40 = make_text_mode(40);
const mode_description text_mode_80 = make_text_mode(80);

// Four planes of one bit make the 16 attributes, though page_pixels gives one byte per pixel. Bulk
// work is rounded up to whole bytes: 9 pixels count as 2. cleared_by_mode_set is in pixels, 2 *
// 640 * 350 = 448000. highest_drawing_colour clamps in drawing_attribute, so 300 becomes 44 and
// then 15.
const mode_description graphics_mode_9{
    .mode = 9,
    .text_columns = 80,
    .text_rows = text_rows_max,
    .width = mode9_width,
    .height = mode9_height,
    .highest_attribute = 15,
    .last_page = mode9_page_count - 1,
    .default_text_attribute = 15,
    .default_foreground = 15,
    .bits_per_pixel = 1,
    .planes = 4,
    .palette_entries = 16,
    .pixels_in_window = false,
    .pixels_per_bulk_unit = 8,
    .bulk_unit = &work::mode9_bytes,
    .single_pixel = &work::mode9_pixels,
    .cleared_by_mode_set = std::int64_t{mode9_page_count} * mode9_width * mode9_height,
    .set_hardware_mode = set_mode9_hardware_mode,
    .reset_palette = reset_sixteen_colours,
    .check_palette_value = check_colour_number,
    .set_palette = set_colour_number,
    .set_colours = set_mode9_colours,
    .highest_drawing_colour = 15,
    .combine = mode9_combine,
    .page_pixels = mode9_page_pixels,
};

// With pixels_in_window set, the inline page_pixels skips the routine given here, so both must
// lead to the same array. Bulk and single pixels are charged in one unit.
const mode_description graphics_mode_13{
    .mode = 13,
    .text_columns = 40,
    .text_rows = text_rows_max,
    .width = mode13_width,
    .height = mode13_height,
    .highest_attribute = 255,
    .last_page = 0,
    .default_text_attribute = 15,
    .default_foreground = 15,
    .bits_per_pixel = 8,
    .planes = 1,
    .palette_entries = 256,
    .pixels_in_window = true,
    .pixels_per_bulk_unit = 1,
    .bulk_unit = &work::mode13_pixels,
    .single_pixel = &work::mode13_pixels,
    .cleared_by_mode_set = mode13_window_size,
    .set_hardware_mode = set_mode13_hardware_mode,
    .reset_palette = reset_mode13_palette,
    .check_palette_value = check_mode13_value,
    .set_palette = set_mode13_entry,
    .set_colours = set_mode13_colours,
    .highest_drawing_colour = 255,
    .combine = mode13_combine,
    .page_pixels = mode13_page_pixels,
};

namespace {
// Indexed by mode number; only 0, 9 and 13 exist on this display.
constexpr int highest_mode_number = 13;
// The position is the mode number, so entries must not shift. Mode 0 holds the 80-column form,
// which find_mode swaps when needed.
const std::array<const mode_description*, highest_mode_number + 1> mode_table = {
    &text_mode_80, nullptr, nullptr,          nullptr, nullptr, nullptr, nullptr,
    nullptr,       nullptr, &graphics_mode_9, nullptr, nullptr, nullptr, &graphics_mode_13};
}  // namespace

const mode_description* find_mode(int mode, int text_columns) {
  // Must come before the indexing, which has no bounds check of its own.
  if (mode < 0 || mode > highest_mode_number) return nullptr;
  const mode_description* found = mode_table[mode];
  // Any column count but 40 gives the 80-column form, and graphics modes ignore it: mode 9 with 40
  // columns is still graphics_mode_9.
  if (found == &text_mode_80 && text_columns == 40) return &text_mode_40;
  return found;
}

// The pointer leads into the state itself, so writes through it change the page; the page number
// is not checked.
text_cell* page_cells(display_state& s, int page) { return s.text_pages[page].data(); }

}  // namespace display
