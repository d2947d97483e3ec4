/*
 * Turns positions along a path into attributes, and coordinates or a state into repeatable
 * numbers. Fractal noise sums value noise, which blends hash noise from the four corners of a
 * cell. Only scatter_random carries state from call to call; the other results depend on the
 * arguments alone.
 */
#include "assets/shading.h"

#include <algorithm>
#include <cmath>

namespace assets {

double dither_threshold(int x, int y) {
  // The 8x8 Bayer matrix, built from the 2x2 one by interleaving the bits of x and y.
  int value = 0;
  // The lowest bits of x and y land in the highest bits of value, so neighbours differ strongly:
  // (0,0) gives 0, (1,0) gives 32.
  for (int bit = 2; bit >= 0; --bit) {
    const int bx = (x >> (2 - bit)) & 1;
    const int by = (y >> (2 - bit)) & 1;
    value |= ((bx ^ by) << (2 * bit + 1)) | (by << (2 * bit));
  }
  return (value + 0.5) / 64.0;
}

std::uint8_t dithered_shade(const shade_path& path, double position, int x, int y) {
  // The path must not be empty, or size() - 1 wraps. With 16 shades, position 0.5 scales to 7.5:
  // pixel (0,0) takes index 8, pixel (1,0) index 7.
  const double scaled = clamp01(position) * static_cast<double>(path.size() - 1);
  const int lower = static_cast<int>(std::floor(scaled));
  const double fraction = scaled - lower;
  const int index = fraction > dither_threshold(x, y) ? lower + 1 : lower;
  return path[std::min<std::size_t>(index, path.size() - 1)];
}

std::uint8_t nearest_shade(const shade_path& path, double position) {
  const double scaled = clamp01(position) * static_cast<double>(path.size() - 1);
  return path[static_cast<std::size_t>(std::lround(scaled))];
}

shade_path join_paths(std::initializer_list<shade_path> parts) {
  shade_path joined;
  for (const shade_path& part : parts) joined.insert(joined.end(), part.begin(), part.end());
  return joined;
}

shade_path stepped_path(int first, int count, int step) {
  shade_path path;
  for (int i = 0; i < count; ++i) path.push_back(static_cast<std::uint8_t>(first + i * step));
  return path;
}

namespace {

std::uint32_t mix(std::uint32_t h) {
  h ^= h >> 16;
  h *= 0x7feb352dU;
  h ^= h >> 15;
  h *= 0x846ca68bU;
  h ^= h >> 16;
  return h;
}

}  // namespace

double hash_noise(int x, int y, std::uint32_t seed) {
  const std::uint32_t h = mix(static_cast<std::uint32_t>(x) * 0x9E3779B1U ^
                              mix(static_cast<std::uint32_t>(y) * 0x85EBCA77U ^ seed));
  return (h >> 8) / 16777216.0;
}

double value_noise(double x, double y, std::uint32_t seed) {
  // Floor, unlike a plain cast, keeps negative coordinates in the right cell: -0.25 gives cell -1
  // and offset 0.75.
  const double fx = std::floor(x), fy = std::floor(y);
  const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
  const double tx = x - fx, ty = y - fy;
  // These weights have zero slope at 0 and 1, so adjoining cells meet without a crease.
  const double sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
  const double a = hash_noise(ix, iy, seed), b = hash_noise(ix + 1, iy, seed);
  const double c = hash_noise(ix, iy + 1, seed), d = hash_noise(ix + 1, iy + 1, seed);
  return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

double fractal_noise(double x, double y, int octaves, std::uint32_t seed) {
  double sum = 0, weight = 1, total = 0;
  for (int octave = 0; octave < octaves; ++octave) {
    sum += value_noise(x, y, seed + static_cast<std::uint32_t>(octave) * 1013U) * weight;
    total += weight;
    weight *= 0.5;
    x *= 2.03;
    y *= 2.03;
  }
  // Dividing by the summed weights, 1.75 for three octaves, keeps the range of a single octave;
  // octaves must be at least 1.
  return sum / total;
}

std::uint32_t scatter_random::next() {
  // splitmix64
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return static_cast<std::uint32_t>((z ^ (z >> 31)) >> 32);
}

double scatter_random::uniform() { return next() / 4294967296.0; }

int scatter_random::below(int limit) { return static_cast<int>(uniform() * limit); }

double clamp01(double value) { return std::clamp(value, 0.0, 1.0); }

double smoothstep(double edge0, double edge1, double value) {
  // The edges must differ; edge0 above edge1 gives a falling curve.
  const double t = clamp01((value - edge0) / (edge1 - edge0));
  return t * t * (3 - 2 * t);
}

}  // namespace assets
