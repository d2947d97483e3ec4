/*
 * Rewrites control characters as visible escapes and doubles backslashes, so an escape differs
 * from the same characters typed in the input.
 */
#include "platform/printable.h"

#include <cstdio>

namespace platform {

std::string printable(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  const auto escape = [&](unsigned char byte) {
    // Backslash, x, two hex digits and the terminating null.
    char code[5];
    std::snprintf(code, sizeof code, "\\x%02X", byte);
    shown += code;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    if (byte == '\\') {
      shown += "\\\\";
    } else if (byte == '\n') {
      shown += "\\n";
    } else if (byte == '\t') {
      shown += "\\t";
    } else if (byte == 0x1B) {
      shown += "\\e";
    } else if (byte < 0x20 || byte == 0x7F) {
      escape(byte);
    } else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
      // UTF-8 encodes the controls U+0080 to U+009F as C2 and one more byte, so both are escaped
      // and the second skipped.
      escape(byte);
      escape(next);
      ++i;
    } else {
      shown += static_cast<char>(byte);
    }
  }
  return shown;
}

}  // namespace platform
