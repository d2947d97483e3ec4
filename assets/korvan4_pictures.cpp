// korvan4's two pictures, painted in the ramps of its palette map.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "assets/ice_palette.h"
#include "assets/lettering.h"
#include "assets/painting.h"
#include "assets/pictures.h"
#include "assets/shading.h"

namespace assets {

namespace {

constexpr double pi = 3.14159265358979323846;

shade_path part_of(const shade_path& path, double from, double to) {
  const auto first = static_cast<std::ptrdiff_t>(std::lround(from * (path.size() - 1)));
  const auto last = static_cast<std::ptrdiff_t>(std::lround(to * (path.size() - 1)));
  return shade_path(path.begin() + first, path.begin() + last + 1);
}

void scatter_ice_stars(canvas& c, int bottom, double density, std::uint32_t seed) {
  const shade_path ice = ice_path(ice_ramp::ice);
  for (int y = 0; y < bottom; ++y)
    for (int x = 0; x < screen_width; ++x)
      if (hash_noise(x, y, seed) < density * (1.0 - static_cast<double>(y) / bottom))
        put(c, x, y, nearest_shade(ice, 0.55 + 0.45 * hash_noise(x, y, seed + 1)));
}

// A range of snowy peaks, painted from the back to the front. The moon lights them from
// the right: the face right of each peak's crest is bright snow, the left face lies in
// blue shadow, and bare rock in the steel ramp shows below a ragged snow line. Streaks
// run down along each face like gullies.
struct peak {
  double x, height, half_width;
};

void paint_peaks(canvas& c, int base, const std::vector<peak>& peaks, double haze,
                 std::uint32_t seed) {
  const shade_path snow = ice_path(ice_ramp::ice);
  const shade_path rock = ice_path(ice_ramp::steel);
  for (const peak& p : peaks) {
    const double summit = base - p.height;
    for (int x = static_cast<int>(p.x - p.half_width * 1.2); x <= p.x + p.half_width * 1.2; ++x) {
      const double t = std::abs(x - p.x) / p.half_width;
      const double jag = (value_noise(x / 3.0, p.x, seed) - 0.5) * 6 * std::min(1.0, t * 3);
      const int top = static_cast<int>(summit + p.height * std::pow(t, 1.15) + jag);
      for (int y = std::max(0, top); y < base; ++y) {
        const double down = (y - summit) / p.height;
        const double crest =
            p.x + (value_noise(y / 7.0, p.x, seed + 1) - 0.5) * p.half_width * 0.35 * down;
        const bool lit = x >= crest;
        // Across the face, perpendicular to its slope: streaks keep to the slope.
        const double across =
            ((x - p.x) * p.height - (lit ? 1 : -1) * (y - summit) * p.half_width) /
            std::hypot(p.height, p.half_width);
        const double gully = value_noise(across / 2.5, down * 3, seed + 2);
        const double snow_line = 0.55 + 0.25 * value_noise(x / 9.0, y / 9.0, seed + 3);
        const bool snowy = down < snow_line || gully > 0.72;
        double shade;
        if (snowy)
          shade = lit ? 0.78 + 0.2 * gully - 0.15 * down : 0.32 + 0.18 * gully - 0.1 * down;
        else
          shade = (lit ? 0.42 : 0.22) + 0.2 * gully;
        shade = shade * (1 - haze) + 0.4 * haze;
        put(c, x, y, dithered_shade(snowy ? snow : rock, shade, x, y));
      }
    }
  }
}

}  // namespace

canvas ice_landscape() {
  canvas c;
  constexpr int shore = 150;
  const shade_path ice = ice_path(ice_ramp::ice);
  const shade_path cyan = ice_path(ice_ramp::cyan);
  const shade_path violet = ice_path(ice_ramp::violet);

  // Night sky: violet at the top, deep blue towards the mountains.
  const shade_path sky = join_paths({part_of(violet, 0.05, 0.3), part_of(ice, 0.18, 0.42)});
  for (int y = 0; y < shore; ++y)
    for (int x = 0; x < screen_width; ++x)
      put(c, x, y, dithered_shade(sky, std::pow(y / 140.0, 1.3), x, y));
  scatter_ice_stars(c, 110, 0.012, 17);

  // The aurora: a waving curtain of rays, green-blue below fading to violet above.
  for (int x = 0; x < screen_width; ++x) {
    const double foot = 58 + 16 * std::sin(x / 45.0 + 1.2) + 10 * std::sin(x / 17.0);
    const double rays = 0.4 + 0.6 * value_noise(x / 2.5, 0, 71) * fractal_noise(x / 30.0, 1, 3, 73);
    for (int y = 0; y < shore; ++y) {
      const double above = foot - y;
      if (above < -4 || above > 70) continue;
      const double rise = above < 0 ? 1 + above / 4 : std::exp(-above / 26.0);
      const double strength = rays * rise;
      if (strength < 0.1 + 0.15 * dither_threshold(x, y)) continue;
      const bool high = above > 30 + 10 * hash_noise(x, 0, 77);
      put(c, x, y,
          dithered_shade(high ? part_of(violet, 0.2, 0.7) : part_of(cyan, 0.25, 1.0), strength, x,
                         y));
    }
  }
  // The moon with a faint halo.
  for (int y = 10; y < 60; ++y)
    for (int x = 240; x < 290; ++x) {
      const double d = std::hypot(x - 265.0, y - 30.0);
      if (d <= 8)
        put(c, x, y,
            dithered_shade(
                ice,
                0.85 + 0.15 * (1 - d / 8) - 0.15 * (fractal_noise(x / 3.0, y / 3.0, 2, 3) > 0.6), x,
                y));
      else if (d < 20 && hash_noise(x, y, 1) < 0.5 * (1 - (d - 8) / 12))
        put(c, x, y, ice_shade_step(get(c, x, y), -4));
    }

  paint_peaks(c, shore, {{30, 50, 45}, {120, 62, 55}, {205, 48, 40}, {300, 58, 50}}, 0.45, 101);
  paint_peaks(c, shore, {{70, 78, 62}, {250, 92, 70}, {160, 40, 40}, {-5, 60, 40}}, 0.0, 202);

  // The frozen lake: the mountains mirrored in polished blue ice. Long thin streaks of
  // frost lighten it in its own hue, longer as they come nearer; the moon lays a path of
  // glints across it, and a few straight cracks catch its light.
  constexpr double moon_x = 265;
  const palette colours = ice_palette();
  const shade_path mirror = part_of(ice, 0.1, 0.78);
  for (int y = shore; y < screen_height; ++y) {
    const int depth = y - shore;
    for (int x = 0; x < screen_width; ++x) {
      const int source_y = std::max(0, shore - 1 - depth - depth / 3);
      const display::rgb6 seen = colours[get(c, x, source_y)];
      const double brightness = (seen.red + seen.green + seen.blue) / 189.0;
      put(c, x, y, dithered_shade(mirror, 0.15 + brightness * (0.85 - depth * 0.008), x, y));
    }
  }
  const auto lighten = [&c](int x, int y, double steps) {
    if (on_screen(x, y) && steps >= 1)
      put(c, x, y, ice_shade_step(get(c, x, y), -static_cast<int>(steps)));
  };
  scatter_random random{4};
  for (int streak = 0; streak < 46; ++streak) {
    const int depth = random.below(26);
    const double half_length = 8 + depth * 1.4 + random.below(24);
    const double middle = random.below(screen_width + 40) - 20;
    const double strength = 10 + random.below(14);
    // One in four holds a trace of the aurora's green-blue.
    const bool sheen = random.below(4) == 0;
    for (int x = static_cast<int>(middle - half_length); x <= middle + half_length; ++x) {
      const double t = (x - middle) / half_length, taper = 1 - t * t;
      if (sheen && taper > 0.3)
        put(c, x, shore + depth, dithered_shade(part_of(cyan, 0.3, 0.75), taper, x, shore + depth));
      else
        lighten(x, shore + depth, strength * taper);
      if (depth > 14) lighten(x, shore + depth + 1, strength * 0.5 * taper);
    }
  }
  for (int y = shore + 1; y < screen_height; ++y) {
    const int depth = y - shore;
    const double half_width = 2 + depth * 0.6;
    for (int x = static_cast<int>(moon_x - half_width); x <= moon_x + half_width; ++x) {
      const double edge = 1 - std::abs(x - moon_x) / half_width;
      const double glint = value_noise(x / 3.0, y * 1.3, 307) * edge;
      if (glint > 0.38) put(c, x, y, nearest_shade(ice, 0.7 + 0.5 * glint));
    }
  }
  for (int crack = 0; crack < 5; ++crack) {
    const double length = 40 + random.below(70);
    double x = random.below(screen_width - 40), y = shore + 3 + random.below(16);
    double slope = (random.uniform() - 0.5) * 0.3;
    for (int step = 0; step < length; ++step, x += 1, y += slope) {
      if (step % 24 == 23) slope += (random.uniform() - 0.5) * 0.2;  // a kink now and then
      lighten(static_cast<int>(x), static_cast<int>(std::lround(y)),
              4 + 12 * std::sin(pi * step / length));
    }
  }
  // The snowy bank in front: bright snow in drifts, sparkling. Its bottom rows stay above
  // attribute 20, where the glint streaks.
  for (int x = 0; x < screen_width; ++x) {
    const int top = 176 - static_cast<int>(12 * fractal_noise(x / 50.0, 0.3, 4, 404));
    for (int y = top; y < screen_height; ++y) {
      const double drift = fractal_noise(x / 20.0, y / 6.0, 3, 405);
      const double shade = 0.6 + 0.35 * drift - 0.25 * std::exp(-(y - top) / 3.0) + 0.05;
      std::uint8_t colour = dithered_shade(ice, shade, x, y);
      if (hash_noise(x, y, 406) < 0.03) colour = nearest_shade(cyan, 0.95);
      put(c, x, y, colour);
    }
  }
  return c;
}

canvas closing_picture() {
  canvas c;
  constexpr int horizon = 122;
  const shade_path ice = ice_path(ice_ramp::ice);
  const shade_path warm = ice_path(ice_ramp::warm);
  const shade_path violet = ice_path(ice_ramp::violet);
  const double sun_x = 118;

  // Dawn: violet night above, warming to rose and gold on the horizon.
  const shade_path sky = join_paths({part_of(violet, 0.08, 0.55), part_of(warm, 0.35, 0.9)});
  for (int y = 0; y < horizon; ++y)
    for (int x = 0; x < screen_width; ++x) {
      const double glow =
          0.25 * std::exp(-std::pow((x - sun_x) / 90.0, 2) - std::pow((horizon - y) / 40.0, 2));
      put(c, x, y,
          dithered_shade(sky, std::pow(y / static_cast<double>(horizon), 1.6) + glow, x, y));
    }
  // The rising sun, half above the sea.
  for (int y = horizon - 16; y < horizon; ++y)
    for (int x = static_cast<int>(sun_x) - 16; x <= sun_x + 16; ++x)
      if (std::hypot(x - sun_x, y - horizon) <= 16) put(c, x, y, nearest_shade(warm, 1.0));

  // Icebergs against the dawn: each is outlined by a run of straight edges from the
  // waterline up and down again, and cut into faces by ridges that slant down to the
  // water. The face towards the sun glows pale rose, the others stand in blue shadow,
  // each a little lighter or darker than its neighbour; the tops catch the dawn.
  struct ridge {
    double top, bottom;  // across the berg, where it leaves the outline and meets the water
  };
  struct berg {
    double x;
    std::vector<std::array<double, 2>> outline;  // (across, height), from left to right
    std::vector<ridge> ridges;                   // from left to right
    std::vector<double> face_light;              // one more than the ridges; sunlit above 1
  };
  const berg bergs[] = {
      {44,
       {{-22, 0},
        {-19, 12},
        {-14, 16},
        {-9, 28},
        {-5, 32},
        {0, 30},
        {4, 21},
        {12, 17},
        {18, 9},
        {22, 0}},
       {{-9, -12}, {0, 6}},
       {0.45, 0.7, 1.85}},
      {212,
       {{-42, 0},
        {-38, 18},
        {-34, 26},
        {-20, 28},
        {-16, 33},
        {-2, 36},
        {6, 35},
        {10, 29},
        {22, 27},
        {30, 24},
        {35, 12},
        {38, 0}},
       {{-20, -26}, {-2, -6}, {22, 26}},
       {1.85, 0.85, 0.62, 0.42}},
      {286, {{-16, 0}, {-13, 8}, {-6, 10}, {8, 12}, {14, 6}, {17, 0}}, {{-6, -9}}, {1.75, 0.6}},
  };
  const shade_path glow = join_paths({part_of(violet, 0.45, 0.95), part_of(warm, 0.9, 1.0)});
  const shade_path shadow = part_of(ice, 0.3, 0.8);
  for (const berg& b : bergs) {
    double tallest = 0;
    for (const auto& [across, height] : b.outline) tallest = std::max(tallest, height);
    for (std::size_t edge = 0; edge + 1 < b.outline.size(); ++edge) {
      const auto [x0, h0] = b.outline[edge];
      const auto [x1, h1] = b.outline[edge + 1];
      for (int x = static_cast<int>(std::ceil(b.x + x0)); x < b.x + x1; ++x) {
        const double height = h0 + (h1 - h0) * (x - b.x - x0) / (x1 - x0);
        const int top = horizon - static_cast<int>(std::lround(height));
        for (int y = top; y < horizon; ++y) {
          // The face: how many ridges lie left of the pixel at its height.
          const double rise = (horizon - y) / tallest;
          std::size_t face = 0;
          while (face < b.ridges.size() &&
                 x - b.x >
                     b.ridges[face].bottom + (b.ridges[face].top - b.ridges[face].bottom) * rise)
            ++face;
          const double light = b.face_light[face];
          const bool sunlit = light > 1;
          const double down = (y - top) / tallest;
          const double streak = value_noise(x / 2.0, y / 9.0, 502) - 0.5;
          const double shade = (sunlit ? light - 1 : light) - 0.4 * down + 0.2 * streak;
          std::uint8_t colour = dithered_shade(sunlit ? glow : shadow, shade, x, y);
          if (y - top < 1 + (tallest > 20))  // the snow on top catches the dawn
            colour = dithered_shade(warm, sunlit ? 0.95 : 0.8, x, y);
          put(c, x, y, colour);
        }
      }
    }
  }

  // The sea: the sky and the bergs mirrored in slow swell, its troughs a shade darker and
  // longer as they come nearer, and the sun's path of gold.
  for (int y = horizon; y < screen_height; ++y) {
    const int depth = y - horizon;
    for (int x = 0; x < screen_width; ++x) {
      const double wave = std::sin(y * 1.3 + x * 0.04) * (0.5 + depth * 0.06);
      const int source_x = std::clamp(x + static_cast<int>(std::lround(wave)), 0, screen_width - 1);
      const int source_y = std::max(0, horizon - 1 - depth);
      const double swell = value_noise(x / (12.0 + depth * 1.2), y / 1.1, 503);
      const int trough = swell < 0.3 ? 2 + depth / 16 : 0;
      std::uint8_t colour = ice_shade_step(get(c, source_x, source_y), 8 + depth / 10 + trough);
      const double path_width = 8 + depth * 0.6;
      const double edge = 1 - std::abs(x - sun_x) / path_width;
      if (edge > 0 && value_noise(x / 3.0, y * 1.4, 504) * edge > 0.35)
        colour = dithered_shade(part_of(warm, 0.6, 1.0), edge, x, y);
      put(c, x, y, colour);
    }
  }

  // The last stars, after the sea so that none is mirrored in it.
  scatter_ice_stars(c, 50, 0.01, 29);

  const lettering_style frost{ice_path(ice_ramp::ice)[8], 0, 2, [](double row, int x, int y) {
                                return dithered_shade(
                                    join_paths({part_of(ice_path(ice_ramp::cyan), 0.5, 1.0),
                                                part_of(ice_path(ice_ramp::ice), 0.8, 1.0)}),
                                    1 - row, x, y);
                              }};
  paint_lettering_centred(c, text_mask("SEE YOU NEXT WINTER", 1), 12, frost);
  const lettering_style soft{violet[3], 0, 1, [violet](double row, int x, int y) {
                               return dithered_shade(part_of(violet, 0.6, 1.0), 1 - row, x, y);
                             }};
  paint_lettering_centred(c, text_mask("Tesseric Korvan", 0), 48, soft);
  return c;
}

}  // namespace assets
