#pragma once
// The browser's presenter and runner. The program's steps run on the page's one thread
// as they are: at every virtual refresh present() keeps the pace and, while it waits,
// gives the thread back to the browser (Asyncify unwinds the steps and winds them back
// when the wait is over), so the page stays live while a straight-line program runs.
//
// The page (web/page.js) is reached through a few calls: a frame of the native size as
// RGBA when it changed, the program's standard output, and the state of the run.
#include <optional>
#include <string>

#include "machine/clock.h"
#include "platform/runner.h"

namespace platform {

struct web_run_settings {
  // The folder of the data files the program reads.
  std::string folder = "/data";
  // Paced to the wall clock; unpaced runs as fast as the browser computes, yielding to
  // it now and then.
  bool paced = true;
  // The run stops at this virtual time: the screen keeps the last refresh at or before
  // it, as `korvan-record --until` records it.
  std::optional<machine::dots> until;
  // The run opens at this virtual time (the page's t=), made unseen up to it.
  machine::dots start = 0;
  // Without a presenter the steps run in one go: the unpaced speed of the model itself.
  bool presented = true;
};

// What the page learns about the run.
// ended: the screen the program left is on view until a key; closed: after that key, or
// after an error report's own key; report: an error report waits for its key.
enum class run_state { playing = 0, paused = 1, ended = 2, stopped = 3, report = 4, closed = 5 };

// Runs the program in the page and returns when it is over: after its end, the screen
// it leaves stays on view, its cursor blinking, until stop_run(). The exit status, or -1
// for a run stopped at settings.until.
int play_in_page(const program& p, const web_run_settings& settings);

}  // namespace platform
