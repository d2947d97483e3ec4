/*
 * Maps virtual time to wall time through one shared anchor. settle_pace sets it on the first call
 * and shifts it after a long stall, and resume_pace shifts it by the pause's length.
 */
#include "platform/pacer.h"

#include <thread>

namespace platform {
namespace {

wall_clock::duration wall_duration(machine::dots d) {
  return std::chrono::duration_cast<wall_clock::duration>(
      std::chrono::duration<double>(machine::to_seconds(d)));
}

}  // namespace

wall_clock::time_point due_time(const pace& p, machine::dots at) {
  return p.anchor + wall_duration(at);
}

wall_clock::time_point settle_pace(pace& p, machine::dots at) {
  const auto now = wall_clock::now();
  if (!p.started) {
    p.started = true;
    // Starting at virtual time 3 s puts the anchor 3 s back, so that moment is due now.
    p.anchor = now - wall_duration(at);
    return now;
  }
  const auto due = due_time(p, at);
  // At 0.3 s overdue the anchor stays, and the past due time makes keep_pace skip its sleep.
  if (now - due > longest_catch_up) {
    // Host: a host that stalls moves the anchor; the program never races to catch up.
    p.anchor += now - due;
    return now;
  }
  return due;
}

wall_clock::time_point keep_pace(pace& p, machine::dots at) {
  const auto due = settle_pace(p, at);
  if (due > wall_clock::now()) std::this_thread::sleep_until(due);
  return due;
}

void pause_pace(pace& p) {
  // A repeated pause keeps the first paused_at, so the whole wait is taken out.
  if (p.paused) return;
  p.paused = true;
  p.paused_at = wall_clock::now();
}

void resume_pace(pace& p) {
  if (!p.paused) return;
  p.paused = false;
  if (p.started) p.anchor += wall_clock::now() - p.paused_at;
}

void hold_while_paused(pace& p, const std::function<bool()>& wait_a_little) {
  // The destructor resumes the pace even when wait_a_little throws.
  struct resumed_after {
    pace& held;
    ~resumed_after() { resume_pace(held); }
  };
  pause_pace(p);
  const resumed_after resume{p};
  while (wait_a_little()) {
  }
}

}  // namespace platform
