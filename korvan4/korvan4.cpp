// korvan4: the icy landscape with its glint, the bottom-band scroller, the rotating
// outline, the closing picture and the credits, all under one error trap.
#include "korvan4/korvan4.h"

#include <array>
#include <cstdint>
#include <string>

#include "display/display.h"
#include "display/picture.h"
#include "services/data_file.h"
#include "services/errors.h"
#include "services/keys.h"
#include "services/reals.h"

namespace korvan4 {
namespace {

using services::at_statement;
using services::cosine;
using services::counting_loop;
using services::sine;
using services::single;
using services::to_int16;
using services::to_int32;

// The continuation point of the error trap, the start of the rotating outline: the
// program's one numbered label, line 2.
constexpr std::uint16_t continuation_point = 0x0210;

// The program's variables, all zero at start.
single entry_counter, red, green, blue;
single pass_counter, sample_x, sample_y, streak;
single column_counter, row_counter, number_read;
single t, d, a, b, x1, y1, x2, y2;
single pause_counter;
// 1101 four-byte elements; a 319 x 13 capture takes 4151 of its 4404 bytes.
alignas(4) std::array<std::uint8_t, 1101 * 4> block_buffer;

}  // namespace

// Sets palette entries 0 to 254 from "ice.map", entry 255 to a fixed colour, and shows
// the picture under it.
void palette_map_and_picture(const char* picture_file) {
  at_statement(0x0030);
  services::open_input("i", 1, "ice.map");
  at_statement(0x003C);
  display::set_screen_mode(13);
  at_statement(0x0044);
  counting_loop(entry_counter, 0, 254, 1, [] {
    services::read_number(1, red);
    services::read_number(1, green);
    services::read_number(1, blue);
    // One real sum, rounded once: (red + 256 green + 65536 blue) / 4.
    const std::int32_t value = to_int32(blue / 4 * 65536 + 64 * green + red / 4);
    display::set_palette_entry(to_int16(entry_counter), value);
  });
  at_statement(0x0078);
  display::set_palette_entry(255, 1638463);
  at_statement(0x0082);
  services::close_file({1});
  at_statement(0x008A);
  display::load_picture(picture_file);
}

// Streaks over the landscape's bottom band, 20 palette entries below the sampled pixel,
// from the fixed random sequence; then the band is cleared.
void glint() {
  at_statement(0x00A0);
  counting_loop(pass_counter, 1, 4096, 1, [] {
    sample_x = services::next_random() * 319;
    sample_y = services::next_random() * 12 + 187;
    streak = display::read_pixel(sample_x, sample_y) - 20;
    if (streak > 0)
      display::draw_line(sample_x, sample_y, sample_x + 8, sample_y, to_int16(streak));
  });
  at_statement(0x00E4);
  display::fill_box(0, 187, 319, 199, 0);
}

// Columns from "korvan4.txt" through the bottom band; Esc ends it after the pass, the
// end of the data through the trap.
void bottom_band_scroller() {
  at_statement(0x0100);
  services::open_input("i", 1, "korvan4.txt");
  at_statement(0x010C);
  counting_loop(pass_counter, 0, 14, 1, [] {
    if (services::poll_key() == services::character_string(27)) pass_counter = 14;
    counting_loop(column_counter, 0, 319, 1, [] {
      display::capture_block(1, 187, 319, 199, block_buffer, 0);
      display::put_block(0, 187, block_buffer, 0, 3);
      counting_loop(row_counter, 0, 11, 1, [] {
        services::read_number(1, number_read);
        display::set_pixel(319, 188 + row_counter, to_int16(number_read));
      });
    });
  });
}

// 71 frames of two shrinking outlines in mode 9, drawn on page 1 and copied to page 0.
void rotating_outline() {
  at_statement(continuation_point);
  display::set_screen_mode(9);
  a = -300;
  b = 300;
  d = 1;
  at_statement(0x0224);
  counting_loop(t, 0, 21, 0.3f, [] {
    display::set_screen_mode(9, std::nullopt, 1, 0);
    x1 = cosine(t) * 100;
    y1 = sine(t) * 99;
    // t + 2 is a working value: the angle is not rounded to single first.
    x2 = cosine(t + 2) * 100;
    y2 = sine(t + 2) * 99;
    x2 = x2 / d;
    y2 = y2 / d;
    x1 = x1 / d;
    y1 = y1 / d;
    d = d + 0.03f;
    a = a + 15;
    b = b - 8;
    display::fill_box(0, 0, 639, 349, 0);

    display::draw_line(x1 + 320 + a, y1 + 200, 320 + a + x2, y2 + 200, 15);
    display::draw_line_to(x2 + 100 + a, y2 + 200, 15);
    display::draw_line_to(x1 + 100 + a, y1 + 200, 15);
    // The fourth edge is drawn in the foreground colour, 15 after the mode switch.
    display::draw_line_to(x1 + 320 + a, y1 + 200, -1);

    display::draw_line(x1 + 320, y1 + 200 + b, 320 + x2, y2 + 200 + b, 9);
    display::draw_line_to(x2 + 100, y2 + 200 + b, 9);
    display::draw_line_to(x1 + 100, y1 + 200 + b, 9);
    display::draw_line_to(x1 + 320, y1 + 200 + b, 9);
    display::copy_page(1, 0);
  });
}

namespace {

std::string shades(bool light_first) {
  const char codes[] = {'\xB0', '\xB1', '\xB2', '\xDB'};
  std::string text;
  for (int i = 0; i < 4; ++i) text += std::string(3, codes[light_first ? i : 3 - i]);
  return text;
}

// The numbers are our own, from the range kept free for fiction.
constexpr const char* board_number = "(555) 555-0142";
constexpr const char* first_voice_number = "(555) 555-0187";
constexpr const char* second_voice_number = "(555) 555-0119";

}  // namespace

void credits() {
  at_statement(0x0300);
  display::set_screen_mode(0);
  display::set_text_width(80, 25);
  display::clear_screen();
  display::set_colors(15);
  display::print_line(
      "Complete demo and artwork created by: Orvath (Brel Tonnas) of Tesseric Korvan");
  display::print_line("All of this was created from scratch in a couple of hours.... 9/10/1993");
  display::print_line("Sonivex 1.0 was used for the SFX.");
  display::print_line("Thanx to the author of Blorvex... whoever that may be.");
  display::print_line("");
  display::set_colors(12, 1);
  display::print_line(shades(true) + " To contact us call: " + board_number + " (My board NBX) " +
                      shades(false));
  display::print_line("");
  display::print_line(std::string("Or call Drevhold at ") + first_voice_number + " or " +
                      second_voice_number + ".");
  display::set_colors(15, 0);
}

services::program_identity identity() { return {"KORVAN4 ", 0x1F4A, true, continuation_point, 2}; }

void run() {
  entry_counter = red = green = blue = 0;
  pass_counter = sample_x = sample_y = streak = 0;
  column_counter = row_counter = number_read = 0;
  t = d = a = b = x1 = y1 = x2 = y2 = pause_counter = 0;
  block_buffer.fill(0);

  at_statement(0x0010);
  services::set_error_trap();
  try {
    palette_map_and_picture("scape.pic");
    glint();
    bottom_band_scroller();
  } catch (const services::trapped_error&) {
    // Every error of these phases continues at the rotating outline.
  }
  try {
    rotating_outline();
    at_statement(0x0280);
    display::set_screen_mode(13);
    at_statement(0x0288);
    services::close_file({1});
    palette_map_and_picture("later.pic");
  } catch (const services::trapped_error&) {
    // Mended: the trap's one continuation point would replay the outline without end
    // when the map or the closing picture fails; we go on at the pause instead, so the
    // credits are always reached.
  }
  try {
    at_statement(0x02A0);
    services::counting_pause(pause_counter, 1, 10000);
    credits();
  } catch (const services::trapped_error&) {
  }
  at_statement(0x0340);
  services::end_program();
}

}  // namespace korvan4
