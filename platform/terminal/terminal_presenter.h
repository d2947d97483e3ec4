#pragma once
// The terminal: half-block graphics and text cells in 24-bit colour, for machines
// without a display.
#include <memory>
#include <string>

#include "platform/presenter.h"

namespace platform {

// A presenter on the terminal of standard output, or nullptr with the reason in why_not
// when it cannot show the run.
std::unique_ptr<presenter> make_terminal_presenter(std::string& why_not);

// The environment's settings of the terminal as the presenter reads them.
struct terminal_settings {
  std::string mistake;           // an unknown KORVAN_TERMINAL_* value, said; else empty
  bool shows_no_colour = false;  // TERM names a terminal without colour
};
terminal_settings read_terminal_settings();

}  // namespace platform
