// The window module's one entry, which the executables look up by name
// (platform/window/window_loading.h).
#include "platform/window/window_loading.h"
#include "platform/window/window_presenter.h"

extern "C" __attribute__((visibility("default"))) platform::presenter* korvan_window_presenter(
    const char* title, std::string* why_not) {
  return platform::make_window_presenter(title, *why_not).release();
}
