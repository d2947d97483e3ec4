#pragma once
// The browser's keys: KeyboardEvent.code (the key's place on the keyboard) and
// KeyboardEvent.key (what it types in the visitor's layout) as the host keys of
// platform/key_mapping.h, which turns them into the PC's key strings.
#include <string>
#include <string_view>
#include <vector>

#include "platform/key_mapping.h"

namespace platform {

// The host key of a keydown. Letters follow the layout (the key that types 'q' is Q, as
// the window takes it), everything else the code; host_key::other for a key that means
// nothing here.
host_key host_key_of_event(std::string_view code, std::string_view key);

struct browser_key {
  window_action action = window_action::none;
  std::vector<std::string> key_strings;  // for the program, oldest first
};

// What a keydown means: a key of the page's own (full screen, screenshot, quit, pause),
// or the key strings the PC would have had from it; the character a key types counts
// where the key itself gives no key string.
browser_key browser_key_of(std::string_view code, std::string_view key, bool shift, bool ctrl,
                           bool alt);

}  // namespace platform
