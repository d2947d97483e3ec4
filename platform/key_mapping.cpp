/*
 * Sorts host key presses and typed text into what the program receives and what the presenter
 * keeps. A press becomes a key string, either one byte or a zero byte and a scan code, while typed
 * UTF-8 becomes one code-page-437 byte per character. The two paths complement each other: a press
 * that types a character gives an empty string here, since the character comes as text. All
 * functions are stateless, and the letter and function-key arithmetic relies on the order of
 * host_key.
 */
#include "platform/key_mapping.h"

#include <array>

#include "platform/cp437.h"

namespace platform {
namespace {

// A zero in a modifier column means that the modifier changes nothing and the plain scan code is
// sent.
struct extended_key {
  host_key key;
  std::uint8_t scan, with_shift, with_ctrl, with_alt;  // 0: the plain scan code
};

// The PC keyboard's scan codes for the extended keys, with the codes the enhanced
// keyboard's BIOS gives them under Shift, Ctrl and Alt (as the terminal decodes them).
constexpr std::array<extended_key, 20> extended_keys = {{
    {host_key::f1, 59, 84, 94, 104},      {host_key::f2, 60, 85, 95, 105},
    {host_key::f3, 61, 86, 96, 106},      {host_key::f4, 62, 87, 97, 107},
    {host_key::f5, 63, 88, 98, 108},      {host_key::f6, 64, 89, 99, 109},
    {host_key::f7, 65, 90, 100, 110},     {host_key::f8, 66, 91, 101, 111},
    {host_key::f9, 67, 92, 102, 112},     {host_key::f10, 68, 93, 103, 113},
    {host_key::up, 72, 0, 141, 152},      {host_key::down, 80, 0, 145, 160},
    {host_key::left, 75, 0, 115, 155},    {host_key::right, 77, 0, 116, 157},
    {host_key::home, 71, 0, 119, 151},    {host_key::end, 79, 0, 117, 159},
    {host_key::page_up, 73, 0, 132, 153}, {host_key::page_down, 81, 0, 118, 161},
    {host_key::insert, 82, 0, 146, 162},  {host_key::delete_key, 83, 0, 147, 163},
}};

// Built from a character list because a string made from a C literal would end at the leading zero
// byte.
std::string extended(std::uint8_t scan) { return std::string{'\0', static_cast<char>(scan)}; }

// The code-page-437 byte of a Unicode character, or -1 when the code page lacks it.
int cp437_code_of(char32_t c) {
  // Printable ASCII has the same codes in both sets. Control characters and 127 go on to the
  // search of the upper half, which starts at 128 and so never yields a code below that.
  if (c >= 32 && c < 127) return static_cast<int>(c);
  for (int code = 128; code < 256; ++code) {
    if (cp437_unicode[code] == c) return code;
  }
  return -1;
}

}  // namespace

std::string key_string_of_press(const key_press& press) {
  switch (press.key) {
    case host_key::escape:
      return "\x1b";
    case host_key::enter:
    case host_key::keypad_enter:
      // Alt+Enter gives no key string because window_action_of takes it for full screen.
      return press.alt ? "" : "\r";
    case host_key::backspace:
      return "\b";
    case host_key::tab:
      return press.shift ? extended(15) : "\t";
    default:
      break;
  }
  // Ctrl with a letter gives its control code, 1 to 26, as on the PC.
  if (press.ctrl && !press.alt && press.key >= host_key::a && press.key <= host_key::z) {
    // Ctrl+C gives 2 + 1 = 3. Ctrl+Q and Ctrl+P give 17 and 16 here too, so a caller must ask
    // window_action_of first to keep them from the program.
    return std::string(
        1, static_cast<char>(static_cast<int>(press.key) - static_cast<int>(host_key::a) + 1));
  }
  for (const extended_key& k : extended_keys) {
    if (k.key != press.key) continue;
    // Alt wins over Ctrl, and Ctrl over Shift. Ctrl+Shift+F1 gives 94, while Shift+Up finds 0 in
    // its column and falls back to the plain 72.
    const std::uint8_t modified = press.alt     ? k.with_alt
                                  : press.ctrl  ? k.with_ctrl
                                  : press.shift ? k.with_shift
                                                : 0;
    return extended(modified ? modified : k.scan);
  }
  return "";
}

std::vector<std::string> key_strings_of_text(std::string_view utf8) {
  std::vector<std::string> keys;
  for (std::size_t at = 0; at < utf8.size();) {
    const auto lead = static_cast<std::uint8_t>(utf8[at++]);
    // The lead byte tells how many continuation bytes follow; 0x80 to 0xBF cannot lead and gives
    // -1.
    int extra = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    if (extra < 0) continue;  // a stray continuation byte
    // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for one, two or three further
    // bytes. For C3 A9 that leaves 3, and the loop makes 3 << 6 | 0x29 = 0xE9.
    char32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
    for (; extra > 0 && at < utf8.size(); --extra) {
      c = c << 6 | (static_cast<std::uint8_t>(utf8[at++]) & 0x3F);
    }
    if (const int code = cp437_code_of(c); code >= 0) {
      keys.emplace_back(1, static_cast<char>(code));
    }
  }
  return keys;
}

window_action window_action_of(const key_press& press) {
  if (press.key == host_key::f11) return window_action::toggle_fullscreen;
  if (press.alt && (press.key == host_key::enter || press.key == host_key::keypad_enter)) {
    return window_action::toggle_fullscreen;
  }
  if (press.key == host_key::print_screen || press.key == host_key::f12)
    return window_action::screenshot;
  if (press.ctrl && !press.alt && press.key == host_key::q) return window_action::quit;
  if (press.key == host_key::pause || (press.ctrl && !press.alt && press.key == host_key::p))
    return window_action::pause;
  // Shift is not tested, so a capital V switches the look too; typed_by_presenter_key matches both
  // cases for the same reason.
  if (press.key == host_key::v && !press.ctrl && !press.alt) return window_action::toggle_look;
  return window_action::none;
}

bool typed_by_presenter_key(std::string_view utf8) { return utf8 == "v" || utf8 == "V"; }

host_key key_named(std::string_view name) {
  struct named {
    std::string_view name;
    host_key key;
  };
  static constexpr named names[] = {
      {"Escape", host_key::escape},
      {"Return", host_key::enter},
      {"Keypad Enter", host_key::keypad_enter},
      {"Backspace", host_key::backspace},
      {"Tab", host_key::tab},
      {"Space", host_key::space},
      {"Up", host_key::up},
      {"Down", host_key::down},
      {"Left", host_key::left},
      {"Right", host_key::right},
      {"Home", host_key::home},
      {"End", host_key::end},
      {"PageUp", host_key::page_up},
      {"PageDown", host_key::page_down},
      {"Insert", host_key::insert},
      {"Delete", host_key::delete_key},
      {"PrintScreen", host_key::print_screen},
      {"Pause", host_key::pause},
      {"Left Shift", host_key::shift},
      {"Right Shift", host_key::shift},
  };
  for (const named& n : names)
    if (n.name == name) return n.key;
  // Setting bit 0x20 folds capitals to small letters, so "A" and "a" name the same key. A lone "F"
  // is taken here as the letter, before the function keys are tried.
  if (name.size() == 1 &&
      ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
    return static_cast<host_key>(static_cast<int>(host_key::a) + ((name[0] | 0x20) - 'a'));
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F') {
    int number = 0;
    for (char c : name.substr(1)) {
      if (c < '0' || c > '9') return host_key::other;
      number = number * 10 + (c - '0');
    }
    // "F10" reads as 10 and lands nine places after f1; "F0" and "F13" fall outside the range and
    // give other.
    if (number >= 1 && number <= 12)
      return static_cast<host_key>(static_cast<int>(host_key::f1) + number - 1);
  }
  return host_key::other;
}

}  // namespace platform
