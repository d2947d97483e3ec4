/*
 * Lays five colour ramps over the attributes 0 to 254 and moves between shades within a ramp. One
 * layout table gives each ramp its columns and key colours; the paths derived from it list a
 * ramp's attributes from dark to bright. The palette and the shade stepping both work through
 * these paths, so a change to the columns reaches both.
 */
#include "assets/ice_palette.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace assets {

namespace {

constexpr int row_length = 20;
constexpr int last_entry = 254;

struct key_colour {
  double red, green, blue;
};

// The column ranges must not overlap and must together fill the row of twenty, or some attributes
// would belong to two ramps or none.
struct ramp_layout {
  int first_column;
  int column_count;
  std::vector<key_colour> keys;  // evenly spaced along the ramp, darkest first
};

// The table is indexed by the enum value, so its entries must stay in the order of ice_ramp.
const ramp_layout& layout_of(ice_ramp ramp) {
  static const std::array<ramp_layout, 5> layouts = {{
      {0,
       6,
       {{0, 0, 0},
        {1, 3, 12},
        {4, 10, 28},
        {12, 24, 44},
        {28, 42, 56},
        {46, 56, 62},
        {63, 63, 63}}},
      {6, 4, {{0, 4, 6}, {0, 14, 20}, {4, 30, 38}, {14, 48, 54}, {36, 60, 62}, {58, 63, 63}}},
      {10, 4, {{2, 3, 5}, {8, 11, 16}, {18, 22, 30}, {30, 35, 44}, {44, 48, 55}, {60, 62, 63}}},
      {14, 3, {{6, 1, 4}, {22, 4, 14}, {44, 12, 16}, {58, 28, 12}, {63, 46, 20}, {63, 60, 44}}},
      {17, 3, {{2, 0, 6}, {8, 3, 20}, {18, 8, 36}, {32, 18, 48}, {46, 34, 56}, {60, 54, 63}}},
  }};
  return layouts[static_cast<int>(ramp)];
}

display::rgb6 colour_along(const std::vector<key_colour>& keys, double position) {
  const double scaled = position * static_cast<double>(keys.size() - 1);
  // At position 1 the lower key would be the last one; holding it one back keeps lower + 1 in
  // range and gives t = 1. This needs at least two keys.
  const std::size_t lower = std::min(static_cast<std::size_t>(scaled), keys.size() - 2);
  const double t = scaled - static_cast<double>(lower);
  const auto component = [t](double a, double b) {
    return static_cast<std::uint8_t>(std::lround(a + (b - a) * t));
  };
  const key_colour& a = keys[lower];
  const key_colour& b = keys[lower + 1];
  return {component(a.red, b.red), component(a.green, b.green), component(a.blue, b.blue)};
}

}  // namespace

shade_path ice_path(ice_ramp ramp) {
  const ramp_layout& layout = layout_of(ramp);
  shade_path path;
  for (int row = 0;; ++row) {
    for (int column = 0; column < layout.column_count; ++column) {
      const int attribute = row * row_length + layout.first_column + column;
      // Attributes rise along the path, so the first one past the end finishes it. Row 12 is cut
      // short: warm still gets 254 there, violet gets nothing.
      if (attribute > last_entry) return path;
      path.push_back(static_cast<std::uint8_t>(attribute));
    }
  }
}

std::uint8_t ice_shade_step(std::uint8_t attribute, int steps) {
  struct place {
    ice_ramp ramp;
    int shade;
  };
  static const std::array<place, 256> places = [] {
    std::array<place, 256> table{};
    for (ice_ramp ramp :
         {ice_ramp::ice, ice_ramp::cyan, ice_ramp::steel, ice_ramp::warm, ice_ramp::violet}) {
      const shade_path path = ice_path(ramp);
      for (std::size_t shade = 0; shade < path.size(); ++shade)
        table[path[shade]] = {ramp, static_cast<int>(shade)};
    }
    return table;
  }();
  // Entry 255 is on no path; its zeroed place would read as the darkest ice shade.
  if (attribute > last_entry) return attribute;
  static const std::array<shade_path, 5> paths = {
      ice_path(ice_ramp::ice), ice_path(ice_ramp::cyan), ice_path(ice_ramp::steel),
      ice_path(ice_ramp::warm), ice_path(ice_ramp::violet)};
  const place where = places[attribute];
  const shade_path& path = paths[static_cast<int>(where.ramp)];
  // Attribute 45 is ice shade 17; 6 steps darker is shade 11, attribute 25. Steps past either end
  // stop at the ramp's darkest or brightest shade.
  return path[std::clamp(where.shade - steps, 0, static_cast<int>(path.size()) - 1)];
}

// Going one row back passes each of the ramp's columns once, so the column count is the number of
// shades.
int ice_row_step(ice_ramp ramp) { return layout_of(ramp).column_count; }

palette ice_palette() {
  palette colours{};
  for (ice_ramp ramp :
       {ice_ramp::ice, ice_ramp::cyan, ice_ramp::steel, ice_ramp::warm, ice_ramp::violet}) {
    const shade_path path = ice_path(ramp);
    for (std::size_t shade = 0; shade < path.size(); ++shade) {
      // Dividing by size - 1 puts the first and last shades exactly on the first and last key
      // colours.
      const double position = static_cast<double>(shade) / static_cast<double>(path.size() - 1);
      colours[path[shade]] = colour_along(layout_of(ramp).keys, position);
    }
  }
  colours[255] = {63, 0, 25};  // set by the program itself, shown here for previews
  return colours;
}

}  // namespace assets
