#pragma once
// What the terminal tests need to read a terminal's output as a terminal would: the
// colours of the 16- and 256-colour palettes as xterm sets them up (written out here
// rather than taken from the code under test; the first sixteen as the PC showed them),
// and one UTF-8 character.
#include <cstdint>
#include <string_view>

#include "platform/frame_render.h"

namespace terminal_screen {

inline platform::rgb8 xterm_colour(int index) {
  static constexpr platform::rgb8 sixteen[16] = {
      {0, 0, 0},     {170, 0, 0},     {0, 170, 0},    {170, 85, 0},   {0, 0, 170},   {170, 0, 170},
      {0, 170, 170}, {170, 170, 170}, {85, 85, 85},   {255, 85, 85},  {85, 255, 85}, {255, 255, 85},
      {85, 85, 255}, {255, 85, 255},  {85, 255, 255}, {255, 255, 255}};
  if (index < 16) return sixteen[index];
  if (index >= 232) {
    const auto v = static_cast<std::uint8_t>(8 + 10 * (index - 232));
    return {v, v, v};
  }
  auto level = [](int n) { return static_cast<std::uint8_t>(n == 0 ? 0 : 55 + 40 * n); };
  const int c = index - 16;
  return {level(c / 36), level(c / 6 % 6), level(c % 6)};
}

// The character at `at`; `at` moves past it.
inline char32_t read_utf8(std::string_view bytes, std::size_t& at) {
  const auto c = static_cast<unsigned char>(bytes[at]);
  char32_t point = c;
  int length = 1;
  if (c >= 0xF0) {
    point = c & 0x07, length = 4;
  } else if (c >= 0xE0) {
    point = c & 0x0F, length = 3;
  } else if (c >= 0xC0) {
    point = c & 0x1F, length = 2;
  }
  for (int k = 1; k < length && at + k < bytes.size(); ++k)
    point = point << 6 | (bytes[at + k] & 0x3F);
  at += length;
  return point;
}

}  // namespace terminal_screen
