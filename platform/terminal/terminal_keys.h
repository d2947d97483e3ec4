#pragma once
// Turns the bytes a terminal in raw mode sends into the key strings of the PC keyboard:
// characters as their codes, Esc as 27, cursor and function keys (the escape sequences
// of xterm-like terminals and of the Linux console) as 0 and the PC scan code. Ctrl+C is
// reported apart, as the request to end the program.
//
// A lone Esc and the start of an escape sequence begin with the same byte; the decoder
// holds an unfinished sequence until more bytes come or the caller says the input has
// gone quiet (expire_pending).
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct terminal_key {
  enum kind_type { key, interrupt } kind = key;
  std::string key_string;  // for kind key: one byte, or 0 and a scan code
  friend bool operator==(const terminal_key&, const terminal_key&) = default;
};

struct terminal_key_decoder {
  std::string pending;      // an escape sequence or a UTF-8 character not yet complete
  bool discarding = false;  // inside a sequence too long to be a key, until its end
};

// Decodes bytes as they arrive; keys completed by them are appended to out.
void feed_terminal_bytes(terminal_key_decoder& decoder, std::string_view bytes,
                         std::vector<terminal_key>& out);

// No further bytes came in time: what is held is what was typed (a lone Esc is Esc).
void expire_pending(terminal_key_decoder& decoder, std::vector<terminal_key>& out);

bool has_pending(const terminal_key_decoder& decoder);

}  // namespace platform
