#pragma once
// A window that another program made (a screensaver's, or the root window): the visible
// page drawn into it at 4:3 with sharp pixels, through plain Xlib. It creates no window,
// reads no input and follows the window's size.
#include <memory>
#include <string>

#include "platform/presenter.h"

namespace platform {

struct x11_target {
  unsigned long window_id = 0;  // the window to draw into; 0 with root
  bool root = false;            // the screen's root window
};

// What -window-id and XSCREENSAVER_WINDOW hold: a decimal or 0x-hexadecimal window id.
// Returns 0 for anything else.
unsigned long parse_window_id(const char* text);

// A presenter drawing into the target on $DISPLAY, or nullptr with the reason in why_not.
// With log_frames, each frame drawn is told on standard error with its virtual time,
// after the X server has it.
std::unique_ptr<presenter> make_x11_presenter(const x11_target& target, bool log_frames,
                                              std::string& why_not);

}  // namespace platform
