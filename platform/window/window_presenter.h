#pragma once
// The window: an SDL2 window showing the visible page at 4:3 with sharp pixels.
#include <memory>
#include <string>

#include "platform/presenter.h"

namespace platform {

// A window titled after the program, or nullptr with the reason in why_not when no
// window can be opened.
std::unique_ptr<presenter> make_window_presenter(const char* title, std::string& why_not);

}  // namespace platform
