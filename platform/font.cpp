/*
 * Looks up the glyph rows and the Unicode character of a code-page-437 byte in tables, and encodes
 * characters as UTF-8.
 */
#include "platform/font.h"

#include "platform/cp437.h"

namespace platform {
namespace {
#include "font_glyphs.inc"
}  // namespace

const std::uint8_t* glyph(std::uint8_t code, int height) {
  switch (height) {
    case 8:
      return glyphs_8[code];
    case 14:
      return glyphs_14[code];
    // Every height other than 8 and 14 gets the 16-row glyph.
    default:
      return glyphs_16[code];
  }
}

char32_t unicode_of(std::uint8_t code) { return cp437_unicode[code]; }

void append_utf8(std::string& out, char32_t point) {
  if (point < 0x80) {
    out += static_cast<char>(point);
  } else if (point < 0x800) {
    out += static_cast<char>(0xC0 | (point >> 6));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    // Three bytes carry 4, 6 and 6 bits: U+2588 becomes E2 96 88.
    out += static_cast<char>(0xE0 | (point >> 12));
    out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (point >> 18));
    out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  }
}

}  // namespace platform
