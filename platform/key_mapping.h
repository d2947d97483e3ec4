#pragma once
// What a host's keys mean: the key strings of the PC keyboard that poll_key hands the
// program, and the few keys a presenter keeps for itself. Keys are named here
// independently of the host; each presenter maps its own key codes (SDL's, the
// browser's) onto these names.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The host keys that mean something to the PC keyboard or to a presenter. Letters are
// contiguous, so Ctrl with a letter gives its control code by arithmetic.
enum class host_key : std::uint8_t {
  other,
  escape,
  enter,
  keypad_enter,
  backspace,
  tab,
  space,
  f1,
  f2,
  f3,
  f4,
  f5,
  f6,
  f7,
  f8,
  f9,
  f10,
  f11,
  f12,
  up,
  down,
  left,
  right,
  home,
  end,
  page_up,
  page_down,
  insert,
  delete_key,
  print_screen,
  pause,
  shift,
  a,
  b,
  c,
  d,
  e,
  f,
  g,
  h,
  i,
  j,
  k,
  l,
  m,
  n,
  o,
  p,
  q,
  r,
  s,
  t,
  u,
  v,
  w,
  x,
  y,
  z,
};

struct key_press {
  host_key key = host_key::other;
  bool shift = false, ctrl = false, alt = false;
};

// The key string of a key press that is not a typed character: Esc, Enter, Backspace,
// Tab, Ctrl with a letter, and the extended keys as 0 and their PC scan code. Empty for
// keys that give no key string here (characters come as text).
std::string key_string_of_press(const key_press& press);

// The key strings of typed text (UTF-8): one byte per character that code page 437 has;
// control characters and characters outside it give none.
std::vector<std::string> key_strings_of_text(std::string_view utf8);

// The keys that belong to the presenter and never reach the program: full screen
// (Alt+Enter, F11), a screenshot (PrintScreen, F12), quit (Ctrl+Q, ending the run as
// closing the window does), pause (Pause, or Ctrl+P on keyboards without it) and the
// monitor look, sharp or vga (v).
enum class window_action { none, toggle_fullscreen, screenshot, quit, pause, toggle_look };
window_action window_action_of(const key_press& press);

// Whether typed text is the character of a presenter's key (v), which the host sends as
// text too: it is not the program's.
bool typed_by_presenter_key(std::string_view utf8);

// A key by its name ("Escape", "Return", "F1", "Up", "PageUp", "A", "Left Shift"), for
// key lists and tests; host_key::other for a name it does not know.
host_key key_named(std::string_view name);

}  // namespace platform
