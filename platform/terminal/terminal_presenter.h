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

}  // namespace platform
