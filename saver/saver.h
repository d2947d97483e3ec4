#pragma once
// korvan-saver: both programs one after the other for ever, each run afresh, in a
// screensaver's window, the root window, a window of its own, a kiosk's full screen or
// the terminal.
#include <cstdint>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "machine/clock.h"
#include "platform/runner.h"

namespace saver {

enum class place {
  screensaver_window,  // a window another program made: -window-id or XSCREENSAVER_WINDOW
  root,                // the root window: -root
  window,              // a window of its own: --window
  kiosk,               // full screen, the pointer hidden, only the chord or a signal ends it
  terminal,            // the terminal: --terminal
};

struct options {
  std::vector<const platform::program*> programs;  // played in this order, for ever
  std::string data_folder;                         // empty: the bundled data
  place shown = place::window;
  unsigned long window_id = 0;
  bool random_start = false;
  std::optional<std::uint64_t> seed;
  bool log_frames = false;
  bool help = false, version = false;
};

// A mistake on the command line: its message, for exit status 2.
struct usage_error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The options of a command line; screensaver_window is $XSCREENSAVER_WINDOW (or nullptr),
// the window chosen when the command line names no place.
options parse_options(int argc, char** argv, const char* screensaver_window);

// The moment a pass opens at with --random-start: uniform in the first nine tenths of
// the run, from the seed's generator (the same moments on every host).
machine::dots random_start(std::mt19937_64& generator, machine::dots run_length);

// The chord that ends a kiosk, for --help and the manual page.
constexpr const char* kiosk_chord = "Ctrl+Alt+End";

std::string help_text();

// Plays until a signal, the viewer's key (in a window or the terminal) or the end of the
// screensaver's window; returns the exit status.
int run_saver(const options& o);

}  // namespace saver
