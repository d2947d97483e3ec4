#pragma once
// The window as the executables open it: its module (platform/window/, linking SDL) is
// loaded only when a window can be tried, so a run without one maps no SDL library.
#include <memory>
#include <string>

#include "platform/presenter.h"

namespace platform {

// The module's file and the function it exports (window_module.cpp).
constexpr const char* window_module_file = "korvan-window.so";
constexpr const char* window_module_entry = "korvan_window_presenter";
using window_module_function = presenter* (*)(const char* title, std::string* why_not);

// make_window_presenter through the module: nullptr with the reason when no display is
// named, when the module cannot be loaded (module_failed then says so), or when the
// window cannot be opened.
std::unique_ptr<presenter> open_window_presenter(const char* title, std::string& why_not,
                                                 bool& module_failed);

}  // namespace platform
