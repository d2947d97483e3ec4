#pragma once
// The one pace of every presenter that shows a run as it happens: virtual time follows
// the wall clock from the first refresh shown. The model is never touched; a presenter
// that falls behind shows fewer frames, and one that stalls starts the pace afresh.
#include <chrono>
#include <functional>

#include "machine/clock.h"

namespace platform {

using wall_clock = std::chrono::steady_clock;

// A host that falls further behind the virtual clock than this (a suspended process, a
// window being dragged, a terminal's stalled output) moves the anchor instead of letting
// the program race through the missed time.
constexpr std::chrono::duration<double> longest_catch_up{0.5};

struct pace {
  bool started = false;
  wall_clock::time_point anchor{};  // the wall time at which virtual time 0 is due
  bool paused = false;
  wall_clock::time_point paused_at{};
};

// The wall time at which a virtual time is due.
wall_clock::time_point due_time(const pace& p, machine::dots at);

// Sleeps until the virtual time is due (the first call starts the pace at once) and
// returns its due time; a virtual time more than longest_catch_up overdue moves the
// anchor so that it is due now.
wall_clock::time_point keep_pace(pace& p, machine::dots at);

// keep_pace without the sleep, for a host that must not block its thread (the browser
// yields to its event loop instead): the same start and catch-up, and the due time,
// which the caller waits for in its own way.
wall_clock::time_point settle_pace(pace& p, machine::dots at);

// Holds the pace while the viewer pauses the run: the wall time between the two calls
// is taken out of the pace, so the run goes on where it stopped.
void pause_pace(pace& p);
void resume_pace(pace& p);

// The one pause of every live presenter: the program's thread stays here, inside a
// refresh or a key poll, so the virtual clock and everything on it stand still. Each
// `wait_a_little` waits briefly for the host (its events, its timers), handles what came,
// and returns whether the run is still paused; it may end the run by throwing
// services::program_end. The wall time spent here is taken out of the pace, however the
// hold ends.
void hold_while_paused(pace& p, const std::function<bool()>& wait_a_little);

}  // namespace platform
