// korvan5: ramps, the picture show and the wave scroller, then the farewell.
#include "korvan5/korvan5.h"

#include <array>
#include <cmath>
#include <cstdint>

#include "display/display.h"
#include "display/picture.h"
#include "services/data_file.h"
#include "services/errors.h"
#include "services/reals.h"

namespace korvan5 {
namespace {

using services::at_statement;
using services::counting_loop;
using services::single;
using services::to_int16;
using services::to_int32;
using services::working;

// The program's variables, all zero at start.
single ramp_counter, pause_counter, shift_counter, row_counter;
std::array<single, 12> column_values;
// 17 four-byte elements: room for one captured 1 x 12 column (16 bytes).
alignas(4) std::array<std::uint8_t, 17 * 4> block_buffer;

}  // namespace

// The top row of the band in each column: round(180 + 5 sin(x / 10)).
const std::array<int, 320>& wave_path() {
  static const std::array<int, 320> path = [] {
    std::array<int, 320> rows{};
    for (int x = 0; x < 320; ++x)
      rows[x] = static_cast<int>(std::nearbyint(180.0 + 5.0 * std::sin(x / 10.0)));
    return rows;
  }();
  return path;
}

namespace {

void set_ramp_entry(working attribute, working value) {
  display::set_palette_entry(to_int16(attribute), to_int32(value));
}

}  // namespace

// Sixteen ramps for attributes 1 to 255; attribute 0 stays black.
void palette_ramps() {
  at_statement(0x0021);
  counting_loop(ramp_counter, 1, 16, 1, [] {
    const single i = ramp_counter;
    set_ramp_entry(i, (3 * i + 15) * 65536 + 0);
    set_ramp_entry(16 + i, 512 * i + 3072 + 524288 + (4 * i - 1));
    set_ramp_entry(32 + i, 3 * i * 256 + 1792 + i);
    set_ramp_entry(48 + i, (4 * i - 1) * 65536 + (1024 * i - 256) + (4 * i - 1));
    set_ramp_entry(64 + i, (1024 * i - 256) + (4 * i - 1));
    set_ramp_entry(80 + i, 4 * i - 1);
    set_ramp_entry(96 + i, (4 * i - 1) * 65536 + 256 * i * 2 + 2 * i);
    // The one fractional total: red is 2.5 i rounded half to even.
    set_ramp_entry(112 + i, 2.5 * i + (1024 * i - 256));
    set_ramp_entry(128 + i, 1024 * i - 193);
    set_ramp_entry(144 + i, (4 * i - 1) * 65536 + (4 * i - 1));
    set_ramp_entry(160 + i, 131072 * i);
    set_ramp_entry(176 + i, 512 * i + 2048 + 65536 + 3 * i + 15);
    set_ramp_entry(192 + i, 65536 * i + 256 * i + (4 * i - 1));
    set_ramp_entry(208 + i, (4 * i - 1) + 2621440);
    set_ramp_entry(224 + i, 131072 * i + (1024 * i - 256) + (2 * i - 1));
  });
  at_statement(0x0058);
  counting_loop(ramp_counter, 2, 16, 1, [] {
    const single i = ramp_counter;
    set_ramp_entry(239 + i, (1024 * i - 768) + 3 * i + 15);
  });
}

void picture_show() {
  at_statement(0x0070);
  display::load_picture("ovntro1.pic");
  at_statement(0x0078);
  services::counting_pause(pause_counter, 1, 20000);
  at_statement(0x0086);
  display::load_picture("ovntro.pic");
  at_statement(0x008E);
  services::counting_pause(pause_counter, 1, 40000);
  at_statement(0x009C);
  display::load_picture("descene1.pic");
  at_statement(0x00A4);
  services::counting_pause(pause_counter, 1, 20000);
  at_statement(0x00B2);
  display::load_picture("loading.pic");
  at_statement(0x00BA);
  services::counting_pause(pause_counter, 1, 40000);
  at_statement(0x00C8);
  services::counting_pause(pause_counter, 1, 20000);
  at_statement(0x00D6);
  display::fill_box(0, 199, 319, 175, 0);
}

void wave_scroller() {
  const std::array<int, 320>& y = wave_path();
  at_statement(0x00E8);
  services::open_input("i", 1, "korvan5.scr");
  for (;;) {
    at_statement(0x00F6);
    if (services::at_end_of_file(1) != 0) break;
    at_statement(0x0104);
    for (single& value : column_values) services::read_number(1, value);
    at_statement(0x0122);
    counting_loop(row_counter, 0, 11, 1, [&] {
      const int k = to_int16(row_counter);
      display::set_pixel(319, y[319] + k, to_int16(column_values[k]));
    });
    at_statement(0x0146);
    // Column x is captured before column x + 1 is put onto it: each moves one place.
    counting_loop(shift_counter, 1, 319, 1, [&] {
      const int x = to_int16(shift_counter);
      display::capture_block(x, y[x], x, y[x] + 11, block_buffer, 0);
      display::put_block(x - 1, y[x - 1], block_buffer, 0, 3);
    });
  }
}

// Kept: the farewell goes to a 40-column screen, which end_program clears when the run
// began on 80 columns; it is what the program did.
void farewell() {
  at_statement(0x0180);
  display::set_screen_mode(0);
  display::set_colors(15);
  display::print_line(
      "By the way..... there was no other Music Author... this is an early release.");
  display::print_line("All coding, text, and Grafix: Orvath      and ZETRAK.MOD - Vexlin");
}

services::program_identity identity() { return {"KORVAN5 ", 0x1F4A, false, 0, 0}; }

void run() {
  ramp_counter = pause_counter = shift_counter = row_counter = 0;
  column_values.fill(0);
  block_buffer.fill(0);
  at_statement(0x0010);
  display::set_screen_mode(13);
  at_statement(0x0018);
  display::clear_screen();
  palette_ramps();
  picture_show();
  wave_scroller();
  farewell();
  at_statement(0x01C4);
  services::end_program();
}

}  // namespace korvan5
