// The embedded code-page-437 font: the Unicode table and the glyphs chosen for it.
#include "platform/font.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <array>
#include <cstring>
#include <set>

namespace {

// Checks the font by table for chosen codes, against the system's iconv for codes 128 to 255, and
// by the pixels of the glyphs themselves. The glyph tests share these three cell heights, since
// each height has its own drawing of a character, and they read a glyph as one byte per row with
// the leftmost pixel in the high bit. The tests keep no state between them and can run in any
// order.
constexpr std::array<int, 3> heights = {8, 14, 16};

// Needs at least height readable bytes at rows; a single lit pixel in one of them is enough to
// return false.
bool blank(const std::uint8_t* rows, int height) {
  for (int r = 0; r < height; ++r)
    if (rows[r]) return false;
  return true;
}

TEST(Font, UnicodeOfTheGraphicAndAsciiCodes) {
  const struct {
    std::uint8_t code;
    char32_t unicode;
  } cases[] = {{0, U' '},        {1, U'\u263A'},   {3, U'\u2665'},   {15, U'\u263C'},
               {20, U'\u00B6'},  {31, U'\u25BC'},  {32, U' '},       {65, U'A'},
               {126, U'~'},      {127, U'\u2302'}, {176, U'\u2591'}, {219, U'\u2588'},
               {225, U'\u00DF'}, {255, U'\u00A0'}};
  for (const auto& c : cases) EXPECT_EQ(platform::unicode_of(c.code), c.unicode) << int(c.code);
}

// The upper half against the C library's own conversion table for the code page.
TEST(Font, UpperHalfAgreesWithTheSystemCodePage) {
  // Naming the byte order keeps iconv from writing a byte order mark first, so the four output
  // bytes are the character itself on a little-endian machine.
  iconv_t to_utf32 = iconv_open("UTF-32LE", "CP437");
  ASSERT_NE(to_utf32, reinterpret_cast<iconv_t>(-1));
  for (int code = 128; code < 256; ++code) {
    char in = static_cast<char>(code);
    char32_t out = 0;
    // iconv moves both pointers and counts both sizes down, so they are set afresh for every code.
    char* in_at = &in;
    char* out_at = reinterpret_cast<char*>(&out);
    std::size_t in_left = 1, out_left = sizeof out;
    ASSERT_NE(iconv(to_utf32, &in_at, &in_left, &out_at, &out_left), static_cast<std::size_t>(-1));
    EXPECT_EQ(platform::unicode_of(static_cast<std::uint8_t>(code)), out) << code;
  }
  iconv_close(to_utf32);
}

// The set drops duplicates, so 255 entries prove that codes 1 to 255 all differ. Zero is left out
// because it maps to the same space as code 32.
TEST(Font, EveryCodeButZeroHasItsOwnCharacter) {
  std::set<char32_t> seen;
  for (int code = 1; code < 256; ++code) seen.insert(platform::unicode_of(code));
  EXPECT_EQ(seen.size(), 255u);
}

// Only the blanks have blank glyphs; every other code found a glyph at every height.
TEST(Font, EveryVisibleCodeHasAGlyphAtEveryHeight) {
  for (int height : heights) {
    for (int code = 0; code < 256; ++code) {
      const bool is_blank = code == 0 || code == 32 || code == 255;
      EXPECT_EQ(blank(platform::glyph(code, height), height), is_blank)
          << "code " << code << " height " << height;
    }
  }
}

// The PC's own shapes: the letter A of each cell height, and the full block.
TEST(Font, ShapesAreThePcOnes) {
  const std::uint8_t a8[] = {0x30, 0x78, 0xCC, 0xCC, 0xFC, 0xCC, 0xCC, 0x00};
  const std::uint8_t a14[] = {0x00, 0x00, 0x10, 0x38, 0x6C, 0xC6, 0xC6,
                              0xFE, 0xC6, 0xC6, 0xC6, 0xC6, 0x00, 0x00};
  const std::uint8_t a16[] = {0x00, 0x00, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE,
                              0xC6, 0xC6, 0xC6, 0xC6, 0x00, 0x00, 0x00, 0x00};
  EXPECT_EQ(std::memcmp(platform::glyph('A', 8), a8, 8), 0);
  EXPECT_EQ(std::memcmp(platform::glyph('A', 14), a14, 14), 0);
  EXPECT_EQ(std::memcmp(platform::glyph('A', 16), a16, 16), 0);
  for (int height : heights) {
    for (int r = 0; r < height; ++r) EXPECT_EQ(platform::glyph(219, height)[r], 0xFF) << height;
  }
}

TEST(Font, ShadesGrowDarker) {
  for (int height : heights) {
    // Lit pixels are counted over the whole glyph for codes 176, 177 and 178, so only density
    // matters, not the pattern.
    int lit[3] = {};
    for (int shade = 0; shade < 3; ++shade) {
      for (int r = 0; r < height; ++r)
        lit[shade] += __builtin_popcount(platform::glyph(176 + shade, height)[r]);
    }
    EXPECT_LT(lit[0], lit[1]) << height;
    EXPECT_LT(lit[1], lit[2]) << height;
  }
}

}  // namespace
