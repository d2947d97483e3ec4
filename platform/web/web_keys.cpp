#include "platform/web/web_keys.h"

namespace platform {
namespace {

struct named_code {
  std::string_view code;
  host_key key;
};

// The codes whose names differ from key_named's; the others (Escape, Tab, Home, PageUp,
// PrintScreen, Pause, F1 to F12, ...) are the same.
constexpr named_code codes[] = {
    {"Enter", host_key::enter},     {"NumpadEnter", host_key::keypad_enter},
    {"ArrowUp", host_key::up},      {"ArrowDown", host_key::down},
    {"ArrowLeft", host_key::left},  {"ArrowRight", host_key::right},
    {"ShiftLeft", host_key::shift}, {"ShiftRight", host_key::shift},
};

bool is_latin_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The character a key types: KeyboardEvent.key is the character itself for a printable
// key and a name ("Enter", "F1", "Dead") for every other.
bool types_a_character(std::string_view key) {
  if (key.empty()) return false;
  const auto lead = static_cast<unsigned char>(key[0]);
  const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  return key.size() == length;
}

}  // namespace

host_key host_key_of_event(std::string_view code, std::string_view key) {
  // A letter is the one the key types in the layout, else the one of its place.
  if (key.size() == 1 && is_latin_letter(key[0])) return key_named(key);
  if (code.size() == 4 && code.starts_with("Key")) return key_named(code.substr(3));
  for (const named_code& n : codes)
    if (n.code == code) return n.key;
  return code.size() > 1 ? key_named(code) : host_key::other;
}

browser_key browser_key_of(std::string_view code, std::string_view key, bool shift, bool ctrl,
                           bool alt) {
  const key_press press{host_key_of_event(code, key), shift, ctrl, alt};
  browser_key result;
  result.action = window_action_of(press);
  if (result.action != window_action::none) return result;
  if (std::string pc = key_string_of_press(press); !pc.empty()) {
    result.key_strings.push_back(std::move(pc));
  } else if (!(ctrl && !alt) && types_a_character(key)) {  // AltGr is Ctrl+Alt on some hosts
    result.key_strings = key_strings_of_text(key);
  }
  return result;
}

}  // namespace platform
