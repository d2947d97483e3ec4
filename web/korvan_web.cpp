// The web module's entry: both programs, played in the page or run without a presenter
// for the speed figure. The page (page.js) calls these through the module.
#include <emscripten.h>

#include <cmath>
#include <string_view>

#include "korvan4/korvan4.h"
#include "korvan5/korvan5.h"
#include "machine/clock.h"
#include "platform/runner.h"
#include "platform/web/web_presenter.h"

namespace {

const platform::program* program_named(std::string_view name) {
  static const platform::program five{"korvan5", "korvan5", korvan5::identity(), korvan5::run};
  static const platform::program four{"korvan4", "korvan4", korvan4::identity(), korvan4::run};
  if (name == "korvan5") return &five;
  if (name == "korvan4") return &four;
  return nullptr;
}

}  // namespace

extern "C" {

// Plays a program from the data in folder, paced or not, from start_seconds; until_seconds
// < 0 runs it to its end. Returns the exit status (-1 when stopped at until_seconds, 2 for an
// unknown program). The page calls it asynchronously: the run gives the thread back at every
// refresh.
EMSCRIPTEN_KEEPALIVE int korvan_play(const char* name, const char* folder, int paced,
                                     double until_seconds, double start_seconds) {
  const platform::program* p = program_named(name);
  if (!p) return 2;
  platform::web_run_settings settings;
  settings.folder = folder;
  settings.paced = paced != 0;
  if (until_seconds >= 0) settings.until = std::llround(until_seconds * machine::dots_per_second);
  if (start_seconds > 0) settings.start = std::llround(start_seconds * machine::dots_per_second);
  return platform::play_in_page(*p, settings);
}

// Runs a program without a presenter, as fast as it goes, and returns the virtual
// seconds it took (the wall time is the caller's to measure).
EMSCRIPTEN_KEEPALIVE double korvan_run_unpresented(const char* name, const char* folder) {
  const platform::program* p = program_named(name);
  if (!p) return -1;
  platform::web_run_settings settings;
  settings.folder = folder;
  settings.paced = false;
  settings.presented = false;
  platform::play_in_page(*p, settings);
  return machine::to_seconds(machine::virtual_now());
}
}
