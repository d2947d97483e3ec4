// The browser's keydowns as the PC's key strings, and the keys the page keeps.
#include "platform/web/web_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::browser_key_of;
using platform::host_key;
using platform::host_key_of_event;
using platform::window_action;

std::string scan(int code) { return std::string{'\0', static_cast<char>(code)}; }

TEST(WebKeys, CodesNameTheHostKeys) {
  const struct {
    const char *code, *key;
    host_key expected;
  } cases[] = {
      {"Escape", "Escape", host_key::escape},
      {"Enter", "Enter", host_key::enter},
      {"NumpadEnter", "Enter", host_key::keypad_enter},
      {"ArrowLeft", "ArrowLeft", host_key::left},
      {"PageDown", "PageDown", host_key::page_down},
      {"F1", "F1", host_key::f1},
      {"F12", "F12", host_key::f12},
      {"F13", "F13", host_key::other},
      {"Pause", "Pause", host_key::pause},
      {"ShiftRight", "Shift", host_key::shift},
      {"KeyQ", "q", host_key::q},
      // A letter follows the layout: the key in Q's place types 'a' on AZERTY.
      {"KeyQ", "a", host_key::a},
      // A key that types no Latin letter keeps its place's letter.
      {"KeyQ", "\xd0\xb9", host_key::q},
      {"Digit1", "1", host_key::other},
      {"MetaLeft", "Meta", host_key::other},
  };
  for (const auto& c : cases)
    EXPECT_EQ(host_key_of_event(c.code, c.key), c.expected) << c.code << " " << c.key;
}

TEST(WebKeys, KeydownsGiveThePcKeyStrings) {
  const struct {
    const char *code, *key;
    bool shift, ctrl, alt;
    std::vector<std::string> expected;
  } cases[] = {
      {"Escape", "Escape", false, false, false, {"\x1b"}},
      {"Enter", "Enter", false, false, false, {"\r"}},
      {"Tab", "Tab", true, false, false, {scan(15)}},
      {"F1", "F1", true, false, false, {scan(84)}},
      {"ArrowUp", "ArrowUp", false, false, false, {scan(72)}},
      {"ArrowLeft", "ArrowLeft", false, true, false, {scan(115)}},
      {"KeyC", "c", false, true, false, {"\x03"}},
      // Characters come from the key's text, in code page 437.
      {"KeyA", "a", false, false, false, {"a"}},
      {"KeyA", "A", true, false, false, {"A"}},
      {"Space", " ", false, false, false, {" "}},
      {"Digit1", "!", true, false, false, {"!"}},
      {"Quote", "\xc3\xa9", false, false, false, {"\x82"}},
      // AltGr arrives as Ctrl+Alt and still types its character.
      {"KeyE", "\xe2\x82\xac", false, true, true, {}},
      {"Digit2", "@", false, true, true, {"@"}},
      // Named keys that give nothing, and Ctrl with a key that is no letter.
      {"ShiftLeft", "Shift", true, false, false, {}},
      {"CapsLock", "CapsLock", false, false, false, {}},
      {"Digit1", "1", false, true, false, {}},
  };
  for (const auto& c : cases) {
    const platform::browser_key k = browser_key_of(c.code, c.key, c.shift, c.ctrl, c.alt);
    EXPECT_EQ(k.action, window_action::none) << c.code;
    EXPECT_EQ(k.key_strings, c.expected) << c.code << " " << c.key;
  }
}

TEST(WebKeys, ThePageKeepsItsOwnKeys) {
  const struct {
    const char *code, *key;
    bool ctrl, alt;
    window_action expected;
  } cases[] = {
      {"F11", "F11", false, false, window_action::toggle_fullscreen},
      {"Enter", "Enter", false, true, window_action::toggle_fullscreen},
      {"F12", "F12", false, false, window_action::screenshot},
      {"PrintScreen", "PrintScreen", false, false, window_action::screenshot},
      {"KeyQ", "q", true, false, window_action::quit},
      {"Pause", "Pause", false, false, window_action::pause},
      {"KeyP", "p", true, false, window_action::pause},
  };
  for (const auto& c : cases) {
    const platform::browser_key k = browser_key_of(c.code, c.key, false, c.ctrl, c.alt);
    EXPECT_EQ(k.action, c.expected) << c.code;
    EXPECT_TRUE(k.key_strings.empty()) << c.code;
  }
}

}  // namespace
