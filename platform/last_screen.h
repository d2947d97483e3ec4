#pragma once
// The screen that stays on view after a program's end. The end puts back the start-up
// screen, which on the PC came too late to matter (korvan5's farewell is on screen for
// 12.7 ms before its 40-column screen is cleared); a viewer should see what the program
// left, as the recordings show it. The model's end is unchanged: this is a copy taken on
// the way, before the restore.
#include "display/display_state.h"

namespace platform {

// From now on, every program's end keeps a copy of its screen as it stands before the
// start-up screen is put back. The live presenters ask for it; start_machine forgets the
// copy of a run before.
void keep_last_screens();
void forget_last_screen();

// Host: what stays on view after the end: the screen the program left, when one was kept;
// the restored state given otherwise, and also after an error report, whose key has
// already put the screen back ("Hit any key to return to system"). Every presenter that
// shows the end, and any moment past the end of a run, goes through this one rule.
const display::display_state& screen_after_end(const display::display_state& restored);

}  // namespace platform
