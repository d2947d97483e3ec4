#pragma once
// The display services: screen modes, pages, palette, text output, drawing and blocks.
// Every operation is synchronous and reports a refused request by raising error 5
// ("Illegal function call"); a refused request changes nothing. Each operation charges
// its cost to the virtual clock when it has finished.
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "display/display_state.h"
#include "services/reals.h"

namespace display {

// Start-up: mode 0 with 80 columns and 25 rows, pages 0 and 0, default colours, blank
// screen; registers the screen restore and the on-screen error text with the error
// mechanism. Safe to call again (tests do, before each case).
void start_up();

// The start-up screen record that end_program puts back.
struct screen_record {
  int mode, colour_switch, columns, rows, active_page, visible_page;
};
screen_record start_up_screen();

// ---- Screen modes, palette and text output -------------------------------------------
void set_screen_mode(std::optional<int> mode, std::optional<int> colour_switch = std::nullopt,
                     std::optional<int> active_page = std::nullopt,
                     std::optional<int> visible_page = std::nullopt);
void clear_screen();
void set_text_width(std::optional<int> columns, std::optional<int> rows = std::nullopt);
void set_colors(std::optional<int> foreground, std::optional<int> background = std::nullopt,
                std::optional<int> border = std::nullopt);
void set_palette_entry(std::int16_t attribute, std::int32_t value);
void print_line(std::string_view text);

// The PC's teletype output, used for the error report: bytes at the cursor in the
// current mode. CR and LF move the cursor; in the graphics modes the glyphs are drawn
// into the active page with the font registered by the platform.
void write_teletype(std::string_view text);
// Glyph rows for a code-page-437 byte at a cell height (8, 14 or 16): bit 7 is the
// leftmost pixel. The platform registers its font; without one nothing is drawn.
using glyph_source = const std::uint8_t* (*)(std::uint8_t code, int height);
void set_glyph_source(glyph_source source);

// The colour a palette entry of the 64-colour set shows (modes 0 and 9).
rgb6 colour_of_number(int colour_number);
// The default mode-13 palette: 16 standard colours, a grey ramp, nine rings of 24.
const std::array<rgb6, 256>& default_mode13_palette();

// ---- Drawing primitives and block transfer (modes 9 and 13) --------------------------
// Coordinates are passed as singles: a working value is rounded to single when it is
// passed, as every real argument is. 16-bit integers are exact in a single and so are
// taken as they are. A real becomes a pixel coordinate by the real-to-integer rule.
using services::single;
void set_pixel(single x, single y, int attribute);
std::int16_t read_pixel(single x, single y);
void draw_line(single x1, single y1, single x2, single y2, int attribute = -1,
               std::int16_t style = -1);
void draw_line_to(single x2, single y2, int attribute = -1, std::int16_t style = -1);
void fill_box(single x1, single y1, single x2, single y2, int attribute = -1,
              std::int16_t style = -1);
void capture_block(single x1, single y1, single x2, single y2, std::span<std::uint8_t> buffer,
                   std::size_t offset = 0);
void put_block(single x, single y, std::span<const std::uint8_t> buffer, std::size_t offset,
               int put_mode);
// The block operations with their points as 16-bit integers, as the scrollers pass them.
// Only int arguments choose these; a float or double argument is a real and takes the
// forms above (rounded, not cut to an integer).
void capture_whole_block(int x1, int y1, int x2, int y2, std::span<std::uint8_t> buffer,
                         std::size_t offset);
void put_whole_block(int x, int y, std::span<const std::uint8_t> buffer, std::size_t offset,
                     int put_mode);
template <std::same_as<int> Whole>
void capture_block(Whole x1, Whole y1, Whole x2, Whole y2, std::span<std::uint8_t> buffer,
                   std::size_t offset = 0) {
  capture_whole_block(x1, y1, x2, y2, buffer, offset);
}
template <std::same_as<int> Whole>
void put_block(Whole x, Whole y, std::span<const std::uint8_t> buffer, std::size_t offset,
               int put_mode) {
  put_whole_block(x, y, buffer, offset, put_mode);
}
void copy_page(int source, int destination);

// Bytes a captured block of this size takes in the current mode, header included.
std::size_t block_size(int width, int height);

// Pixel of the visible page at (x, y) in the current graphics mode; for presenters.
std::uint8_t visible_pixel(const display_state& s, int x, int y);

}  // namespace display
