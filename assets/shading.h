#pragma once
// The painter's tools: ordered dithering between neighbouring shades of a ramp, and
// deterministic noise for silhouettes, clouds and scatter. Nothing here reads a clock;
// the same seed always paints the same picture.
#include <cstdint>
#include <vector>

#include "assets/canvas.h"

namespace assets {

// The attributes of a ramp from its darkest shade to its brightest.
using shade_path = std::vector<std::uint8_t>;

// Threshold in [0, 1) of the 8x8 ordered-dither matrix at a pixel.
double dither_threshold(int x, int y);

// The shade of a path at a fractional position (0 = first shade, 1 = last), dithered
// between the two nearest shades so that gradients have no bands. Clamped to the path.
std::uint8_t dithered_shade(const shade_path& path, double position, int x, int y);
// The nearest shade without dithering.
std::uint8_t nearest_shade(const shade_path& path, double position);

// A path that takes the given attributes one after another (ramps joined end to end).
shade_path join_paths(std::initializer_list<shade_path> parts);
// Attributes first, first + step, ... (count of them).
shade_path stepped_path(int first, int count, int step = 1);

// Hash noise: a value in [0, 1) for integer coordinates and a seed.
double hash_noise(int x, int y, std::uint32_t seed);
// Smooth value noise in [0, 1) and its fractal sum over octaves (also in [0, 1)).
double value_noise(double x, double y, std::uint32_t seed);
double fractal_noise(double x, double y, int octaves, std::uint32_t seed);

// A small deterministic generator for scatter (stars, windows, sparkles).
struct scatter_random {
  std::uint64_t state;
  std::uint32_t next();
  double uniform();      // [0, 1)
  int below(int limit);  // [0, limit)
};

double clamp01(double value);
double smoothstep(double edge0, double edge1, double value);

}  // namespace assets
