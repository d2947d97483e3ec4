#pragma once
// Turns the bytes a terminal in raw mode sends into the key strings of the PC keyboard:
// characters as their codes, Esc as 27, cursor and function keys (the escape sequences
// of xterm-like terminals and of the Linux console) as 0 and the PC scan code. Ctrl+C,
// the quit key and the pause key are reported apart, for the presenter; so are the
// terminal's answers to the presenter's questions (its attributes, its size in pixels,
// whether it shows images), which come in on the same line as the keys.
//
// A lone Esc and the start of an escape sequence begin with the same byte; the decoder
// holds an unfinished sequence until more bytes come or the caller says the input has
// gone quiet (expire_pending).
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct terminal_key {
  enum kind_type {
    key,        // key_string: one byte, or 0 and a scan code
    interrupt,  // Ctrl+C
    quit,       // the presenter's quit key (Ctrl+Q)
    pause,      // the presenter's pause key (Ctrl+P, or Pause where the terminal sends it)
    suspend,    // Ctrl+Z: the terminal's own stop, which the raw modes turn into a byte
    // Answers: values are the answer's numbers.
    attributes,        // the primary device attributes (4 among them: sixel graphics)
    image_answer,      // the image protocol's answer to its query: values {1} when it took it
    text_area_pixels,  // {height, width} of the text area in pixels
    cell_pixels,       // {height, width} of one character cell in pixels
    graphics_setting,  // {item, status, value} of a graphics attribute (colour registers)
  } kind = key;
  std::string key_string;
  std::vector<int> values;
  friend bool operator==(const terminal_key&, const terminal_key&) = default;
};

struct terminal_key_decoder {
  std::string pending;      // an escape sequence or a UTF-8 character not yet complete
  bool discarding = false;  // inside a sequence too long to be a key, until its end
};

// The image protocol's query carries this image number; its answer names it.
constexpr int image_query_id = 31;

// Decodes bytes as they arrive; keys completed by them are appended to out.
void feed_terminal_bytes(terminal_key_decoder& decoder, std::string_view bytes,
                         std::vector<terminal_key>& out);

// No further bytes came in time: what is held is what was typed (a lone Esc is Esc).
void expire_pending(terminal_key_decoder& decoder, std::vector<terminal_key>& out);

bool has_pending(const terminal_key_decoder& decoder);

// What is held is the start of a string sequence, an answer still coming in: worth
// waiting for longer than for the rest of a key.
bool pending_answer(const terminal_key_decoder& decoder);

}  // namespace platform
