#pragma once
// The two texts of large glyphs the terminal test shows in mode 13 to see whether a
// person could read them in the terminal's cells, and how the fixture draws them: the
// 8x16 font's glyphs, twice as wide, in one line across the middle of the screen.
#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/font.h"

namespace fixture_text {

constexpr std::string_view texts[] = {"WAVE TO RIDE", "SHADE OF HUE"};
constexpr int glyph_width = 16, glyph_height = 16, top = 92;
constexpr std::uint8_t ink = 14, paper = 0;  // yellow on black

// Calls plot(x, y) for each pixel of the text's ink on the 320x200 screen.
inline void draw(std::string_view text, const std::function<void(int, int)>& plot) {
  const int left = (320 - static_cast<int>(text.size()) * glyph_width) / 2;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::uint8_t* rows = platform::glyph(static_cast<std::uint8_t>(text[i]), 16);
    for (int y = 0; y < glyph_height; ++y)
      for (int x = 0; x < glyph_width; ++x)
        if (rows[y] >> (7 - x / 2) & 1) plot(left + static_cast<int>(i) * glyph_width + x, top + y);
  }
}

}  // namespace fixture_text
