#pragma once
// Which of SDL's video drivers may open the window. SDL falls back on its own to drivers
// that open windows nobody sees ("offscreen", "dummy", "evdev") or that take over the
// console; a run shown there would show nothing and then wait for ever for a key. So the
// window tries only drivers for the display the environment names.
#include <string>
#include <vector>

namespace platform {

struct video_drivers {
  std::vector<std::string> names;  // in the order to try them; none when empty
  std::string why_none;            // why there is none to try
};

// From the environment's values (nullptr when unset): the drivers of SDL_VIDEODRIVER
// (a comma-separated list) without those that show nothing; else "x11" when DISPLAY is
// set and "wayland" when WAYLAND_DISPLAY is, in SDL's own order.
video_drivers video_drivers_to_try(const char* sdl_videodriver, const char* display,
                                   const char* wayland_display);

// Whether a driver opens windows that no one sees.
bool shows_nothing(const std::string& driver);

}  // namespace platform
