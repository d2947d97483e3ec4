#include "platform/key_mapping.h"

#include <SDL2/SDL_keyboard.h>

#include <array>

#include "platform/cp437.h"

namespace platform {
namespace {

struct extended_key {
  SDL_Keycode key;
  std::uint8_t scan, with_shift, with_ctrl, with_alt;  // 0: the plain scan code
};

// The PC keyboard's scan codes for the extended keys, with the codes the BIOS gave
// the function keys under Shift, Ctrl and Alt.
constexpr std::array<extended_key, 20> extended_keys = {{
    {SDLK_F1, 59, 84, 94, 104},   {SDLK_F2, 60, 85, 95, 105},   {SDLK_F3, 61, 86, 96, 106},
    {SDLK_F4, 62, 87, 97, 107},   {SDLK_F5, 63, 88, 98, 108},   {SDLK_F6, 64, 89, 99, 109},
    {SDLK_F7, 65, 90, 100, 110},  {SDLK_F8, 66, 91, 101, 111},  {SDLK_F9, 67, 92, 102, 112},
    {SDLK_F10, 68, 93, 103, 113}, {SDLK_UP, 72, 0, 0, 0},       {SDLK_DOWN, 80, 0, 0, 0},
    {SDLK_LEFT, 75, 0, 115, 0},   {SDLK_RIGHT, 77, 0, 116, 0},  {SDLK_HOME, 71, 0, 119, 0},
    {SDLK_END, 79, 0, 117, 0},    {SDLK_PAGEUP, 73, 0, 132, 0}, {SDLK_PAGEDOWN, 81, 0, 118, 0},
    {SDLK_INSERT, 82, 0, 0, 0},   {SDLK_DELETE, 83, 0, 0, 0},
}};

std::string extended(std::uint8_t scan) { return std::string{'\0', static_cast<char>(scan)}; }

// The code-page-437 byte of a Unicode character, or -1 when the code page lacks it.
int cp437_code_of(char32_t c) {
  if (c >= 32 && c < 127) return static_cast<int>(c);
  for (int code = 128; code < 256; ++code) {
    if (cp437_unicode[code] == c) return code;
  }
  return -1;
}

}  // namespace

std::string key_string_of_press(const key_press& press) {
  switch (press.key) {
    case SDLK_ESCAPE:
      return "\x1b";
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return press.alt ? "" : "\r";
    case SDLK_BACKSPACE:
      return "\b";
    case SDLK_TAB:
      return press.shift ? extended(15) : "\t";
    default:
      break;
  }
  // Ctrl with a letter gives its control code, 1 to 26, as on the PC.
  if (press.ctrl && !press.alt && press.key >= SDLK_a && press.key <= SDLK_z) {
    return std::string(1, static_cast<char>(press.key - SDLK_a + 1));
  }
  for (const extended_key& k : extended_keys) {
    if (k.key != press.key) continue;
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
    int extra = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    if (extra < 0) continue;  // a stray continuation byte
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
  if (press.key == SDLK_F11) return window_action::toggle_fullscreen;
  if (press.alt && (press.key == SDLK_RETURN || press.key == SDLK_KP_ENTER)) {
    return window_action::toggle_fullscreen;
  }
  if (press.key == SDLK_PRINTSCREEN) return window_action::screenshot;
  return window_action::none;
}

std::int32_t key_named(const char* name) { return SDL_GetKeyFromName(name); }

}  // namespace platform
