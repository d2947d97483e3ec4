#pragma once
// The terminal: half-block graphics and text cells in 24-bit colour, for machines
// without a display.
#include <memory>

#include "platform/presenter.h"

namespace platform {

// A presenter on the terminal of standard output, or nullptr when it is not a terminal.
std::unique_ptr<presenter> make_terminal_presenter();

}  // namespace platform
