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
    default:
      return glyphs_16[code];
  }
}

char32_t unicode_of(std::uint8_t code) { return cp437_unicode[code]; }

}  // namespace platform
