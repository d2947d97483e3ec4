// A small program run on the terminal by the terminal test, in one of these ways:
//   picture:  the mode-13 picture "fixture.pic" until the key n, then two text lines in
//             80x25 text that stay after the end;
//   keys:     each key polled printed as hex bytes on the 80x25 text screen until q;
//   clock:    "tick N" every 0.2 s of virtual time and each key as with keys, until q;
//   text N:   fixture text N (0 or 1) in large glyphs in mode 13, until the key n;
//   still S:  the window test's still picture (red and green halves, a blue top-left
//             corner, a white bottom-right corner, all pure) for S seconds;
//   report:   a missing picture in mode 13, which ends in the error report.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "display/display.h"
#include "display/picture.h"
#include "machine/clock.h"
#include "platform/play.h"
#include "services/errors.h"
#include "services/keys.h"
#include "services/reals.h"
#include "tests/terminal_fixture_text.h"

namespace {

std::string_view way, argument;

void print_key(const std::string& key) {
  std::string hex;
  for (unsigned char byte : key) {
    char digits[4];
    std::snprintf(digits, sizeof digits, "%02X ", byte);
    hex += digits;
  }
  display::print_line("key " + hex);
}

std::string wait_for_any_key() {
  services::single counter = 0;
  for (;;) {
    std::string key = services::poll_key();
    if (!key.empty()) return key;
    services::counting_pause(counter, 1, 10);
  }
}

void text_screen() {
  display::set_screen_mode(0);
  display::set_text_width(80, 25);
  display::clear_screen();
}

void run() {
  if (way == "picture") {
    display::set_screen_mode(13);
    display::load_picture("fixture.pic");
    while (wait_for_any_key() != "n") {
    }
    text_screen();
    display::set_colors(15);
    display::print_line("Fixture text left on the screen");
    display::set_colors(12, 1);
    display::print_line("\xB0\xB1\xB2\xDB second line");
    display::set_colors(15, 0);
  } else if (way == "keys") {
    text_screen();
    display::print_line("ready");
    for (;;) {
      const std::string key = wait_for_any_key();
      if (key == "q") break;
      print_key(key);
    }
  } else if (way == "clock") {
    text_screen();
    services::single counter = 0;
    int ticks = 0;
    for (;;) {
      const std::string key = services::poll_key();
      if (key == "q") break;
      if (!key.empty()) print_key(key);
      const double now = machine::to_seconds(machine::virtual_now());
      if (now >= 0.2 * ticks) display::print_line("tick " + std::to_string(ticks++));
      services::counting_pause(counter, 1, 10);
    }
  } else if (way == "still") {
    display::set_screen_mode(13);
    display::set_palette_entry(1, 63);          // red
    display::set_palette_entry(2, 63 * 256);    // green
    display::set_palette_entry(3, 63 * 65536);  // blue
    display::set_palette_entry(4, 63 * 65793);  // white
    display::fill_box(0, 0, 159, 199, 1);
    display::fill_box(160, 0, 319, 199, 2);
    display::fill_box(0, 0, 31, 19, 3);
    display::fill_box(288, 180, 319, 199, 4);
    const double seconds = argument.empty() ? 3 : std::atof(std::string(argument).c_str());
    services::single counter = 0;
    while (machine::to_seconds(machine::virtual_now()) < seconds)
      services::counting_pause(counter, 1, 100);
  } else if (way == "text") {
    display::set_screen_mode(13);
    const int which = argument == "1" ? 1 : 0;
    fixture_text::draw(fixture_text::texts[which], [](int x, int y) {
      display::set_pixel(static_cast<float>(x), static_cast<float>(y), fixture_text::ink);
    });
    while (wait_for_any_key() != "n") {
    }
  } else {
    display::set_screen_mode(13);
    display::load_picture("missing.pic");
  }
  services::end_program();
}

}  // namespace

int main(int argc, char** argv) {
  way = argc > 1 ? argv[1] : "picture";
  argument = argc > 2 ? argv[2] : "";
  const platform::program program{"fixture", "fixture", {"FIXTURE"}, run};
  return platform::run_program(program, argc, argv);
}
