#include "platform/monitor_look.h"

#include <algorithm>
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

// The glow of a changed line across: a triangle of the glow's radius over each
// component, as two running boxes of r + 1 pixels (1, 2, ..., r + 1, ..., 2, 1).
void glow_across_line(monitor_look& m, const native_frame& frame, int line) {
  const int w = m.source_width, r = m.glow_radius_across;
  const std::uint8_t* in = frame.indices.data() + static_cast<std::size_t>(line) * w;
  std::uint16_t* out = m.glow_across_sums.data() + static_cast<std::size_t>(line) * w * 3;
  const int padded = w + 2 * r;
  std::vector<std::uint32_t>& first = m.glow_scratch;
  first.assign(static_cast<std::size_t>(padded) * 3, 0);
  // first[x] = sum of the values at x - r .. x (zero outside the line).
  std::uint32_t box[3] = {0, 0, 0};
  for (int x = 0; x < padded; ++x) {
    const int entering = x, leaving = x - r - 1;
    if (entering < w) {
      const rgb8 c = frame.palette[in[entering]];
      box[0] += c.red, box[1] += c.green, box[2] += c.blue;
    }
    if (leaving >= 0 && leaving < w) {
      const rgb8 c = frame.palette[in[leaving]];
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

// The glow of one source line down, per source pixel in the layout's byte order (the
// light's): it joins the beams' light before the row is spread across, so it costs
// nothing per output pixel. The alpha byte is 255, which the sum saturates.
// Returns whether the line's glow changed.
bool glow_line(monitor_look& m, int line, std::vector<std::uint8_t>& scratch) {
  const int w = m.source_width, r = m.glow_radius_down;
  scratch.assign(static_cast<std::size_t>(w) * 3, 0);
  std::vector<std::uint32_t> sum(static_cast<std::size_t>(w) * 3, 0);
  for (int j = std::max(0, line - r); j <= std::min(m.source_height - 1, line + r); ++j) {
    const std::uint32_t weight = static_cast<std::uint32_t>(r + 1 - std::abs(j - line));
    const std::uint16_t* in = m.glow_across_sums.data() + static_cast<std::size_t>(j) * w * 3;
    for (int i = 0; i < w * 3; ++i) sum[i] += weight * in[i];
  }
  for (int i = 0; i < w * 3; ++i)
    scratch[i] = static_cast<std::uint8_t>(
        std::min<std::uint64_t>(255, (sum[i] * m.glow_multiplier + (1ull << 31)) >> 32));
  const pixel_layout& l = m.layout;
  std::uint8_t* out = m.glow_rows.data() + static_cast<std::size_t>(line) * w * 4;
  bool changed = false;
  for (int x = 0; x < w; ++x, out += 4) {
    std::uint8_t glow[4] = {out[0], out[1], out[2], out[3]};
    glow[l.red] = scratch[x * 3];
    glow[l.green] = scratch[x * 3 + 1];
    glow[l.blue] = scratch[x * 3 + 2];
    if (l.alpha >= 0) glow[l.alpha] = 255;
    if (std::memcmp(out, glow, 4) != 0) {
      std::memcpy(out, glow, 4);
      changed = true;
    }
  }
  return changed;
}

// A row's light, 4 bytes per source pixel, across the shown width: copies of a pixel,
// blends at its soft edges; `bytes` of each word go out.
template <std::size_t bytes>
void fill_pixels(std::uint8_t* out, int columns, std::uint32_t value) {
  if constexpr (bytes == 4) {
    std::uint32_t* words = reinterpret_cast<std::uint32_t*>(out);
    std::fill(words, words + columns, value);
  } else {
    for (int i = 0; i < columns; ++i, out += bytes) std::memcpy(out, &value, bytes);
  }
}

// A row's light, 4 bytes per source pixel, across the shown width: a run of pixels of one
// light is one fill up to the soft edge where the light changes, and only that edge's
// columns are blends. `bytes` of each word go out.
template <std::size_t bytes>
void spread(const monitor_look& m, const std::uint8_t* source, std::uint8_t* out) {
  const int w = m.source_width, shown_width = m.shown.right - m.shown.left;
  const auto light_of = [&](int p) {
    std::uint32_t v;
    std::memcpy(&v, source + p * 4, 4);
    return v;
  };
  int x = 0;
  for (int p = 0; p < w;) {
    const std::uint32_t v = light_of(p);
    int q = p;
    while (q + 1 < w && light_of(q + 1) == v) ++q;
    const int fill_end = q + 1 < w ? m.edge_begin[q] : shown_width;
    fill_pixels<bytes>(out + static_cast<std::size_t>(x) * bytes, fill_end - x, v);
    x = fill_end;
    if (q + 1 < w) {
      const std::uint32_t next = light_of(q + 1);
      for (; x < m.edge_end[q]; ++x) {
        const std::uint32_t blended = mix4(v, next, m.across[x].weight);
        std::memcpy(out + static_cast<std::size_t>(x) * bytes, &blended, bytes);
      }
    }
    p = q + 1;
  }
}

// One output row: the light both scanlines give each source pixel, through the row's
// tables (a run of equal pixels looked up once), spread across the shown width with
// the beam's soft edges, and the glow added.
void draw_row(const monitor_look& m, const native_frame& frame, const monitor_look::row& r,
              std::vector<std::uint8_t>& light, std::uint8_t* out) {
  const pixel_layout& l = m.layout;
  const int w = frame.width;
  static const std::uint8_t black[] = {0, 0, 0};
  const std::uint8_t* upper_light = m.tables[r.upper_table].data();
  const std::uint8_t* lower_light = m.tables[r.lower_table].data();
  const std::uint8_t* upper =
      r.upper_line >= 0 ? frame.indices.data() + static_cast<std::size_t>(r.upper_line) * w
                        : nullptr;
  const std::uint8_t* lower =
      r.lower_line >= 0 ? frame.indices.data() + static_cast<std::size_t>(r.lower_line) * w
                        : nullptr;
  const rgb8* palette = frame.palette.data();
  const std::uint8_t* glow = m.glow_rows.data() + static_cast<std::size_t>(r.glow_line) * w * 4;
  const int offsets[3] = {l.red, l.green, l.blue};
  std::uint8_t* at = light.data();
  for (int p = 0; p < w; ++p, at += 4) {
    if (p > 0 && (!upper || upper[p] == upper[p - 1]) && (!lower || lower[p] == lower[p - 1])) {
      std::memcpy(at, at - 4, 4);
      continue;
    }
    const std::uint8_t* a = upper ? &palette[upper[p]].red : black;
    const std::uint8_t* b = lower ? &palette[lower[p]].red : black;
    for (int k = 0; k < 3; ++k) {
      const unsigned v = upper_light[a[k]] + lower_light[b[k]];
      at[offsets[k]] = static_cast<std::uint8_t>(v > 255 ? 255 : v);
    }
  }
  // The glow on top, every byte at once (the alpha byte's 0 becomes the glow's 255).
  std::uint8_t* bytes = light.data();
  for (int i = 0; i < w * 4; ++i) {
    const unsigned v = bytes[i] + glow[i];
    bytes[i] = static_cast<std::uint8_t>(v > 255 ? 255 : v);
  }
  if (l.bytes == 4)
    spread<4>(m, light.data(), out);
  else
    spread<3>(m, light.data(), out);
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
  // The columns in order: copies of pixel p, then the blends of the edge between p and
  // p + 1, then copies of p + 1. Each edge's blends are columns [edge_begin, edge_end).
  m.edge_begin.assign(std::max(0, source_width - 1), shown_width);
  m.edge_end.assign(std::max(0, source_width - 1), shown_width);
  for (int x = 0, begun = 0, ended = 0; x < shown_width; ++x) {
    const monitor_look::column& c = m.across[x];
    // The order of a column: 2p for a copy of p, 2p + 1 for a blend at p's right edge.
    const int order = c.weight == 0 ? 2 * c.first : 2 * c.first + 1;
    for (; begun < source_width - 1 && order >= 2 * begun + 1; ++begun) m.edge_begin[begun] = x;
    for (; ended < source_width - 1 && order >= 2 * ended + 2; ++ended) m.edge_end[ended] = x;
  }
  plan_rows(m);
  m.glow_radius_across = static_cast<int>(std::lround(glow_reach / dots_per_pixel(source_width)));
  m.glow_radius_down =
      std::max(1, static_cast<int>(std::lround(glow_reach * source_height / m.scanlines)));
  const double weights = static_cast<double>(m.glow_radius_across + 1) *
                         (m.glow_radius_across + 1) * (m.glow_radius_down + 1) *
                         (m.glow_radius_down + 1);
  m.glow_multiplier = static_cast<std::uint64_t>(std::llround(glow_share * 4294967296.0 / weights));

  m.glow_rows.assign(static_cast<std::size_t>(source_width) * 4 * source_height, 0);
  m.glow_across_sums.assign(static_cast<std::size_t>(source_width) * source_height * 3, 0);
  m.light.assign(static_cast<std::size_t>(source_width) * 4, 0);
  return true;
}

row_span draw_monitor_look(monitor_look& m, const native_frame& frame, std::uint8_t* pixels,
                           std::ptrdiff_t pitch) {
  if (!m.fits || frame.width != m.source_width || frame.height != m.source_height) return {};
  const int lines = frame.height;
  const bool new_plan = !m.drawn_any;
  const bool all = new_plan || frame.palette != m.drawn.palette;
  m.line_changed.assign(lines, all ? 1 : 0);
  bool any = all;
  if (!all) {
    for (int y = 0; y < lines; ++y) {
      const std::size_t at = static_cast<std::size_t>(y) * frame.width;
      if (std::memcmp(frame.indices.data() + at, m.drawn.indices.data() + at, frame.width) != 0)
        m.line_changed[y] = 1, any = true;
    }
  }
  if (!any) return {};

  m.glow_changed.assign(lines, 0);
  for (int y = 0; y < lines; ++y) {
    if (!m.line_changed[y]) continue;
    glow_across_line(m, frame, y);
    for (int j = std::max(0, y - m.glow_radius_down);
         j <= std::min(lines - 1, y + m.glow_radius_down); ++j)
      m.glow_changed[j] = 1;
  }
  std::vector<std::uint8_t> scratch;
  for (int y = 0; y < lines; ++y)
    // A line's rows are drawn again for its glow only where the glow is not the same.
    if (m.glow_changed[y]) m.glow_changed[y] = glow_line(m, y, scratch);

  if (new_plan) fill_black(m, pixels, pitch);
  row_span span{m.height, 0};
  for (int y = 0; y < static_cast<int>(m.down.size()); ++y) {
    const monitor_look::row& r = m.down[y];
    const bool changed = (r.upper_line >= 0 && m.line_changed[r.upper_line]) ||
                         (r.lower_line >= 0 && m.line_changed[r.lower_line]) ||
                         m.glow_changed[r.glow_line];
    if (!changed) continue;
    draw_row(m, frame, r, m.light,
             pixels + (m.shown.top + y) * pitch + m.shown.left * m.layout.bytes);
    span.first = std::min(span.first, m.shown.top + y);
    span.end = m.shown.top + y + 1;
  }
  if (new_plan) span = {0, m.height};
  m.drawn = frame;
  m.drawn_any = true;
  return span;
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
