/*
 * Builds the palette in one loop that advances the ramps together, one shade a pass, with
 * components kept within 0 to 63.
 */
#include "assets/ramp_palette.h"

namespace assets {

palette ramp_palette() {
  palette colours{};
  const auto set = [&colours](int attribute, int red, int green, int blue) {
    colours[attribute] = {static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green),
                          static_cast<std::uint8_t>(blue)};
  };
  // Red 2.5i rounded half to even, as the program computes it.
  const int lime_red[17] = {0, 2, 5, 8, 10, 12, 15, 18, 20, 22, 25, 28, 30, 32, 35, 38, 40};
  // Starting at 1 leaves entry 0 as initialised above; at i = 16 the common 4 * i - 1 reaches 63.
  for (int i = 1; i <= 16; ++i) {
    set(i, 0, 0, 3 * i + 15);
    set(16 + i, 4 * i - 1, 2 * i + 12, 8);
    set(32 + i, i, 3 * i + 7, 0);
    set(48 + i, 4 * i - 1, 4 * i - 1, 4 * i - 1);
    set(64 + i, 4 * i - 1, 4 * i - 1, 0);
    set(80 + i, 4 * i - 1, 0, 0);
    set(96 + i, 2 * i, 2 * i, 4 * i - 1);
    set(112 + i, lime_red[i], 4 * i - 1, 0);
    set(128 + i, 63, 4 * i - 1, 0);
    set(144 + i, 4 * i - 1, 0, 4 * i - 1);
    set(160 + i, 0, 0, 2 * i);
    set(176 + i, 3 * i + 15, 2 * i + 8, 1);
    set(192 + i, 4 * i - 1, i, i);
    set(208 + i, 4 * i - 1, 0, 40);
    set(224 + i, 2 * i - 1, 4 * i - 1, 2 * i);
    // With i = 1 this would hit 240, the last entry of the ramp above, so this ramp has fifteen
    // shades, 241 to 255.
    if (i >= 2) set(239 + i, 3 * i + 15, 4 * i - 3, 0);
  }
  return colours;
}

}  // namespace assets
