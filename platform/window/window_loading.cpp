#include "platform/window/window_loading.h"

#include <cstdlib>
#include <stdexcept>

#include "platform/modules.h"
#include "platform/monitor_look.h"
#include "platform/motion.h"
#include "platform/output_file.h"
#include "platform/window/video_driver.h"

namespace platform {
namespace {

// The module takes our own functions from the executable, which holds only those it
// uses: these, which only the window uses, are kept in it (tests/modules_test.sh checks
// that every function the module needs is there).
[[gnu::used]] const void* const kept_for_the_window_module[] = {
    reinterpret_cast<const void*>(&write_whole_file),
    reinterpret_cast<const void*>(&look_from_environment),
    reinterpret_cast<const void*>(&scale_in_look),
    reinterpret_cast<const void*>(&plan_monitor_look),
    reinterpret_cast<const void*>(
        static_cast<row_span (*)(monitor_look&, const native_frame&, std::uint8_t*,
                                 std::ptrdiff_t)>(&draw_monitor_look)),
    reinterpret_cast<const void*>(&say_shown_sharp),
    reinterpret_cast<const void*>(&picture_of_span)};

}  // namespace

std::unique_ptr<presenter> open_window_presenter(const char* title, std::string& why_not,
                                                 bool& module_failed) {
  module_failed = false;
  // Without a display to try, SDL is not even loaded.
  const video_drivers drivers = video_drivers_to_try(
      std::getenv("SDL_VIDEODRIVER"), std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"));
  if (drivers.names.empty()) {
    why_not = drivers.why_none;
    return nullptr;
  }
  // The window's presentation of motion, understood before anything is loaded.
  try {
    motion_from_environment();
    display_hz_from_environment();
  } catch (const std::invalid_argument& error) {
    why_not = error.what();
    return nullptr;
  }
  const auto make = reinterpret_cast<window_module_function>(
      module_function(window_module_file, window_module_entry, why_not));
  if (!make) {
    module_failed = true;
    return nullptr;
  }
  return std::unique_ptr<presenter>(make(title, &why_not));
}

}  // namespace platform
