/*
 * Picks the drivers to try from the environment values the caller passes in; a driver list given
 * outright decides alone, and the display variables count only without one.
 */
#include "platform/window/video_driver.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace platform {
namespace {

bool set(const char* value) { return value && *value; }

std::string lower(std::string text) {
  // The unsigned char keeps bytes above 127 within tolower's range.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

bool shows_nothing(const std::string& driver) {
  const std::string name = lower(driver);
  return name == "offscreen" || name == "dummy" || name == "evdev";
}

video_drivers video_drivers_to_try(const char* sdl_videodriver, const char* display,
                                   const char* wayland_display) {
  video_drivers result;
  if (set(sdl_videodriver)) {
    std::istringstream list(sdl_videodriver);
    for (std::string name; std::getline(list, name, ',');) {
      // Empty entries, as in "x11,,wayland", are dropped; the names kept hold their order and
      // spelling.
      if (!name.empty() && !shows_nothing(name)) result.names.push_back(name);
    }
    // A list such as "dummy,offscreen" ends here with a reason, without turning to the display
    // variables.
    if (result.names.empty()) {
      result.why_none = std::string("SDL_VIDEODRIVER=") + sdl_videodriver +
                        " names no driver that shows a window";
    }
    return result;
  }
  if (set(display)) result.names.push_back("x11");
  if (set(wayland_display)) result.names.push_back("wayland");
  if (result.names.empty()) result.why_none = "neither DISPLAY nor WAYLAND_DISPLAY is set";
  return result;
}

}  // namespace platform
