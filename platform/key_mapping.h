#pragma once
// What the window's keys mean: the key strings of the PC keyboard that poll_key hands the
// program, and the few keys the window keeps for itself. Keys are SDL key codes, passed
// as plain integers so that this header needs no SDL.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct key_press {
  std::int32_t key;  // an SDL key code
  bool shift = false, ctrl = false, alt = false;
};

// The key string of a key press that is not a typed character: Esc, Enter, Backspace,
// Tab, Ctrl with a letter, and the extended keys as 0 and their PC scan code. Empty for
// keys that give no key string here (characters come as text).
std::string key_string_of_press(const key_press& press);

// The key strings of typed text (UTF-8): one byte per character that code page 437 has;
// control characters and characters outside it give none.
std::vector<std::string> key_strings_of_text(std::string_view utf8);

// The keys that belong to the window and never reach the program.
enum class window_action { none, toggle_fullscreen, screenshot };
window_action window_action_of(const key_press& press);

// The SDL key code of a key name ("Escape", "F1", "Up"), for key lists and tests.
std::int32_t key_named(const char* name);

}  // namespace platform
