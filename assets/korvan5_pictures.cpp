// korvan5's four pictures, painted in its sixteen ramps.
#include <algorithm>
#include <array>
#include <cmath>

#include "assets/lettering.h"
#include "assets/painting.h"
#include "assets/pictures.h"
#include "assets/ramp_palette.h"
#include "assets/shading.h"

namespace assets {

namespace {

constexpr double pi = 3.14159265358979323846;

void scatter_stars(canvas& c, int bottom, double density, std::uint32_t seed) {
  for (int y = 0; y < bottom; ++y)
    for (int x = 0; x < screen_width; ++x) {
      const double fade = 1.0 - static_cast<double>(y) / bottom;
      if (hash_noise(x, y, seed) < density * fade) {
        const double brightness = hash_noise(x, y, seed + 1);
        put(c, x, y, brightness > 0.8 ? 64 : brightness > 0.4 ? ramp_shade_step(64, 5) : 107);
        if (brightness > 0.97) {  // a few bright ones with a cross of light
          for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
            put(c, x + dx, y + dy, 106);
        }
      }
    }
}

// Mirrors the rows above `horizon` into the water below it, darker, with ripples.
void reflect_into_water(canvas& c, int horizon, int darken, std::uint32_t seed) {
  for (int y = horizon; y < screen_height; ++y) {
    const int depth = y - horizon;
    const int source_y = std::max(0, horizon - 1 - depth);
    for (int x = 0; x < screen_width; ++x) {
      const double wave = std::sin(y * 1.7 + x * 0.05) * (0.6 + depth * 0.05) +
                          (value_noise(x / 9.0, y / 1.5, seed) - 0.5) * (1 + depth * 0.12);
      const int source_x = std::clamp(x + static_cast<int>(std::lround(wave)), 0, screen_width - 1);
      const int extra = hash_noise(x / 6, y, seed + 7) < 0.12 ? 2 : 0;  // ripple troughs
      put(c, x, y, ramp_shade_step(get(c, source_x, source_y), darken + extra + depth / 28));
    }
  }
}

}  // namespace

canvas dusk_city() {
  canvas c;
  constexpr int horizon = 126;
  const shade_path sky = join_paths({ramps::navy(), stepped_path(210, 15), stepped_path(129, 11)});
  const double sun_x = 206, sun_y = horizon - 10, sun_radius = 30;

  // Sky: night blue at the top through violet and pink to a glowing red-orange horizon.
  for (int y = 0; y < horizon; ++y)
    for (int x = 0; x < screen_width; ++x) {
      const double height = static_cast<double>(y) / horizon;
      const double distance = std::hypot((x - sun_x) / 1.6, y - sun_y);
      const double glow = 0.22 * std::exp(-distance * distance / 5000.0);
      put(c, x, y, dithered_shade(sky, std::pow(height, 1.5) + glow, x, y));
    }
  scatter_stars(c, 60, 0.012, 11);

  // Long thin clouds lit from below by the sunken sun: dark slate on top, rose in the
  // middle and a glowing rim along the underside, warmer the lower and the nearer the sun.
  const shade_path cloud =
      join_paths({stepped_path(100, 3), stepped_path(198, 9), stepped_path(133, 6)});
  const auto cloud_density = [](int x, int y) {
    return fractal_noise(x / 90.0, y / 4.0, 3, 23) * smoothstep(14, 36, y) *
           (1 - smoothstep(92, 108, y));
  };
  constexpr double cloud_edge = 0.57;
  const auto in_cloud = [&](int x, int y) { return cloud_density(x, y) >= cloud_edge; };
  for (int y = 14; y < horizon - 16; ++y)
    for (int x = 0; x < screen_width; ++x) {
      // No wisps of a single row: a cloud is two rows thick at least.
      if (!in_cloud(x, y) || (!in_cloud(x, y - 1) && !in_cloud(x, y + 1))) continue;
      const bool underside = !in_cloud(x, y + 1) || !in_cloud(x, y + 2);
      const bool top = !in_cloud(x, y - 1);
      const double lowness = (y - 14.0) / 92.0;
      const double near_sun = std::exp(-std::abs(x - sun_x) / 80.0);
      const double glow = lowness * 0.7 + near_sun * 0.3;
      const double light = 0.05 + 0.45 * glow + (underside ? 0.1 + 0.3 * glow : 0.0) -
                           (top ? 0.06 : 0.0) + 0.3 * (cloud_density(x, y) - cloud_edge);
      put(c, x, y, nearest_shade(cloud, light));
    }

  // The sun, striped in its lower half as it sinks.
  for (int y = static_cast<int>(sun_y - sun_radius); y <= sun_y + sun_radius; ++y)
    for (int x = static_cast<int>(sun_x - sun_radius); x <= sun_x + sun_radius; ++x) {
      if (std::hypot(x - sun_x, y - sun_y) > sun_radius) continue;
      const double down = (y - (sun_y - sun_radius)) / (2 * sun_radius);
      if (down > 0.45) {
        const double phase = std::fmod((y - sun_y) + 40.0, 7.0);
        if (phase < 1 + (down - 0.45) * 6) continue;
      }
      put(c, x, y,
          dithered_shade(join_paths({stepped_path(131, 14), stepped_path(252, 4)}), 1 - down, x,
                         y));
    }

  // Far mountains in violet haze.
  for (int x = 0; x < screen_width; ++x) {
    const int top = horizon - 8 - static_cast<int>(26 * fractal_noise(x / 48.0, 0.5, 5, 31));
    for (int y = top; y < horizon; ++y)
      put(c, x, y, dithered_shade(stepped_path(209, 4), 1 - (y - top) / 30.0, x, y));
  }

  // Two rows of buildings: a far one in dusk blue and a near one almost black, lit windows.
  scatter_random random{20240611};
  for (int layer = 0; layer < 2; ++layer) {
    const bool near = layer == 1;
    int x = -random.below(10);
    while (x < screen_width) {
      const int width = near ? 10 + random.below(20) : 6 + random.below(12);
      int height = near ? 16 + random.below(48) : 8 + random.below(26);
      if (near && random.uniform() < 0.12) height += 30;  // a tower
      if (near && std::abs(x + width / 2 - sun_x) < 36) height = std::min(height, 12 + width / 2);
      const int top = horizon - height;
      const std::uint8_t body = near ? 161 : 165;
      fill_rectangle(c, x, top, x + width - 1, horizon - 1, body);
      if (near) {
        // The edge facing the sun catches a little of its light.
        const int lit_edge = x + width / 2 < sun_x ? x + width - 1 : x;
        for (int y = top; y < horizon; ++y) put(c, lit_edge, y, 194);
        if (random.uniform() < 0.35) {  // an antenna with its warning light
          const int mast = x + width / 2;
          draw_line(c, mast, top - 1, mast, top - 8, 162);
          put(c, mast, top - 9, 96);
        } else if (random.uniform() < 0.4) {  // a stepped roof
          fill_rectangle(c, x + 2, top - 4, x + width - 3, top - 1, body);
        }
      }
      const double lit_share = near ? 0.33 : 0.15;
      for (int wy = top + 3; wy < horizon - 2; wy += near ? 4 : 3)
        for (int wx = x + 2; wx < x + width - 2; wx += near ? 3 : 2)
          if (random.uniform() < lit_share) {
            const std::array<std::uint8_t, 5> warm = {78, 190, 250, 75, 186};
            const std::uint8_t light = near ? warm[random.below(5)] : 181;
            put(c, wx, wy, light);
            if (near) put(c, wx, wy + 1, ramp_shade_step(light, 3));
          }
      // The near row leaves the odd gap, so the hills and the far row show through.
      x += width + (near ? (random.uniform() < 0.3 ? 10 + random.below(18) : random.below(4))
                         : random.below(2));
    }
  }

  reflect_into_water(c, horizon, 3, 47);
  // The sun's path of glitter across the water.
  for (int y = horizon + 1; y < screen_height; ++y) {
    const int depth = y - horizon;
    const double half_width = 10 + depth * 0.55;
    for (int x = static_cast<int>(sun_x - half_width); x <= sun_x + half_width; ++x) {
      const double edge = 1 - std::abs(x - sun_x) / half_width;
      const double sparkle = value_noise(x / 4.0, y * 1.3, 59);
      if (sparkle * edge > 0.42 + depth * 0.003)
        put(c, x, y, dithered_shade(stepped_path(133, 12), edge * sparkle * 1.3, x, y));
    }
  }
  return c;
}

canvas group_title_card() {
  canvas c;
  constexpr int horizon = 120;
  // Night sky down to a violet glow on the horizon.
  const shade_path sky = join_paths({ramps::navy(), stepped_path(209, 6)});
  for (int y = 0; y < horizon; ++y)
    for (int x = 0; x < screen_width; ++x)
      put(c, x, y, dithered_shade(sky, std::pow(static_cast<double>(y) / horizon, 2.2), x, y));
  scatter_stars(c, horizon - 20, 0.01, 5);

  // The floor: a grid in perspective, brighter as it comes nearer.
  for (int y = horizon; y < screen_height; ++y) {
    const double depth = (y - horizon + 1.0) / (screen_height - horizon);
    const double row = 60.0 / (y - horizon + 4.0);  // distance of this row into the floor
    const bool on_row_line = std::fmod(row, 1.0) < 0.06 + 0.1 * (1 - depth) ||
                             std::floor(row) != std::floor(60.0 / (y - horizon + 5.0));
    for (int x = 0; x < screen_width; ++x) {
      const double across = (x - 160.0) * row / 60.0;  // floor coordinate across
      const double step = row / 60.0;
      const bool on_column_line = std::floor(across / 1.2) != std::floor((across + step) / 1.2);
      std::uint8_t colour = dithered_shade(stepped_path(161, 6, 1), 0.6 * (1 - depth), x, y);
      if (on_row_line || on_column_line)
        colour = dithered_shade(ramps::magenta(), 0.25 + 0.75 * depth, x, y);
      put(c, x, y, colour);
    }
  }
  for (int x = 0; x < screen_width; ++x) put(c, x, horizon, 212);

  // The hypercube: sixteen corners turned in two planes of four dimensions, seen twice in
  // perspective (four to three, three to two).
  std::array<std::array<double, 2>, 16> corners{};
  std::array<double, 16> nearness{};
  const double a = 0.12, b = 0.3, tilt = 0.6;
  for (int i = 0; i < 16; ++i) {
    double p[4] = {i & 1 ? 1.0 : -1.0, i & 2 ? 1.0 : -1.0, i & 4 ? 1.0 : -1.0, i & 8 ? 1.0 : -1.0};
    const double x = p[0] * std::cos(a) - p[3] * std::sin(a);
    const double w = p[0] * std::sin(a) + p[3] * std::cos(a);
    const double y = p[1] * std::cos(b) - p[2] * std::sin(b);
    const double z = p[1] * std::sin(b) + p[2] * std::cos(b);
    const double shrink = 1.0 / (2.6 - w);
    double x3 = x * shrink, y3 = y * shrink, z3 = z * shrink;
    const double turned_x = x3 * std::cos(tilt) + z3 * std::sin(tilt);
    const double turned_z = -x3 * std::sin(tilt) + z3 * std::cos(tilt);
    x3 = turned_x, z3 = turned_z;
    const double view = 1.0 / (4.0 - z3);
    corners[i] = {x3 * view, y3 * view};
    nearness[i] = clamp01((w + 1) / 2 * 0.6 + (z3 + 0.7) / 1.4 * 0.4);
  }
  // Fit the drawing into the space above the name, centred.
  double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
  for (const auto& [x, y] : corners)
    left = std::min(left, x), right = std::max(right, x), top = std::min(top, y),
    bottom = std::max(bottom, y);
  const double scale = std::min(170 / (right - left), 104 / (bottom - top));
  for (auto& [x, y] : corners)
    x = 160 + (x - (left + right) / 2) * scale, y = 62 + (y - (top + bottom) / 2) * scale;
  for (int pass = 0; pass < 2; ++pass)
    for (int i = 0; i < 16; ++i)
      for (int bit = 1; bit < 16; bit <<= 1) {
        const int j = i ^ bit;
        if (j < i) continue;
        const double light = (nearness[i] + nearness[j]) / 2;
        const int x0 = static_cast<int>(std::lround(corners[i][0]));
        const int y0 = static_cast<int>(std::lround(corners[i][1]));
        const int x1 = static_cast<int>(std::lround(corners[j][0]));
        const int y1 = static_cast<int>(std::lround(corners[j][1]));
        if (pass == 0)
          draw_thick_line(c, x0, y0, x1, y1, 1, nearest_shade(stepped_path(99, 6), light));
        else
          draw_line(c, x0, y0, x1, y1, nearest_shade(stepped_path(104, 9), 0.3 + 0.7 * light));
      }
  for (int i = 0; i < 16; ++i) {
    const int x = static_cast<int>(std::lround(corners[i][0]));
    const int y = static_cast<int>(std::lround(corners[i][1]));
    fill_rectangle(c, x - 1, y - 1, x + 1, y + 1, nearest_shade(stepped_path(108, 5), nearness[i]));
    put(c, x, y, 64);
  }

  // The group's name in chrome: the sky mirrored above the metal's horizon line, the
  // glow of the floor below it, its edges soft. The words under it stand in pale lavender
  // on the dark floor, clear of the nearest grid line.
  const shade_path chrome_sky =
      join_paths({stepped_path(8, 9), stepped_path(109, 4), stepped_path(61, 4)});
  const shade_path chrome_floor = stepped_path(148, 13);
  const lettering_style chrome{.outline = 161,
                               .shadow = 0,
                               .shadow_offset = 2,
                               .fill =
                                   [&](double row, int, int) {
                                     if (row < 0.6) return nearest_shade(chrome_sky, row / 0.6);
                                     if (row < 0.65) return std::uint8_t{163};
                                     return nearest_shade(chrome_floor, (row - 0.65) / 0.35);
                                   },
                               .darker = ramp_shade_step,
                               .edge_steps = 3,
                               .outline_width = 2};
  paint_lettering_centred(c, scaled_text_mask("Tesseric Korvan", 2.5, 3.0), 122, chrome);
  // Glints on the metal, at the tops of the T and the K.
  for (auto [x, y] : {std::pair{15, 129}, {193, 129}}) {
    for (int arm = 1; arm <= 3; ++arm) {
      const std::uint8_t shade = arm == 1 ? 62 : arm == 2 ? 59 : 55;
      for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
        put(c, x + dx * arm, y + dy * arm, shade);
    }
    put(c, x, y, 64);
  }
  const lettering_style small{
      161, 0, 1, [](double row, int x, int y) {
        return dithered_shade(join_paths({stepped_path(104, 9), {62, 64}}), 1 - row * 0.55, x, y);
      }};
  paint_lettering_centred(c, text_mask("proudly presents", 0), 179, small);
  return c;
}

canvas demo_title_card() {
  canvas c;
  // A dim plasma of blue and violet behind everything.
  const shade_path plasma = join_paths({stepped_path(161, 10), stepped_path(209, 7)});
  for (int y = 0; y < screen_height; ++y)
    for (int x = 0; x < screen_width; ++x) {
      const double v = std::sin(x / 17.0) + std::sin(y / 11.0) + std::sin((x + y) / 25.0) +
                       std::sin(std::hypot(x - 120.0, y - 80.0) / 9.0);
      put(c, x, y, dithered_shade(plasma, (v + 4) / 8 * 0.9, x, y));
    }
  // Two bars of light across the screen.
  const auto bar = [&c](int centre, int half, const shade_path& path) {
    for (int y = centre - half; y <= centre + half; ++y)
      for (int x = 0; x < screen_width; ++x)
        put(c, x, y, dithered_shade(path, 1 - std::abs(y - centre) / (half + 0.5), x, y));
  };
  bar(26, 8, ramps::amber());
  bar(136, 6, ramps::blue());
  bar(180, 4, ramps::magenta());

  const lettering_style fire{81, 0, 3, [](double row, int x, int y) {
                               return dithered_shade(
                                   join_paths({stepped_path(84, 13), ramps::fire(), {64}}), 1 - row,
                                   x, y);
                             }};
  paint_lettering_centred(c, text_mask("KORVAN 5", 2), 44, fire);
  const lettering_style pale{161, 0, 1, [](double row, int x, int y) {
                               return dithered_shade(ramps::grey(), 1 - row * 0.5, x, y);
                             }};
  paint_lettering_centred(c, text_mask("16 RAMPS * 4 PICTURES * 1 WAVE", 0), 104, pale);
  const lettering_style soft{161, 0, 1, [](double row, int x, int y) {
                               return dithered_shade(stepped_path(230, 11), 1 - row * 0.5, x, y);
                             }};
  paint_lettering_centred(c, text_mask("a Tesseric Korvan production  1993", 0), 150, soft);
  return c;
}

canvas loading_screen() {
  canvas c;
  // Deep space with a faint magenta nebula.
  for (int y = 0; y < screen_height; ++y)
    for (int x = 0; x < screen_width; ++x) {
      const double n = fractal_noise(x / 60.0, y / 45.0, 5, 77);
      if (n > 0.5) put(c, x, y, dithered_shade(stepped_path(145, 5), (n - 0.5) * 3.5, x, y));
    }
  scatter_stars(c, screen_height, 0.008, 3);

  const double cx = 206, cy = 88, radius = 54, ring_tilt = 0.3, ring_slope = -0.22;
  // Where the ring plane passes a pixel: its radius in the plane, and whether it lies in
  // front of the planet.
  const auto ring_at = [&](int x, int y, bool& in_front) {
    const double dx = x - cx, dy = y - cy;
    const double along = dx * std::cos(ring_slope) + dy * std::sin(ring_slope);
    const double across = (-dx * std::sin(ring_slope) + dy * std::cos(ring_slope)) / ring_tilt;
    in_front = across > 0;
    return std::hypot(along, across) / radius;
  };
  const auto paint_ring = [&](bool front) {
    for (int y = 0; y < 175; ++y)
      for (int x = 0; x < screen_width; ++x) {
        bool in_front = false;
        const double r = ring_at(x, y, in_front);
        if (in_front != front || r < 1.3 || r > 2.05) continue;
        if (r > 1.62 && r < 1.68) continue;  // the gap between the rings
        const double bands = 0.5 + 0.5 * std::sin(r * 40) * std::sin(r * 13);
        const double light = 0.35 + 0.45 * bands + 0.2 * (1 - (r - 1.3) / 0.75);
        put(c, x, y,
            dithered_shade(join_paths({stepped_path(99, 8), stepped_path(56, 8)}), light, x, y));
      }
  };
  paint_ring(false);
  // The planet: belts of rose between zones of amber, lit from the upper left. The belts
  // run along the planet's latitudes about the pole the rings turn around (tipped towards
  // the viewer, so they curve with the sphere), and blend into the zones over a few pixels.
  const double pole_x = std::sqrt(1 - ring_tilt * ring_tilt) * std::sin(ring_slope),
               pole_y = -std::sqrt(1 - ring_tilt * ring_tilt) * std::cos(ring_slope),
               pole_z = ring_tilt;
  // Two directions in the plane of the equator, to tell the longitude by: one across the
  // screen and one (the pole times it) towards the viewer.
  const double across_x = pole_y / std::hypot(pole_x, pole_y),
               across_y = -pole_x / std::hypot(pole_x, pole_y);
  const double facing_x = -pole_z * across_y, facing_y = pole_z * across_x,
               facing_z = pole_x * across_y - pole_y * across_x;
  const double lx = -0.55, ly = -0.5, lz = 0.67;
  for (int y = static_cast<int>(cy - radius); y <= cy + radius; ++y)
    for (int x = static_cast<int>(cx - radius); x <= cx + radius; ++x) {
      const double nx = (x - cx) / radius, ny = (y - cy) / radius;
      const double rr = nx * nx + ny * ny;
      if (rr > 1) continue;
      const double nz = std::sqrt(1 - rr);
      const double light = std::max(0.0, nx * lx + ny * ly + nz * lz);
      const double latitude =
          std::asin(std::clamp(nx * pole_x + ny * pole_y + nz * pole_z, -1.0, 1.0));
      const double longitude =
          std::atan2(nx * facing_x + ny * facing_y + nz * facing_z, nx * across_x + ny * across_y);
      // Slow waves along the edges of the belts.
      const double wavy = latitude + 0.025 * std::sin(longitude * 5 + latitude * 9) +
                          0.02 * (fractal_noise(longitude * 2.5, latitude * 6, 2, 91) - 0.5);
      // 1 in a zone, 0 in a belt; the edge between them is a soft step across the latitude.
      // Round the poles the belts give way to a dimmer haze.
      const double polar = smoothstep(0.95, 1.3, std::abs(latitude));
      const double banded =
          smoothstep(-0.25, 0.25, std::sin(wavy * 12 + 0.4) + 0.35 * std::sin(wavy * 27));
      const double zone = banded + (1 - banded) * polar;
      // Finer streaks within the bands; the limb darkens.
      const double texture = (0.9 + 0.1 * std::sin(wavy * 31)) * (1 - 0.25 * polar);
      const double shade =
          (0.06 + 0.94 * std::pow(light, 0.85)) * texture * (0.8 + 0.2 * std::sqrt(nz));
      const bool amber = zone > dither_threshold(x + 3, y + 5);
      put(c, x, y,
          dithered_shade(amber ? ramps::amber() : ramps::rose(), shade * (amber ? 1.0 : 0.92), x,
                         y));
    }
  paint_ring(true);

  // A small grey moon on the left.
  for (int y = 104; y <= 130; ++y)
    for (int x = 40; x <= 66; ++x) {
      const double nx = (x - 53) / 13.0, ny = (y - 117) / 13.0;
      const double rr = nx * nx + ny * ny;
      if (rr > 1) continue;
      const double light = std::max(0.0, -nx * 0.6 - ny * 0.45 + std::sqrt(1 - rr) * 0.66);
      const double crater = fractal_noise(nx * 3 + 9, ny * 3, 3, 5) > 0.6 ? 0.75 : 1.0;
      put(c, x, y, dithered_shade(ramps::grey(), 0.05 + 0.9 * light * crater, x, y));
    }

  const lettering_style mint{225, 0, 2, [](double row, int x, int y) {
                               return dithered_shade(ramps::mint(), 1 - row * 0.7, x, y);
                             }};
  paint_lettering(c, text_mask("LOADING", 1), 16, 16, mint);
  const lettering_style grey{161, 0, 1, [](double row, int x, int y) {
                               return dithered_shade(ramps::grey(), 0.9 - row * 0.4, x, y);
                             }};
  paint_lettering(c, text_mask("stand by...", 0), 20, 56, grey);

  // A progress bar, nearly full.
  fill_rectangle(c, 16, 150, 137, 161, 56);
  fill_rectangle(c, 17, 151, 136, 160, 0);
  for (int y = 152; y <= 159; ++y)
    for (int x = 18; x <= 18 + 95; ++x)
      put(c, x, y, dithered_shade(ramps::mint(), 1 - std::abs(y - 154.5) / 6.0, x, y));
  return c;
}

}  // namespace assets
