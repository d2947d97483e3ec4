/*
 * Feeds fixed byte strings to the terminal key decoder and compares the keys and events that come
 * out, with no real terminal. Small builders make the expected values, and a one-shot helper feeds
 * a whole string and then lets the input run out. A large table covers the single cases, and a
 * second one crosses the cursor block with its modifiers and checks the path from named key
 * presses against the same codes. The last tests drive a decoder by hand or cut sequences short,
 * because what is held between reads can't be seen through the helper.
 */
#include "platform/terminal/terminal_keys.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/key_mapping.h"

namespace {

using platform::terminal_key;

// A key carries its characters in the string and leaves the value list empty, the reverse of what
// event() builds.
terminal_key key(std::string s) { return {terminal_key::key, std::move(s), {}}; }
// Keys without a character are two chars, a zero and then the code. The string is built from a
// char list because a literal starting with a zero would convert to an empty string. Codes above
// 0x7F, such as 0x85 for F11, keep their byte through the cast even where char is signed.
terminal_key extended(int scan) { return key(std::string{'\0', static_cast<char>(scan)}); }
terminal_key event(terminal_key::kind_type kind, std::vector<int> values = {}) {
  return {kind, {}, std::move(values)};
}
const terminal_key interrupt = event(terminal_key::interrupt);
const terminal_key quit = event(terminal_key::quit);
const terminal_key pause = event(terminal_key::pause);
const terminal_key suspend = event(terminal_key::suspend);

// Each call starts with a new decoder, so no case inherits a half-read sequence. Expiring at the
// end stands for the input going quiet: without it the case "\x1b" would yield nothing, since a
// lone Esc is held as the possible start of a sequence.
std::vector<terminal_key> decode(std::string_view bytes) {
  platform::terminal_key_decoder decoder;
  std::vector<terminal_key> out;
  platform::feed_terminal_bytes(decoder, bytes, out);
  platform::expire_pending(decoder, out);
  return out;
}

struct decode_case {
  const char* what;
  // A std::string rather than a char pointer, so that the Ctrl+@ case can hold a zero byte.
  std::string bytes;
  std::vector<terminal_key> keys;
};

TEST(TerminalKeys, DecodesCharactersSequencesAndControls) {
  // Some literals are split in two because a hex escape takes every hex digit after it: "\x03"
  // followed directly by b would read as one escape, \x3b. In sequences with a modifier, the
  // second number is 1 plus the modifier bits, and before a final u the first number is the
  // character: 99;5 is c with Ctrl (1 + 4), hence the interrupt.
  const std::vector<decode_case> cases = {
      {"plain characters", "aZ1 ", {key("a"), key("Z"), key("1"), key(" ")}},
      {"Enter and Tab", "\r\t", {key("\r"), key("\t")}},
      {"Backspace sends DEL", "\x7f", {key("\b")}},
      {"Esc alone", "\x1b", {key("\x1b")}},
      {"Esc twice", "\x1b\x1b", {key("\x1b"), key("\x1b")}},
      {"Esc then a cursor key", "\x1b\x1b[A", {key("\x1b"), extended(0x48)}},
      {"cursor keys",
       "\x1b[A\x1b[B\x1b[C\x1b[D",
       {extended(0x48), extended(0x50), extended(0x4D), extended(0x4B)}},
      {"cursor keys in application mode", "\x1bOA\x1bOD", {extended(0x48), extended(0x4B)}},
      {"Home and End both ways",
       "\x1b[H\x1b[F\x1b[1~\x1b[4~",
       {extended(0x47), extended(0x4F), extended(0x47), extended(0x4F)}},
      {"Insert Delete PgUp PgDn",
       "\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
       {extended(0x52), extended(0x53), extended(0x49), extended(0x51)}},
      {"F1 to F4",
       "\x1bOP\x1bOQ\x1bOR\x1bOS",
       {extended(0x3B), extended(0x3C), extended(0x3D), extended(0x3E)}},
      {"F5 F10 F11 F12",
       "\x1b[15~\x1b[21~\x1b[23~\x1b[24~",
       {extended(0x3F), extended(0x44), extended(0x85), extended(0x86)}},
      {"Linux console F1 and F5", "\x1b[[A\x1b[[E", {extended(0x3B), extended(0x3F)}},
      {"Ctrl+Left and Alt+Up", "\x1b[1;5D\x1b[1;3A", {extended(0x73), extended(0x98)}},
      {"Shift+F1 and Ctrl+F12", "\x1b[1;2P\x1b[24;5~", {extended(0x54), extended(0x8A)}},
      {"Shift+Tab", "\x1b[Z", {extended(0x0F)}},
      {"Alt+letter and Alt+digit",
       "\x1bx\x1b"
       "1",
       {extended(0x2D), extended(0x78)}},
      {"Esc before a character without an Alt code", "\x1b!", {key("\x1b"), key("!")}},
      {"Ctrl+C is the interrupt",
       "a\x03"
       "b",
       {key("a"), interrupt, key("b")}},
      {"Ctrl+C reported by code point", "\x1b[99;5u", {interrupt}},
      {"Esc reported by code point", "\x1b[27u", {key("\x1b")}},
      {"Ctrl+@", std::string(1, '\0'), {extended(0x03)}},
      {"mouse and focus reports are no keys", "\x1b[<0;10;5M\x1b[I", {}},
      {"Ctrl+Q quits, Ctrl+P and Pause pause",
       "\x11\x10\x1b[57362u\x1b[113;5u",
       {quit, pause, pause, quit}},
      {"other Ctrl letters stay keys", "\x01\x19", {key("\x01"), key("\x19")}},
      {"Ctrl+Z stops, as the terminal's own key", "\x1a\x1b[122;5u", {suspend, suspend}},
      {"device attributes",
       "\x1b[?63;1;2;4;6c",
       {event(terminal_key::attributes, {63, 1, 2, 4, 6})}},
      {"device attributes longer than 32 bytes, as xterm's as a VT420 or VT520",
       "\x1b[?65;1;2;4;6;8;9;15;16;17;18;21;22;28;29c",
       {event(terminal_key::attributes, {65, 1, 2, 4, 6, 8, 9, 15, 16, 17, 18, 21, 22, 28, 29})}},
      {"text area and cell sizes in pixels",
       "\x1b[4;480;640t\x1b[6;16;8t",
       {event(terminal_key::text_area_pixels, {480, 640}),
        event(terminal_key::cell_pixels, {16, 8})}},
      {"colour registers", "\x1b[?1;0;256S", {event(terminal_key::graphics_setting, {1, 0, 256})}},
      {"the image protocol took the query, then a key",
       "\x1b_Gi=31;OK\x1b\\x",
       {event(terminal_key::image_answer, {1}), key("x")}},
      {"the image protocol refused it",
       "\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\",
       {event(terminal_key::image_answer, {0})}},
      {"other strings are no keys",
       "\x1bP>|term 1\x1b\\\x1b]11;rgb:0/0/0\x07"
       "a",
       {key("a")}},
      {"unknown sequence dropped", "\x1b[99~x", {key("x")}},
      {"UTF-8 character of code page 437", "\xc3\xa9\xe2\x96\x88", {key("\x82"), key("\xdb")}},
      {"UTF-8 character outside it",
       "\xe2\x82\xac"
       "a",
       {key("a")}},
      {"broken UTF-8 then ASCII",
       "\xc3"
       "a\xff",
       {key("a")}},
      {"control byte inside a sequence", "\x1b[1\r", {key("\r")}},
  };
  // EXPECT rather than ASSERT, so one failing case doesn't hide those after it.
  for (const decode_case& c : cases) EXPECT_EQ(decode(c.bytes), c.keys) << c.what;
}

// The keys of the cursor block alone and with Shift, Ctrl and Alt, as the terminal sends
// them and as the window and the page name them: the codes the PC's enhanced keyboard
// gives (with Shift the key's own).
TEST(TerminalKeys, CursorBlockKeysGiveThePcCodesUnderEveryModifier) {
  const struct {
    const char* name;
    const char* sequence;  // what xterm sends, "%s" where the modifier goes
    const char* plain;     // without a modifier
    int codes[4];          // plain, Shift, Ctrl, Alt
  } keys[] = {
      {"Insert", "\x1b[2;%s~", "\x1b[2~", {0x52, 0x52, 0x92, 0xA2}},
      {"Delete", "\x1b[3;%s~", "\x1b[3~", {0x53, 0x53, 0x93, 0xA3}},
      {"Home", "\x1b[1;%sH", "\x1b[H", {0x47, 0x47, 0x77, 0x97}},
      {"End", "\x1b[1;%sF", "\x1b[F", {0x4F, 0x4F, 0x75, 0x9F}},
      {"PageUp", "\x1b[5;%s~", "\x1b[5~", {0x49, 0x49, 0x84, 0x99}},
      {"PageDown", "\x1b[6;%s~", "\x1b[6~", {0x51, 0x51, 0x76, 0xA1}},
      {"Up", "\x1b[1;%sA", "\x1b[A", {0x48, 0x48, 0x8D, 0x98}},
      {"Down", "\x1b[1;%sB", "\x1b[B", {0x50, 0x50, 0x91, 0xA0}},
      {"Right", "\x1b[1;%sC", "\x1b[C", {0x4D, 0x4D, 0x74, 0x9D}},
      {"Left", "\x1b[1;%sD", "\x1b[D", {0x4B, 0x4B, 0x73, 0x9B}},
  };
  // The rows must stay in the order of the codes columns above, plain, Shift, Ctrl, Alt, because
  // one index m picks from both tables.
  const struct {
    const char* what;
    const char* parameter;  // xterm's: 1 + (Shift 1, Alt 2, Ctrl 4)
    bool shift, ctrl, alt;
  } modifiers[] = {{"plain", "", false, false, false},
                   {"Shift", "2", true, false, false},
                   {"Ctrl", "5", false, true, false},
                   {"Alt", "3", false, false, true}};
  for (const auto& k : keys)
    for (int m = 0; m < 4; ++m) {
      SCOPED_TRACE(std::string(modifiers[m].what) + "+" + k.name);
      char sequence[32];
      // The table's sequence is itself the format, so it must hold exactly one %s and no other
      // percent sign. Ctrl+Insert turns "\x1b[2;%s~" into "\x1b[2;5~", expected to give 0x92.
      std::snprintf(sequence, sizeof sequence, k.sequence, modifiers[m].parameter);
      // The plain key has its own sequence, since an empty modifier would leave a stray semicolon,
      // as in "\x1b[2;~".
      EXPECT_EQ(decode(m == 0 ? k.plain : sequence), std::vector{extended(k.codes[m])});
      const platform::key_press press{platform::key_named(k.name), modifiers[m].shift,
                                      modifiers[m].ctrl, modifiers[m].alt};
      // Just the strings are compared here, as a press yields a key string and not a terminal_key.
      EXPECT_EQ(platform::key_string_of_press(press), extended(k.codes[m]).key_string);
    }
}

TEST(TerminalKeys, HoldsAnEscapeUntilTheSequenceCompletesOrTheInputGoesQuiet) {
  platform::terminal_key_decoder decoder;
  std::vector<terminal_key> out;
  platform::feed_terminal_bytes(decoder, "\x1b", out);
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(platform::has_pending(decoder));
  // Ctrl+Right arrives in four reads, and nothing may come out before the final C: an Esc released
  // early would leave "[1;5C" to be read as typed characters.
  platform::feed_terminal_bytes(decoder, "[", out);
  platform::feed_terminal_bytes(decoder, "1;5", out);
  EXPECT_TRUE(out.empty());
  platform::feed_terminal_bytes(decoder, "C", out);
  EXPECT_EQ(out, std::vector<terminal_key>{extended(0x74)});
  EXPECT_FALSE(platform::has_pending(decoder));

  out.clear();
  platform::feed_terminal_bytes(decoder, "\x1b", out);
  // A lone Esc is pending but is not an answer, unlike the opened "\x1b_G" string further down, so
  // callers can tell the two waits apart.
  EXPECT_FALSE(platform::pending_answer(decoder));
  platform::expire_pending(decoder, out);
  EXPECT_EQ(out, std::vector<terminal_key>{key("\x1b")});
  EXPECT_FALSE(platform::has_pending(decoder));

  // An answer split between two reads is held whole, and is no key.
  out.clear();
  platform::feed_terminal_bytes(decoder, "\x1b_Gi=31", out);
  EXPECT_TRUE(platform::pending_answer(decoder));
  platform::feed_terminal_bytes(decoder, ";OK\x1b\\", out);
  EXPECT_EQ(out, std::vector<terminal_key>{event(terminal_key::image_answer, {1})});
}

// Expiry treats the leftovers differently. Esc and [ alone are also what Alt+[ sends, so they
// become that key, while a sequence with parameters or two bytes of a three-byte character give
// nothing. After the overlong run the closing ~ is swallowed too, so only the a is left.
TEST(TerminalKeys, CutOffSequencesEndAsTypedOrNotAtAll) {
  EXPECT_EQ(decode("\x1b["), std::vector<terminal_key>{extended(0x1A)});  // Alt+[
  EXPECT_EQ(decode("\x1b[1;"), std::vector<terminal_key>{});
  EXPECT_EQ(decode("\xe2\x96"), std::vector<terminal_key>{});
  // A run of parameter bytes without end is dropped rather than held for ever.
  EXPECT_EQ(decode("\x1b[" + std::string(1000, '1') + "~a"), std::vector<terminal_key>{key("a")});
}

}  // namespace
