#include "platform/terminal/terminal_keys.h"

#include <array>
#include <cstdint>
#include <optional>

#include "platform/font.h"
#include "platform/key_mapping.h"

namespace platform {
namespace {

constexpr char escape = '\x1b';
// An escape sequence longer than this is neither a key nor an answer: it is dropped.
// Mended: the device attributes of a terminal with many features run past 32 bytes
// (xterm's as a VT420 has 35), and were dropped as too long.
constexpr std::size_t longest_sequence = 512;
// A string sequence (an answer in ESC _ ... ESC \\, ESC P ... or ESC ] ...) longer than
// this is no answer of ours: it is dropped.
constexpr std::size_t longest_string = 4096;
// The code the terminals that report keys by their code point give the Pause key.
constexpr int pause_key_code = 57362;

// The PC scan codes of a key of the cursor block or a function key, alone and with
// Shift, Ctrl and Alt held (the enhanced keyboard's codes; Alt wins over Ctrl over Shift).
struct scan_codes {
  std::uint8_t plain, shift, ctrl, alt;
};

constexpr scan_codes key_up{0x48, 0x48, 0x8D, 0x98};
constexpr scan_codes key_down{0x50, 0x50, 0x91, 0xA0};
constexpr scan_codes key_right{0x4D, 0x4D, 0x74, 0x9D};
constexpr scan_codes key_left{0x4B, 0x4B, 0x73, 0x9B};
constexpr scan_codes key_home{0x47, 0x47, 0x77, 0x97};
constexpr scan_codes key_end{0x4F, 0x4F, 0x75, 0x9F};
constexpr scan_codes key_insert{0x52, 0x52, 0x92, 0xA2};
constexpr scan_codes key_delete{0x53, 0x53, 0x93, 0xA3};
constexpr scan_codes key_page_up{0x49, 0x49, 0x84, 0x99};
constexpr scan_codes key_page_down{0x51, 0x51, 0x76, 0xA1};
constexpr scan_codes key_centre{0x4C, 0x4C, 0x8F, 0x4C};  // keypad 5

constexpr scan_codes function_key(int n) {
  if (n == 11) return {0x85, 0x87, 0x89, 0x8B};
  if (n == 12) return {0x86, 0x88, 0x8A, 0x8C};
  const auto base = static_cast<std::uint8_t>(0x3B + n - 1);
  return {base, static_cast<std::uint8_t>(base + 0x19), static_cast<std::uint8_t>(base + 0x23),
          static_cast<std::uint8_t>(base + 0x2D)};
}

std::string extended(std::uint8_t scan) { return std::string{'\0', static_cast<char>(scan)}; }

void put_key(std::vector<terminal_key>& out, std::string key_string) {
  out.push_back({terminal_key::key, std::move(key_string), {}});
}

void put_kind(std::vector<terminal_key>& out, terminal_key::kind_type kind,
              std::vector<int> values = {}) {
  out.push_back({kind, {}, std::move(values)});
}

void put_character(std::vector<terminal_key>& out, std::uint8_t code) {
  if (code == 3) {
    put_kind(out, terminal_key::interrupt);
    return;
  }
  if (code == 26) {
    put_kind(out, terminal_key::suspend);
    return;
  }
  if (code >= 1 && code <= 26) {  // Ctrl with a letter: the presenter's keys among them
    const key_press press{static_cast<host_key>(static_cast<int>(host_key::a) + code - 1), false,
                          true, false};
    const window_action action = window_action_of(press);
    if (action == window_action::quit) return put_kind(out, terminal_key::quit);
    if (action == window_action::pause) return put_kind(out, terminal_key::pause);
  }
  if (code == 0x7F) code = 8;  // the Backspace key of most terminals
  if (code == 0) {
    put_key(out, extended(0x03));  // Ctrl+@ gives 0 with the scan code of the 2 key
    return;
  }
  put_key(out, std::string(1, static_cast<char>(code)));
}

// xterm's modifier parameter: 1 + (Shift 1, Alt 2, Ctrl 4).
std::uint8_t with_modifier(const scan_codes& codes, int modifier) {
  const int held = modifier > 1 ? modifier - 1 : 0;
  if (held & 2) return codes.alt;
  if (held & 4) return codes.ctrl;
  if (held & 1) return codes.shift;
  return codes.plain;
}

// The scan code of a key of the main block on the US layout, for Alt combinations.
std::optional<std::uint8_t> main_block_scan(char c) {
  static constexpr std::string_view rows[] = {"qwertyuiop[]", "asdfghjkl;'`", "\\zxcvbnm,./"};
  static constexpr std::uint8_t starts[] = {0x10, 0x1E, 0x2B};
  if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (int r = 0; r < 3; ++r) {
    const auto at = rows[r].find(c);
    if (at != std::string_view::npos) return static_cast<std::uint8_t>(starts[r] + at);
  }
  return std::nullopt;
}

// Esc followed at once by a character: the terminal's way of sending Alt with the key.
bool put_alt_key(std::vector<terminal_key>& out, char c) {
  std::optional<std::uint8_t> scan;
  if (c >= '1' && c <= '9')
    scan = static_cast<std::uint8_t>(0x78 + (c - '1'));
  else if (c == '0')
    scan = 0x81;
  else if (c == '-')
    scan = 0x82;
  else if (c == '=')
    scan = 0x83;
  else if (c == 0x7F || c == 8)
    scan = 0x0E;
  else if (c == '\r')
    scan = 0x1C;
  else
    scan = main_block_scan(c);
  if (!scan) return false;
  put_key(out, extended(*scan));
  return true;
}

std::vector<int> parameters_of(std::string_view text) {
  std::vector<int> values{0};
  for (char c : text) {
    if (c == ';' || c == ':') {
      values.push_back(0);
    } else if (c >= '0' && c <= '9') {
      int& v = values.back();
      if (v < 100000) v = v * 10 + (c - '0');
    }
  }
  return values;
}

const scan_codes* letter_key(char final) {
  switch (final) {
    case 'A':
      return &key_up;
    case 'B':
      return &key_down;
    case 'C':
      return &key_right;
    case 'D':
      return &key_left;
    case 'H':
      return &key_home;
    case 'F':
      return &key_end;
    case 'E':
      return &key_centre;
    default:
      return nullptr;
  }
}

std::optional<scan_codes> function_letter(char final) {
  if (final >= 'P' && final <= 'S') return function_key(final - 'P' + 1);
  return std::nullopt;
}

std::optional<scan_codes> tilde_key(int number) {
  switch (number) {
    case 1:
    case 7:
      return key_home;
    case 2:
      return key_insert;
    case 3:
      return key_delete;
    case 4:
    case 8:
      return key_end;
    case 5:
      return key_page_up;
    case 6:
      return key_page_down;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return function_key(number - 10);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return function_key(number - 11);
    case 23:
      return function_key(11);
    case 24:
      return function_key(12);
    default:
      return std::nullopt;
  }
}

// The terminal's answers among the control sequences: true when this was one (or any
// other report, which is no key either).
bool decode_answer(std::string_view body, char final, std::vector<terminal_key>& out) {
  if (!body.empty() && body[0] == '?') {
    const std::vector<int> p = parameters_of(body.substr(1));
    if (final == 'c') put_kind(out, terminal_key::attributes, p);
    if (final == 'S' && p.size() >= 3) put_kind(out, terminal_key::graphics_setting, p);
    return true;
  }
  // Sequences with another private marker are reports too (mouse, focus, versions).
  if (!body.empty() && (body[0] == '<' || body[0] == '>' || body[0] == '=')) return true;
  if (final == 't') {
    const std::vector<int> p = parameters_of(body);
    if (p.size() == 3 && p[0] == 4) put_kind(out, terminal_key::text_area_pixels, {p[1], p[2]});
    if (p.size() == 3 && p[0] == 6) put_kind(out, terminal_key::cell_pixels, {p[1], p[2]});
    return true;
  }
  return false;
}

// A complete control sequence ESC [ parameters final. Unknown ones are dropped.
void decode_control_sequence(std::string_view body, char final, std::vector<terminal_key>& out) {
  if (decode_answer(body, final, out)) return;
  const std::vector<int> p = parameters_of(body);
  const int modifier = p.size() > 1 ? p[1] : 1;
  if (const scan_codes* k = letter_key(final)) {
    put_key(out, extended(with_modifier(*k, modifier)));
  } else if (auto f = function_letter(final)) {
    put_key(out, extended(with_modifier(*f, modifier)));
  } else if (final == '~') {
    if (auto k = tilde_key(p[0])) put_key(out, extended(with_modifier(*k, modifier)));
  } else if (final == 'Z') {
    put_key(out, extended(0x0F));  // Shift+Tab
  } else if (final == 'u' && p[0] == pause_key_code) {
    put_kind(out, terminal_key::pause);
  } else if (final == 'u' && p[0] > 0 && p[0] < 128) {
    // A key reported by its code point (terminals that report keys unambiguously).
    auto code = static_cast<std::uint8_t>(p[0]);
    const int held = modifier > 1 ? modifier - 1 : 0;
    if ((held & 4) && ((code >= 'a' && code <= 'z') || (code >= '@' && code <= '_'))) code &= 0x1F;
    put_character(out, code);
  }
}

// The character of code page 437 that shows a Unicode code point, if there is one.
std::optional<std::uint8_t> code_page_byte(char32_t point) {
  if (point < 0x80) return static_cast<std::uint8_t>(point);
  static const std::array<char32_t, 256> shown = [] {
    std::array<char32_t, 256> table{};
    for (int code = 0; code < 256; ++code)
      table[code] = unicode_of(static_cast<std::uint8_t>(code));
    return table;
  }();
  for (int code = 128; code < 256; ++code)
    if (shown[code] == point) return static_cast<std::uint8_t>(code);
  return std::nullopt;
}

std::size_t utf8_length(std::uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

void decode_utf8(std::string_view bytes, std::vector<terminal_key>& out) {
  const auto lead = static_cast<std::uint8_t>(bytes[0]);
  char32_t point = lead & (bytes.size() == 2 ? 0x1F : bytes.size() == 3 ? 0x0F : 0x07);
  for (std::size_t i = 1; i < bytes.size(); ++i)
    point = (point << 6) | (static_cast<std::uint8_t>(bytes[i]) & 0x3F);
  if (auto code = code_page_byte(point)) put_key(out, std::string(1, static_cast<char>(*code)));
}

bool is_continuation(char c) { return (static_cast<std::uint8_t>(c) & 0xC0) == 0x80; }

// The introducers of string sequences: application program command (the image protocol's
// answers), device control string and operating system command.
bool starts_string(char c) { return c == '_' || c == 'P' || c == ']'; }

// A complete string sequence, its introducer and body without the terminator.
void decode_string(std::string_view body, std::vector<terminal_key>& out) {
  if (body.size() < 2 || body[0] != '_' || body[1] != 'G') return;
  const std::string id = "i=" + std::to_string(image_query_id);
  const auto at = body.find(id);
  if (at == std::string_view::npos) return;
  const auto message = body.find(';');
  const bool took = message != std::string_view::npos && body.substr(message + 1) == "OK";
  put_kind(out, terminal_key::image_answer, {took ? 1 : 0});
}

// One byte with nothing held.
void start_byte(terminal_key_decoder& d, char c, std::vector<terminal_key>& out) {
  const auto code = static_cast<std::uint8_t>(c);
  if (c == escape || utf8_length(code) > 0) {
    d.pending.assign(1, c);
  } else if (code < 0x80) {
    put_character(out, code);
  }
  // Other bytes at or above 128 are no valid start of a character: dropped.
}

void feed_byte(terminal_key_decoder& d, char c, std::vector<terminal_key>& out) {
  std::string& p = d.pending;
  if (d.discarding) {
    const auto code = static_cast<std::uint8_t>(c);
    if (code >= 0x20 && code <= 0x3F) return;
    d.discarding = false;
    if (code >= 0x40 && code <= 0x7E) return;
  }
  if (p.empty()) {
    start_byte(d, c, out);
    return;
  }
  if (p[0] != escape) {  // a UTF-8 character in progress
    if (!is_continuation(c)) {
      p.clear();
      start_byte(d, c, out);
      return;
    }
    p.push_back(c);
    if (p.size() == utf8_length(static_cast<std::uint8_t>(p[0]))) {
      decode_utf8(p, out);
      p.clear();
    }
    return;
  }
  if (p.size() >= 2 && starts_string(p[1])) {  // a string sequence, until ST or BEL
    const bool terminated =
        c == '\a' || (c == '\\' && p.back() == escape) || p.size() > longest_string;
    if (!terminated) {
      p.push_back(c);
      return;
    }
    if (p.size() <= longest_string) {
      std::string_view body(p);
      body.remove_prefix(1);
      if (c == '\\') body.remove_suffix(1);
      decode_string(body, out);
    }
    p.clear();
    return;
  }
  if (p.size() == 1) {  // Esc, then this byte
    if (c == '[' || c == 'O' || starts_string(c)) {
      p.push_back(c);
    } else if (c == escape) {
      put_key(out, "\x1b");  // Esc twice: the first one was Esc alone
    } else {
      p.clear();
      if (!put_alt_key(out, c)) {
        put_key(out, "\x1b");
        start_byte(d, c, out);
      }
    }
    return;
  }
  const bool ss3 = p[1] == 'O';
  const auto code = static_cast<std::uint8_t>(c);
  if (!ss3 && p == "\x1b[[") {  // the Linux console's F1 to F5: ESC [ [ A to E
    p.clear();
    if (c >= 'A' && c <= 'E') put_key(out, extended(function_key(c - 'A' + 1).plain));
    return;
  }
  if (!ss3 && p.size() == 2 && c == '[') {
    p.push_back(c);
    return;
  }
  if (code >= 0x20 && code <= 0x3F) {  // parameter and intermediate bytes
    p.push_back(c);
    if (p.size() > longest_sequence) {
      p.clear();
      d.discarding = true;
    }
    return;
  }
  if (code >= 0x40 && code <= 0x7E) {  // the final byte
    const std::string body = p.substr(2);
    p.clear();
    if (!ss3) {
      decode_control_sequence(body, c, out);
    } else {
      const std::vector<int> params = parameters_of(body);
      const int modifier = params.size() > 1 ? params[1] : (params[0] > 0 ? params[0] : 1);
      if (const scan_codes* k = letter_key(c))
        put_key(out, extended(with_modifier(*k, modifier)));
      else if (auto f = function_letter(c))
        put_key(out, extended(with_modifier(*f, modifier)));
    }
    return;
  }
  // A control byte inside a sequence: the sequence was broken off; the byte stands alone.
  p.clear();
  start_byte(d, c, out);
}

}  // namespace

void feed_terminal_bytes(terminal_key_decoder& decoder, std::string_view bytes,
                         std::vector<terminal_key>& out) {
  for (char c : bytes) feed_byte(decoder, c, out);
}

void expire_pending(terminal_key_decoder& decoder, std::vector<terminal_key>& out) {
  std::string& p = decoder.pending;
  if (p == "\x1b") {
    put_key(out, "\x1b");
  } else if (p.size() == 2 && p[0] == escape) {
    put_alt_key(out, p[1]);  // Alt+[ or Alt+O
  }
  // A sequence or character cut off in the middle is no key.
  p.clear();
  decoder.discarding = false;
}

bool has_pending(const terminal_key_decoder& decoder) { return !decoder.pending.empty(); }

bool pending_answer(const terminal_key_decoder& decoder) {
  const std::string& p = decoder.pending;
  return p.size() > 2 && p[0] == escape && starts_string(p[1]);
}

}  // namespace platform
