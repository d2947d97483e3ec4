#pragma once
// The seam between the model and whatever shows it. A presenter reads the display
// state at each virtual refresh; it never writes into the model. Keys it receives go
// into the keyboard queue.
#include <memory>
#include <string>

#include "display/display_state.h"
#include "machine/clock.h"

namespace platform {

struct presenter {
  virtual ~presenter() = default;
  // A virtual refresh: the state as it stands after the last finished operation.
  virtual void present(const display::display_state& state, machine::dots refresh_time) = 0;
  // Moves waiting host events (keys, a closed window) into the keyboard queue; may throw
  // services::program_end when the viewer closes the program.
  virtual void pump() {}
  // The program has ended (after end_program's screen restore). A presenter may keep a
  // text screen on view until a key, as the PC's screen kept it.
  virtual void finish(const display::display_state& /*state*/) {}
  // The run has been made up to a moment the viewer asked for (platform/timeline.h): show
  // its frame at once and take up the pace afresh from it. With paused, the viewer's
  // pause holds on: the presenter holds the run here, as its pause key does.
  virtual void show_moment(const display::display_state& state, machine::dots time,
                           bool /*paused*/) {
    present(state, time);
  }
};

// Makes a presenter current: its present() runs at every virtual refresh, its pump()
// fills the keyboard queue. nullptr runs without presenting.
void install_presenter(presenter* p);
presenter* installed_presenter();

}  // namespace platform
