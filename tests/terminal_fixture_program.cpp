// A small program run on the terminal by the terminal test, in one of three ways:
//   picture: the mode-13 picture "fixture.pic" until the key n, then two text lines in
//            80x25 text that stay after the end;
//   keys:    each key polled printed as hex bytes on the 80x25 text screen until q;
//   report:  a missing picture in mode 13, which ends in the error report.
#include <cstdio>
#include <string>
#include <string_view>

#include "display/display.h"
#include "display/picture.h"
#include "platform/play.h"
#include "services/errors.h"
#include "services/keys.h"
#include "services/reals.h"

namespace {

std::string_view way;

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
      std::string hex;
      for (unsigned char byte : key) {
        char digits[4];
        std::snprintf(digits, sizeof digits, "%02X ", byte);
        hex += digits;
      }
      display::print_line("key " + hex);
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
  const platform::program program{"fixture", "fixture", {"FIXTURE"}, run};
  return platform::run_program(program, argc, argv);
}
