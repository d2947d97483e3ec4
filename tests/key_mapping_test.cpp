// The window's keys as the PC's key strings, and the keys the window keeps.
#include "platform/key_mapping.h"

#include <SDL2/SDL_keyboard.h>
#include <gtest/gtest.h>

#include "platform/window/sdl_keys.h"

namespace {

using platform::key_named;
using platform::key_press;

// Builds the two-byte string of an extended key, a zero byte and then the scan code, so scan(59)
// has length 2. The braces list the characters one by one; built from a plain string literal, it
// would end at the zero byte and come out empty.
std::string scan(int code) { return std::string{'\0', static_cast<char>(code)}; }

// The modifiers held choose among blocks of ten codes for the function keys, so a row can be
// checked by counting: F1 is 59 and F10 is 59 + 9 = 68, F1 with Shift is 84, F5 with Ctrl is 94 +
// 4 = 98 and F10 with Alt is 104 + 9 = 113.
TEST(KeyMapping, KeyPressesGiveThePcKeyStrings) {
  const struct {
    const char* name;
    bool shift, ctrl, alt;
    // Held as std::string because the scan strings begin with a zero byte, where a C string
    // comparison would stop.
    std::string expected;
  } cases[] = {
      {"Escape", false, false, false, "\x1b"},
      {"Return", false, false, false, "\r"},
      {"Keypad Enter", false, false, false, "\r"},
      {"Backspace", false, false, false, "\b"},
      {"Tab", false, false, false, "\t"},
      {"Tab", true, false, false, scan(15)},
      {"F1", false, false, false, scan(59)},
      {"F10", false, false, false, scan(68)},
      {"F1", true, false, false, scan(84)},
      {"F5", false, true, false, scan(98)},
      {"F10", false, false, true, scan(113)},
      {"Up", false, false, false, scan(72)},
      {"Down", false, false, false, scan(80)},
      {"Left", false, false, false, scan(75)},
      {"Right", false, false, false, scan(77)},
      {"Home", false, false, false, scan(71)},
      {"End", false, false, false, scan(79)},
      {"PageUp", false, false, false, scan(73)},
      {"PageDown", false, false, false, scan(81)},
      {"Insert", false, false, false, scan(82)},
      {"Delete", false, false, false, scan(83)},
      {"Left", false, true, false, scan(115)},
      {"C", false, true, false, "\x03"},
      {"Z", false, true, false, "\x1a"},
      // Characters come as text; the window's own keys give nothing.
      {"A", false, false, false, ""},
      {"Space", false, false, false, ""},
      {"F11", false, false, false, ""},
      {"Return", false, false, true, ""},
      {"PrintScreen", false, false, false, ""},
      {"Left Shift", true, false, false, ""},
  };
  for (const auto& c : cases) {
    const platform::host_key key = key_named(c.name);
    // Several rows expect an empty string, which a misspelt name might give as well, so the name
    // must first resolve to a real key.
    ASSERT_NE(key, platform::host_key::other) << c.name;
    EXPECT_EQ(platform::key_string_of_press({key, c.shift, c.ctrl, c.alt}), c.expected) << c.name;
  }
}

TEST(KeyMapping, TextGivesCodePageBytes) {
  const struct {
    const char* utf8;
    // One string per character, in order, leaving out characters without a code: the two UTF-8
    // bytes C3 A9 become the single byte 82, while the three bytes of the euro sign leave the list
    // empty.
    std::vector<std::string> expected;
  } cases[] = {
      {"a", {"a"}},
      {"Az~", {"A", "z", "~"}},
      {"\xC3\xA9", {"\x82"}},                  // é
      {"\xC3\x9F", {"\xE1"}},                  // ß
      {"\xE2\x82\xAC", {}},                    // € has no code
      {"\xC2\xA3\xC3\xBC", {"\x9C", "\x81"}},  // £ü
      {"\x7F", {}},                            // a control character
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform::key_strings_of_text(c.utf8), c.expected) << c.utf8;
}

TEST(KeyMapping, WindowKeysAreKeptByTheWindow) {
  using platform::window_action;
  EXPECT_EQ(platform::window_action_of({key_named("F11")}), window_action::toggle_fullscreen);
  // Alt is the last flag in the braces. The same press gives an empty key string in the first
  // test's table, so it acts on the window alone.
  EXPECT_EQ(platform::window_action_of({key_named("Return"), false, false, true}),
            window_action::toggle_fullscreen);
  EXPECT_EQ(platform::window_action_of({key_named("PrintScreen")}), window_action::screenshot);
  EXPECT_EQ(platform::window_action_of({key_named("F12")}), window_action::screenshot);
  EXPECT_EQ(platform::window_action_of({key_named("Q"), false, true}), window_action::quit);
  EXPECT_EQ(platform::window_action_of({key_named("Q")}), window_action::none);
  EXPECT_EQ(platform::window_action_of({key_named("Pause")}), window_action::pause);
  EXPECT_EQ(platform::window_action_of({key_named("P"), false, true}), window_action::pause);
  // Shift makes no difference to V, while Ctrl takes the action away.
  EXPECT_EQ(platform::window_action_of({key_named("V")}), window_action::toggle_look);
  EXPECT_EQ(platform::window_action_of({key_named("V"), true}), window_action::toggle_look);
  EXPECT_EQ(platform::window_action_of({key_named("V"), false, true}), window_action::none);
  EXPECT_TRUE(platform::typed_by_presenter_key("v"));
  EXPECT_FALSE(platform::typed_by_presenter_key("w"));
  // Without modifiers these two stay with the program: the first test expects their key strings,
  // \r and \x1b.
  EXPECT_EQ(platform::window_action_of({key_named("Return")}), window_action::none);
  EXPECT_EQ(platform::window_action_of({key_named("Escape")}), window_action::none);
}

}  // namespace

namespace {

// Both lookups get the same name, so a spelling that differs from SDL's shows up as a mismatch.
TEST(KeyMapping, SdlKeysMapOntoTheHostKeysOfTheSameName) {
  for (const char* name :
       {"Escape",   "Return", "Keypad Enter", "Backspace",   "Tab",   "Space",      "F1",  "F10",
        "F12",      "Up",     "Down",         "Left",        "Right", "Home",       "End", "PageUp",
        "PageDown", "Insert", "Delete",       "PrintScreen", "Pause", "Left Shift", "A",   "Q",
        "Z"}) {
    const platform::host_key key = key_named(name);
    ASSERT_NE(key, platform::host_key::other) << name;
    EXPECT_EQ(platform::host_key_of(SDL_GetKeyFromName(name)), key) << name;
  }
  // SDL knows a key of this name but the window has no host key for it, so it must come out as
  // other.
  EXPECT_EQ(platform::host_key_of(SDL_GetKeyFromName("Menu")), platform::host_key::other);
}

}  // namespace
