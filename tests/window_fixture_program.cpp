// A small program shown in a real window by the window test, in one of two ways:
//   still:   mode 13 in four known colours (red and green halves, a blue top-left corner,
//            a white bottom-right corner) for about three seconds;
//   animate: a full-height bar sweeping across mode 13 at every refresh for the given
//            seconds: every row of the screen changes, the window's heaviest load;
//   text:    yellow full blocks on the 80x25 text screen, which stay after the end;
//   keys:    each key polled written as "key" and its bytes in hex, on the screen and to
//            standard output, until the key q;
//   scroll:  a 12-row band at the bottom moving by one pixel at every refresh, the load
//            of the demos' scrollers. Both are for measuring what the window costs.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "display/display.h"
#include "platform/play.h"
#include "services/errors.h"
#include "services/keys.h"
#include "services/reals.h"

namespace {

std::string_view way;
double animate_seconds = 10;

// About one virtual refresh: 143 passes of 100 µs.
void pause_passes(int passes) {
  services::single counter = 0;
  services::counting_pause(counter, 1, passes);
}

void print_keys_until_q() {
  display::print_line("ready");
  for (;;) {
    const std::string key = services::poll_key();
    if (key == "q") return;
    if (key.empty()) {
      pause_passes(10);
      continue;
    }
    std::string line = "key";
    for (unsigned char byte : key) {
      char digits[4];
      std::snprintf(digits, sizeof digits, " %02X", byte);
      line += digits;
    }
    display::print_line(line);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  }
}

void run() {
  if (way == "keys") {
    print_keys_until_q();
    return;
  }
  if (way == "text") {
    display::set_colors(14);
    display::print_line("\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB Fixture text left on the screen");
    return;
  }
  display::set_screen_mode(13);
  display::set_palette_entry(1, 63);          // red
  display::set_palette_entry(2, 63 * 256);    // green
  display::set_palette_entry(3, 63 * 65536);  // blue
  display::set_palette_entry(4, 63 * 65793);  // white
  if (way == "still") {
    display::fill_box(0, 0, 159, 199, 1);
    display::fill_box(160, 0, 319, 199, 2);
    display::fill_box(0, 0, 31, 19, 3);
    display::fill_box(288, 180, 319, 199, 4);
    pause_passes(30000);
  } else if (way == "scroll") {
    display::fill_box(0, 0, 319, 187, 2);
    const int frames = static_cast<int>(animate_seconds * 70.086);
    for (int frame = 0; frame < frames; ++frame) {
      for (int x = 0; x < 320; x += 8) {
        display::fill_box(x, 188, x + 7, 199, 1 + ((x + frame) / 8 + frame) % 4);
      }
      pause_passes(143);
    }
  } else {
    const int frames = static_cast<int>(animate_seconds * 70.086);
    for (int frame = 0; frame < frames; ++frame) {
      const int x = frame % 320;
      display::fill_box(x, 0, x, 199, 1 + frame / 320 % 4);
      pause_passes(143);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  way = argc > 1 ? argv[1] : "still";
  if (argc > 2) animate_seconds = std::atof(argv[2]);
  const platform::program program{
      "window_fixture", "window fixture", {"FIXTURE ", false, 0, 0}, run};
  return platform::run_program(program, argc, argv);
}
