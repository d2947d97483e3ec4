#include "platform/monitor_look.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>

namespace platform {
namespace {

// The share of the light that goes into the glow; the beams carry the rest, so a flat
// area keeps its colour.
constexpr double glow_share = 0.08;
// The beam's half-height, in scanline periods, for a black and a full component: dark
// lines leave a gap as wide as themselves, bright ones nearly close it.
constexpr double dark_half_height = 0.5;
constexpr double bright_half_height = 0.88;
// How far across the beam softens an edge between two pixels, in dots of the 25 MHz
// clock (one pixel of 640 and of text, half a pixel of 320).
constexpr double softening_dots = 0.6;
// The glow reaches about six scanlines (and as many dots) around a lit pixel.
constexpr double glow_reach = 6;
// How much more the beams may give where a bright colour clips.
constexpr double bright_gain = 1.06;
// Up to this many blend weights across, each weight's blends are made once per source
// pixel and the columns copied from them; more (sizes without a short period), each
// blend column is mixed itself.
constexpr std::size_t max_pooled_weights = 8;

double half_height(int value) {
  return dark_half_height + (bright_half_height - dark_half_height) * value / 255.0;
}

// The light of a scanline of one component value at `distance` periods from its centre,
// before the whole picture's light is brought to the value's.
double beam_light(double distance, int value) {
  const double w = half_height(value);
  if (distance >= w) return 0;
  const double c = std::cos(3.14159265358979323846 / 2 * distance / w);
  return value / w * c * c;
}

int dots_per_pixel(int source_width) { return source_width <= 360 ? 2 : 1; }

std::vector<monitor_look::column> soft_axis(int source, int target, double soft_pixels) {
  std::vector<monitor_look::column> columns(target);
  for (int x = 0; x < target; ++x) {
    const double at = (x + 0.5) * source / target - 0.5;
    const double base = std::floor(at);
    const double t = std::clamp((at - base - 0.5) / soft_pixels + 0.5, 0.0, 1.0);
    const int first = std::clamp(static_cast<int>(base), 0, source - 1);
    const int second = std::clamp(static_cast<int>(base) + 1, 0, source - 1);
    const auto weight = static_cast<std::uint32_t>(std::lround(t * 256));
    // A whole weight is the second pixel alone: a copy, as a zero weight is of the first.
    if (first == second || weight == 0)
      columns[x] = {first, first, 0};
    else if (weight == 256)
      columns[x] = {second, second, 0};
    else
      columns[x] = {first, second, weight};
  }
  return columns;
}

// The four bytes of a and b blended with b's weight w (0 to 256), rounded, two bytes at a
// time in 16-bit lanes.
std::uint32_t mix4(std::uint32_t a, std::uint32_t b, std::uint32_t w) {
  const std::uint32_t even =
      ((a & 0xFF00FF) * (256 - w) + (b & 0xFF00FF) * w + 0x800080) >> 8 & 0xFF00FF;
  const std::uint32_t odd =
      ((a >> 8 & 0xFF00FF) * (256 - w) + (b >> 8 & 0xFF00FF) * w + 0x800080) & 0xFF00FF00;
  return even | odd;
}

void plan_rows(monitor_look& m) {
  const int shown_height = m.shown.bottom - m.shown.top;
  const int lines_per_scanline_den = m.scanlines;  // source line of scanline k: k * h / S
  std::map<long long, int> table_of_phase;
  std::vector<double> phases;
  auto table_for = [&](double distance) {
    const long long key = std::llround(distance * 1e9);
    auto [it, added] = table_of_phase.try_emplace(key, static_cast<int>(phases.size()));
    if (added) phases.push_back(distance);
    return it->second;
  };
  m.down.resize(shown_height);
  for (int y = 0; y < shown_height; ++y) {
    const double t = (y + 0.5) * m.scanlines / shown_height;
    const int upper = static_cast<int>(std::floor(t - 0.5));
    const double from_upper = t - (upper + 0.5);
    monitor_look::row& r = m.down[y];
    r.upper_line = upper >= 0 ? upper * m.source_height / lines_per_scanline_den : -1;
    r.lower_line =
        upper + 1 < m.scanlines ? (upper + 1) * m.source_height / lines_per_scanline_den : -1;
    r.upper_table = table_for(from_upper);
    r.lower_table = table_for(1 - from_upper);
    r.glow_line = std::clamp(static_cast<int>((y + 0.5) * m.source_height / shown_height), 0,
                             m.source_height - 1);
  }
  // Each value's light over the whole picture brought to the value itself, the glow's
  // share included: a flat area keeps its colour. Where the brightest rows would clip,
  // the beams may give up to bright_gain more, which closes the gaps of full colours a
  // little further (as a bright picture blooms) but keeps them visible.
  std::map<std::pair<int, int>, int> pairs;  // (upper table, lower table) -> rows
  for (const monitor_look::row& r : m.down)
    ++pairs[{r.upper_line >= 0 ? r.upper_table : -1, r.lower_line >= 0 ? r.lower_table : -1}];
  auto light = [&](int table, int v, double scale) {
    return table < 0 ? 0L : std::min(255L, std::lround(beam_light(phases[table], v) * scale));
  };
  auto mean_of = [&](int v, double scale) {
    const long glow = std::lround(glow_share * v);
    double sum = 0;
    for (const auto& [tables, rows] : pairs)
      sum += rows * static_cast<double>(std::min(255L, light(tables.first, v, scale) +
                                                           light(tables.second, v, scale) + glow));
    return sum / shown_height;
  };
  m.tables.assign(phases.size(), {});
  for (int v = 1; v < 256; ++v) {
    double total = 0;
    for (const auto& [tables, rows] : pairs) {
      if (tables.first >= 0) total += rows * beam_light(phases[tables.first], v);
      if (tables.second >= 0) total += rows * beam_light(phases[tables.second], v);
    }
    if (total <= 0) continue;
    double low = (1 - glow_share) * v * shown_height / total, high = low * bright_gain;
    if (mean_of(v, low) < v - 0.5)
      for (int step = 0; step < 24; ++step) {
        const double middle = (low + high) / 2;
        (mean_of(v, middle) < v ? low : high) = middle;
      }
    for (std::size_t p = 0; p < phases.size(); ++p)
      m.tables[p][v] = static_cast<std::uint8_t>(light(static_cast<int>(p), v, low));
  }
}

// The shift that puts a value in byte `byte` of a word as it lies in memory.
constexpr int shift_of(int byte) {
  return 8 * (std::endian::native == std::endian::little ? byte : 3 - byte);
}

// The glow of a changed line across: a triangle of the glow's radius over each
// component, as two running boxes of r + 1 pixels (1, 2, ..., r + 1, ..., 2, 1).
void glow_across_line(monitor_look& m, int line) {
  const int w = m.source_width, r = m.glow_radius_across;
  const rgb8* in = m.colours.data() + static_cast<std::size_t>(line) * w;
  std::uint16_t* out = m.glow_across_sums.data() + static_cast<std::size_t>(line) * w * 3;
  const int padded = w + 2 * r;
  std::vector<std::uint32_t>& first = m.glow_scratch;
  first.assign(static_cast<std::size_t>(padded) * 3, 0);
  // first[x] = sum of the values at x - r .. x (zero outside the line).
  std::uint32_t box[3] = {0, 0, 0};
  for (int x = 0; x < padded; ++x) {
    const int entering = x, leaving = x - r - 1;
    if (entering < w) {
      const rgb8 c = in[entering];
      box[0] += c.red, box[1] += c.green, box[2] += c.blue;
    }
    if (leaving >= 0 && leaving < w) {
      const rgb8 c = in[leaving];
      box[0] -= c.red, box[1] -= c.green, box[2] -= c.blue;
    }
    for (int k = 0; k < 3; ++k) first[x * 3 + k] = box[k];
  }
  // The second box over the first, centred: out[x] = sum of first[x .. x + r].
  std::uint32_t second[3] = {0, 0, 0};
  for (int x = 0; x < r; ++x)
    for (int k = 0; k < 3; ++k) second[k] += first[x * 3 + k];
  for (int x = 0; x < w; ++x) {
    for (int k = 0; k < 3; ++k) {
      second[k] += first[(x + r) * 3 + k];
      out[x * 3 + k] = static_cast<std::uint16_t>(second[k]);
      second[k] -= first[x * 3 + k];
    }
  }
}

// The glow of one source line over the source pixels [from, to) from its sums down
// (`sum`, 3 per pixel from `from`), per pixel in the layout's byte order (the light's): it
// joins the beams' light before the row is spread across, so it costs nothing per output
// pixel. The alpha byte is 255, which the sum saturates. Marks the pixels whose glow
// changed and returns whether any did.
bool keep_glow_line(monitor_look& m, int line, int from, int to, const std::uint32_t* sum) {
  const int w = m.source_width;
  const pixel_layout& l = m.layout;
  const std::uint64_t multiplier = m.glow_multiplier;
  const int offsets[3] = {l.red, l.green, l.blue};
  std::uint8_t* row = m.glow_rows.data() + static_cast<std::size_t>(line) * w * 4;
  std::uint8_t* changed = m.glow_pixel_changed.data() + static_cast<std::size_t>(line) * w;
  std::memset(changed, 0, static_cast<std::size_t>(w));
  bool any = false;
  // The word is made in a register by shifts, not in bytes in memory read back whole,
  // which stalls on every pixel.
  const std::uint32_t alpha = l.alpha >= 0 ? 255u << shift_of(l.alpha) : 0;
  const int shifts[3] = {shift_of(offsets[0]), shift_of(offsets[1]), shift_of(offsets[2])};
  for (int x = from; x < to; ++x) {
    std::uint32_t word = alpha, was;
    for (int k = 0; k < 3; ++k)
      word |= static_cast<std::uint32_t>(std::min<std::uint64_t>(
                  255, (sum[(x - from) * 3 + k] * multiplier + (1ull << 31)) >> 32))
              << shifts[k];
    std::uint8_t* at = row + static_cast<std::size_t>(x) * 4;
    std::memcpy(&was, at, 4);
    if (word == was) continue;
    std::memcpy(at, &word, 4);
    changed[x] = 1;
    any = true;
  }
  return any;
}

// The glow of the source lines [first, end) over the pixels [from, to): a triangle of
// the glow's radius down over the sums across. The first line's is summed whole; each
// next one's is the one before's, plus the box of lines from it down, less the box of
// lines up to the one before (both kept running). Sets m.glow_changed of these lines.
void glow_lines(monitor_look& m, int first, int end, int from, int to) {
  const int w = m.source_width, r = m.glow_radius_down, lines = m.source_height;
  const std::size_t count = static_cast<std::size_t>(to - from) * 3;
  const auto across = [&](int j) -> const std::uint16_t* {
    return j >= 0 && j < lines
               ? m.glow_across_sums.data() + (static_cast<std::size_t>(j) * w + from) * 3
               : nullptr;
  };
  const auto add = [count](std::uint32_t* __restrict to_sum, const std::uint16_t* in,
                           std::uint32_t weight) {
    if (in)
      for (std::size_t i = 0; i < count; ++i) to_sum[i] += weight * in[i];
  };
  const auto take = [count](std::uint32_t* __restrict to_sum, const std::uint16_t* in) {
    if (in)
      for (std::size_t i = 0; i < count; ++i) to_sum[i] -= in[i];
  };
  std::vector<std::uint32_t>& sums = m.glow_sum;
  sums.assign(count * 3, 0);
  std::uint32_t* sum = sums.data();
  std::uint32_t* above = sum + count;      // lines y - r .. y
  std::uint32_t* below = sum + 2 * count;  // lines y .. y + r
  for (int j = first - r; j <= first + r; ++j)
    add(sum, across(j), static_cast<std::uint32_t>(r + 1 - std::abs(j - first)));
  for (int j = first - r; j <= first; ++j) add(above, across(j), 1);
  for (int j = first; j <= first + r; ++j) add(below, across(j), 1);
  for (int y = first; y < end; ++y) {
    if (y > first) {
      take(below, across(y - 1));
      add(below, across(y + r), 1);
      for (std::size_t i = 0; i < count; ++i) sum[i] += below[i] - above[i];
      add(above, across(y), 1);
      take(above, across(y - 1 - r));
    }
    m.glow_changed[y] = keep_glow_line(m, y, from, to, sum);
  }
}

// The four bytes of each of `count` words of a blended with the word after it by the
// weight w (0 to 256), rounded: mix4 byte by byte, which vectorizes.
void blend_with_next(const std::uint8_t* __restrict a, std::uint8_t* __restrict out, int count,
                     unsigned w) {
  const unsigned keep = 256 - w;
  for (int i = 0; i < count * 4; ++i)
    out[i] = static_cast<std::uint8_t>((a[i] * keep + a[i + 4] * w + 0x80) >> 8);
}

// The columns [from, to) of a row from its light (the pool's first source_width words,
// made for every source pixel these columns read). Where the plan has few blend weights,
// each weight's blends of the pixels [first, last) with the next were made in the pool
// and each column is a copy of one word of it; else each blend column is mixed itself.
// `bytes` of each word go out.
template <std::size_t bytes>
void spread(const monitor_look& m, int from, int to, std::uint8_t* __restrict out) {
  const std::uint32_t* pool = m.pool.data();
  if (!m.gather.empty()) {
    const std::uint32_t* gather = m.gather.data();
    for (int x = from; x < to; ++x) std::memcpy(out + x * bytes, pool + gather[x], bytes);
    return;
  }
  const monitor_look::column* across = m.across.data();
  for (int x = from; x < to; ++x) {
    const monitor_look::column& c = across[x];
    const std::uint32_t v =
        c.weight == 0 ? pool[c.first] : mix4(pool[c.first], pool[c.second], c.weight);
    std::memcpy(out + x * bytes, &v, bytes);
  }
}

// The source pixels [first, end) of one output row whose light changed, drawn again: the
// light both scanlines give each pixel (and the neighbours its blends reach) through the
// row's tables, the glow added, spread across the columns those pixels reach.
void draw_row_part(monitor_look& m, const monitor_look::row& r, int first, int end,
                   std::uint8_t* out) {
  const pixel_layout& l = m.layout;
  const int w = m.source_width;
  const int lit_first = std::max(0, first - 1), lit_end = std::min(w, end + 1);
  const std::uint8_t* upper_light = m.tables[r.upper_table].data();
  const std::uint8_t* lower_light = m.tables[r.lower_table].data();
  // A missing scanline is a black one: every table gives 0 for 0.
  const rgb8* black = m.black_line.data();
  const rgb8* upper =
      r.upper_line >= 0 ? m.colours.data() + static_cast<std::size_t>(r.upper_line) * w : black;
  const rgb8* lower =
      r.lower_line >= 0 ? m.colours.data() + static_cast<std::size_t>(r.lower_line) * w : black;
  const std::uint8_t* glow = m.glow_rows.data() + static_cast<std::size_t>(r.glow_line) * w * 4;
  // Each pixel's light with the glow on top; the spare byte is the glow's (255 where it is
  // alpha). The word is made in a register and stored once.
  const int red = shift_of(l.red), green = shift_of(l.green), blue = shift_of(l.blue);
  const std::uint32_t spare = ~(0xffu << red | 0xffu << green | 0xffu << blue);
  const auto lit = [](unsigned beams, std::uint32_t glow, int at) {
    const unsigned v = (beams > 255 ? 255 : beams) + ((glow >> at) & 0xff);
    return (v > 255 ? 255u : v) << at;
  };
  std::uint32_t* light = m.pool.data();
  const auto glow_at = [glow](int p) {
    std::uint32_t g;
    std::memcpy(&g, glow + p * 4, 4);
    return g;
  };
  if (r.both_table >= 0) {
    const std::uint8_t* both = m.both_tables[r.both_table].data();
    for (int p = lit_first; p < lit_end; ++p) {
      const std::uint32_t g = glow_at(p);
      light[p] = (g & spare) | lit(both[upper[p].red], g, red) |
                 lit(both[upper[p].green], g, green) | lit(both[upper[p].blue], g, blue);
    }
  }
  for (int p = lit_first; p < lit_end && r.both_table < 0; ++p) {
    const std::uint32_t g = glow_at(p);
    light[p] = (g & spare) | lit(upper_light[upper[p].red] + lower_light[lower[p].red], g, red) |
               lit(upper_light[upper[p].green] + lower_light[lower[p].green], g, green) |
               lit(upper_light[upper[p].blue] + lower_light[lower[p].blue], g, blue);
  }
  // The blends of the pixels [lit_first, blend_end) with the next.
  const int blend_end = std::min(end, w - 1);
  std::uint32_t* pool = m.pool.data();
  for (std::size_t k = 0; k < m.blend_weights.size(); ++k)
    if (blend_end > lit_first)
      blend_with_next(reinterpret_cast<const std::uint8_t*>(pool + lit_first),
                      reinterpret_cast<std::uint8_t*>(pool + (k + 1) * w + lit_first),
                      blend_end - lit_first, m.blend_weights[k]);
  const int from = m.column_reaching[first], to = m.column_past[end - 1];
  if (l.bytes == 4)
    spread<4>(m, from, to, out);
  else
    spread<3>(m, from, to, out);
}

void fill_black(const monitor_look& m, std::uint8_t* pixels, std::ptrdiff_t pitch) {
  const pixel_layout& l = m.layout;
  for (int y = 0; y < m.height; ++y) {
    std::uint8_t* row = pixels + y * pitch;
    std::memset(row, 0, static_cast<std::size_t>(m.width) * l.bytes);
    if (l.alpha >= 0)
      for (int x = 0; x < m.width; ++x) row[x * l.bytes + l.alpha] = 255;
  }
}

// Takes line y of the source in colours: marks the pixels that differ from the line as
// drawn (all of them before the first drawing) and keeps it.
void take_line(monitor_look& m, int y, const rgb8* line) {
  const int w = m.source_width;
  const std::size_t at = static_cast<std::size_t>(y) * w;
  rgb8* kept = m.colours.data() + at;
  std::uint8_t* changed = m.pixel_changed.data() + at;
  int first = w, end = 0;
  if (!m.drawn_any) {
    std::memset(changed, 1, static_cast<std::size_t>(w));
    first = 0, end = w;
  } else {
    if (std::memcmp(kept, line, w * sizeof(rgb8)) == 0) return;
    for (int x = 0; x < w; ++x) {
      changed[x] = !(kept[x] == line[x]);
      if (changed[x]) first = std::min(first, x), end = x + 1;
    }
  }
  std::memcpy(kept, line, w * sizeof(rgb8));
  m.line_changed[y] = 1;
  m.changed_first[y] = first, m.changed_end[y] = end;
}

// Pixels whose light may differ by less than this many between two changed ones are
// drawn with them, in one part of the row.
constexpr int part_gap = 4;

// The runs [first, end) of pixels that changed in any of the lines' marks (null: none),
// joined across gaps shorter than part_gap.
void find_parts(const std::uint8_t* const (&of_lines)[3], int w, std::vector<std::uint8_t>& mark,
                std::vector<std::pair<int, int>>& parts) {
  parts.clear();
  mark.assign(static_cast<std::size_t>(w) + 8, 0);
  std::uint8_t* __restrict to = mark.data();
  for (const std::uint8_t* __restrict from : of_lines)
    if (from)
      for (int p = 0; p < w; ++p) to[p] |= from[p];
  for (int p = 0; p < w;) {
    // Eight unchanged pixels at a time (the mark is padded with zeros).
    std::uint64_t eight;
    std::memcpy(&eight, to + p, 8);
    if (eight == 0) {
      p += 8;
      continue;
    }
    if (!to[p]) {
      ++p;
      continue;
    }
    int end = p + 1;
    for (int gap = 0; end + gap < w && gap < part_gap;)
      if (to[end + gap])
        end += gap + 1, gap = 0;
      else
        ++gap;
    parts.emplace_back(p, end);
    p = end;
  }
}

// The rows of the changed lines (m.line_changed, m.colours holding the new source) and of
// the lines whose glow they changed, each only over the pixels whose light changed.
row_span draw_changed_lines(monitor_look& m, std::uint8_t* pixels, std::ptrdiff_t pitch) {
  const int w = m.source_width, lines = m.source_height;
  const bool new_plan = !m.drawn_any;
  if (std::find(m.line_changed.begin(), m.line_changed.end(), 1) == m.line_changed.end()) return {};
  const int r = m.glow_radius_down, across = m.glow_radius_across;
  for (int y = 0; y < lines; ++y)
    if (m.line_changed[y]) glow_across_line(m, y);
  // A line's glow changes at most where a changed line within its reach changed, widened by
  // the glow's reach across.
  // Lines whose glow may have changed in a row down are done together, over the pixels
  // any of them may have changed at.
  m.glow_changed.assign(lines, 0);
  for (int y = 0; y < lines;) {
    int from = w, to = 0, end = y;
    for (bool reached = true; end < lines && reached; ++end) {
      reached = false;
      for (int j = std::max(0, end - r); j <= std::min(lines - 1, end + r); ++j)
        if (m.line_changed[j])
          from = std::min(from, m.changed_first[j] - across),
          to = std::max(to, m.changed_end[j] + across), reached = true;
      if (!reached) break;
    }
    from = std::max(from, 0), to = std::min(to, w);
    if (end > y && from < to) glow_lines(m, y, end, from, to);
    y = end + 1;
  }

  if (new_plan) fill_black(m, pixels, pitch);
  row_span span{m.height, 0};
  // The parts of a row: runs of changed pixels, found again only where the row reads
  // other lines than the row before.
  std::vector<std::uint8_t>& changed = m.row_changed;
  std::vector<std::pair<int, int>>& parts = m.row_parts;
  const std::uint8_t* parts_of[3] = {nullptr, nullptr, nullptr};
  parts.clear();
  for (int y = 0; y < static_cast<int>(m.down.size()); ++y) {
    const monitor_look::row& r = m.down[y];
    const std::uint8_t* of_lines[3] = {nullptr, nullptr, nullptr};
    if (r.upper_line >= 0 && m.line_changed[r.upper_line])
      of_lines[0] = m.pixel_changed.data() + static_cast<std::size_t>(r.upper_line) * w;
    if (r.lower_line >= 0 && m.line_changed[r.lower_line] && r.lower_line != r.upper_line)
      of_lines[1] = m.pixel_changed.data() + static_cast<std::size_t>(r.lower_line) * w;
    if (m.glow_changed[r.glow_line])
      of_lines[2] = m.glow_pixel_changed.data() + static_cast<std::size_t>(r.glow_line) * w;
    if (!of_lines[0] && !of_lines[1] && !of_lines[2]) continue;
    if (!std::equal(of_lines, of_lines + 3, parts_of)) {
      std::copy(of_lines, of_lines + 3, parts_of);
      find_parts(of_lines, w, changed, parts);
    }
    std::uint8_t* out = pixels + (m.shown.top + y) * pitch + m.shown.left * m.layout.bytes;
    for (const auto& [first, end] : parts) draw_row_part(m, r, first, end, out);
    span.first = std::min(span.first, m.shown.top + y);
    span.end = m.shown.top + y + 1;
  }
  if (new_plan) span = {0, m.height};
  m.drawn_any = true;
  return span;
}

}  // namespace

std::optional<look> look_named(std::string_view name) {
  if (name == "sharp") return look::sharp;
  if (name == "vga") return look::vga;
  return std::nullopt;
}

const char* name_of(look l) { return l == look::vga ? "vga" : "sharp"; }

look look_from_environment() {
  const char* asked = std::getenv("KORVAN_LOOK");
  if (!asked || !*asked) return look::sharp;
  if (const auto l = look_named(asked)) return *l;
  throw std::invalid_argument(std::string("KORVAN_LOOK must be sharp or vga, not '") + asked + "'");
}

int scanlines_of(int source_height) {
  return source_height <= 240 ? source_height * 2 : source_height;
}

bool scanlines_fit(int source_height, int shown_height) {
  return source_height > 0 && shown_height >= 2 * scanlines_of(source_height);
}

void say_shown_sharp(int source_height, int shown_height) {
  static bool said = false;
  if (said) return;
  said = true;
  const int scanlines = scanlines_of(source_height);
  std::fprintf(stderr,
               "The vga look needs a picture at least %d lines high for its %d scanlines; at %d "
               "it is shown sharp.\n",
               2 * scanlines, scanlines, shown_height);
}

bool plan_monitor_look(monitor_look& m, int source_width, int source_height, int width, int height,
                       pixel_layout layout) {
  if (m.source_width == source_width && m.source_height == source_height && m.width == width &&
      m.height == height && m.layout.bytes == layout.bytes && m.layout.red == layout.red &&
      m.layout.green == layout.green && m.layout.blue == layout.blue &&
      m.layout.alpha == layout.alpha)
    return false;
  m = monitor_look{};
  m.source_width = source_width, m.source_height = source_height;
  m.width = width, m.height = height;
  m.layout = layout;
  const scaling_plan sharp = plan_scaling(source_width, source_height, width, height);
  m.shown = sharp.shown;
  const int shown_width = m.shown.right - m.shown.left;
  const int shown_height = m.shown.bottom - m.shown.top;
  m.scanlines = scanlines_of(source_height);
  m.fits = !m.shown.empty() && scanlines_fit(source_height, shown_height);
  if (!m.fits) return true;

  const double soft_pixels = softening_dots / dots_per_pixel(source_width);
  m.across = soft_axis(source_width, shown_width, soft_pixels);
  // With few weights, each column is a copy from the pool: the light itself (word p) or
  // the blend of p with p + 1 by the k-th weight (word (k + 1) * source_width + p).
  for (const monitor_look::column& c : m.across)
    if (c.weight != 0 && std::find(m.blend_weights.begin(), m.blend_weights.end(), c.weight) ==
                             m.blend_weights.end())
      m.blend_weights.push_back(c.weight);
  if (m.blend_weights.size() <= max_pooled_weights) {
    m.gather.reserve(m.across.size());
    for (const monitor_look::column& c : m.across) {
      const auto k = static_cast<std::size_t>(
          std::find(m.blend_weights.begin(), m.blend_weights.end(), c.weight) -
          m.blend_weights.begin());
      m.gather.push_back(
          static_cast<std::uint32_t>(c.weight == 0 ? c.first : (k + 1) * source_width + c.first));
    }
  } else {
    m.blend_weights.clear();
  }
  m.pool.assign(static_cast<std::size_t>(source_width) * (m.blend_weights.size() + 1), 0);
  // Per source pixel, the columns that read it: the first whose second pixel is at or
  // after it, and past the last whose first is at or before it.
  m.column_reaching.assign(source_width, shown_width);
  m.column_past.assign(source_width, 0);
  for (int x = 0, p = 0; x < shown_width; ++x)
    for (; p <= m.across[x].second; ++p) m.column_reaching[p] = x;
  for (int x = shown_width - 1, p = source_width - 1; x >= 0; --x)
    for (; p >= m.across[x].first; --p) m.column_past[p] = x + 1;
  plan_rows(m);
  // A line drawn as two scanlines: the rows between them take the light of both from one
  // table.
  std::map<std::pair<int, int>, int> both_of;
  for (monitor_look::row& r : m.down) {
    r.both_table = -1;
    if (r.upper_line < 0 || r.upper_line != r.lower_line) continue;
    const auto [it, added] =
        both_of.try_emplace({r.upper_table, r.lower_table}, static_cast<int>(m.both_tables.size()));
    if (added) {
      std::array<std::uint8_t, 256>& t = m.both_tables.emplace_back();
      for (int v = 0; v < 256; ++v)
        t[v] = static_cast<std::uint8_t>(
            std::min(255, m.tables[r.upper_table][v] + m.tables[r.lower_table][v]));
    }
    r.both_table = it->second;
  }
  m.glow_radius_across = static_cast<int>(std::lround(glow_reach / dots_per_pixel(source_width)));
  m.glow_radius_down =
      std::max(1, static_cast<int>(std::lround(glow_reach * source_height / m.scanlines)));
  const double weights = static_cast<double>(m.glow_radius_across + 1) *
                         (m.glow_radius_across + 1) * (m.glow_radius_down + 1) *
                         (m.glow_radius_down + 1);
  m.glow_multiplier = static_cast<std::uint64_t>(std::llround(glow_share * 4294967296.0 / weights));

  m.glow_rows.assign(static_cast<std::size_t>(source_width) * 4 * source_height, 0);
  m.glow_across_sums.assign(static_cast<std::size_t>(source_width) * source_height * 3, 0);
  m.colours.assign(static_cast<std::size_t>(source_width) * source_height, rgb8{});
  m.black_line.assign(static_cast<std::size_t>(source_width), rgb8{});
  m.pixel_changed.assign(static_cast<std::size_t>(source_width) * source_height, 0);
  m.glow_pixel_changed.assign(static_cast<std::size_t>(source_width) * source_height, 0);
  m.changed_first.assign(source_height, 0);
  m.changed_end.assign(source_height, 0);
  return true;
}

row_span draw_monitor_look(monitor_look& m, const native_frame& frame, std::uint8_t* pixels,
                           std::ptrdiff_t pitch) {
  if (!m.fits || frame.width != m.source_width || frame.height != m.source_height) return {};
  const int w = frame.width, lines = frame.height;
  std::array<rgb8, 256> palette{};
  std::copy_n(frame.palette.begin(), std::min<std::size_t>(frame.palette.size(), 256),
              palette.begin());
  // After an indexed frame of the same palette, only the lines whose indices changed can
  // have other colours.
  const bool by_index = m.drawn_any && m.drawn_indexed && palette == m.drawn_palette;
  m.line_changed.assign(lines, 0);
  m.drawn_indices.resize(frame.indices.size());
  std::vector<rgb8>& line = m.line_scratch;
  line.resize(w);
  for (int y = 0; y < lines; ++y) {
    const std::size_t at = static_cast<std::size_t>(y) * w;
    const std::uint8_t* indices = frame.indices.data() + at;
    std::uint8_t* kept = m.drawn_indices.data() + at;
    if (by_index && std::memcmp(indices, kept, w) == 0) continue;
    std::memcpy(kept, indices, w);
    for (int x = 0; x < w; ++x) line[x] = palette[indices[x]];
    take_line(m, y, line.data());
  }
  m.drawn_palette = palette;
  m.drawn_indexed = true;
  return draw_changed_lines(m, pixels, pitch);
}

row_span draw_monitor_look(monitor_look& m, const colour_frame& frame, std::uint8_t* pixels,
                           std::ptrdiff_t pitch) {
  if (!m.fits || frame.width != m.source_width || frame.height != m.source_height) return {};
  m.line_changed.assign(frame.height, 0);
  for (int y = 0; y < frame.height; ++y)
    take_line(m, y, frame.pixels.data() + static_cast<std::size_t>(y) * frame.width);
  m.drawn_indexed = false;
  return draw_changed_lines(m, pixels, pitch);
}

std::vector<rgb8> scale_in_look(const native_frame& frame, int width, int height, look l) {
  if (l == look::sharp) return scale_to_4_3(frame, width, height);
  monitor_look m;
  plan_monitor_look(m, frame.width, frame.height, width, height, rgb_layout);
  if (!m.fits) return scale_to_4_3(frame, width, height);
  std::vector<rgb8> out(static_cast<std::size_t>(width) * height);
  static_assert(sizeof(rgb8) == 3);
  draw_monitor_look(m, frame, reinterpret_cast<std::uint8_t*>(out.data()),
                    static_cast<std::ptrdiff_t>(width) * 3);
  return out;
}

}  // namespace platform
