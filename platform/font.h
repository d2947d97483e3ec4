#pragma once
// Code-page-437 glyphs from the console fonts of Debian's console-data package, read
// through each font's Unicode table and embedded at build time.
#include <cstdint>
#include <string>

namespace platform {

// The rows of the glyph of a code-page-437 byte at a cell height of 8, 14 or 16 pixels,
// one byte per row, bit 7 the leftmost of the eight columns.
const std::uint8_t* glyph(std::uint8_t code, int height);

// The Unicode character a code-page-437 byte shows.
char32_t unicode_of(std::uint8_t code);

// UTF-8 of one code point, appended to out.
void append_utf8(std::string& out, char32_t point);

// Registers glyph() with the display model for the teletype output in graphics modes.
void register_font_with_display();

}  // namespace platform
