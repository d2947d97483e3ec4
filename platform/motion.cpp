/*
 * Decides which colours a host frame shows, from paletted refreshes and the times they came on
 * view. A presenter feeds note_refresh, then asks picture_of_span once per host frame; that turns
 * the history into weights, hands both to blend_frames and drops what the next span no longer
 * needs. Spans are expected to follow one another, each starting where the last one ended. The
 * state is the caller's motion_history and one constant table of light values, built on first use.
 * The rest names the modes, reads them from the environment and works out the steady pace.
 */
#include "platform/motion.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace platform {
namespace {

// Indexed by the value of motion_mode, so the order here must match the enum; the lookup by name
// and the cycling depend on it too.
constexpr std::array<std::string_view, 3> mode_names{"exact", "smooth", "steady"};

struct light_tables {
  std::array<std::uint16_t, 256> linear{};
  std::vector<std::uint8_t> code = std::vector<std::uint8_t>(65536);
  light_tables() {
    for (int c = 0; c < 256; ++c) {
      const double v = c / 255.0;
      const double light = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
      linear[c] = static_cast<std::uint16_t>(std::lround(light * 65535));
    }
    // Each linear value goes to the code whose light is nearest (the lower one at a tie),
    // so the light of every code comes back as that code.
    int c = 0;
    // One forward pass is enough because linear[] ascends with c. Codes 0 and 1 have light 0 and
    // 20: v = 10 is a tie and stays at code 0, while v = 11 is nearer to 20 and moves on to code
    // 1.
    for (int v = 0; v < 65536; ++v) {
      while (c < 255 && v - linear[c] > linear[c + 1] - v) ++c;
      code[v] = static_cast<std::uint8_t>(c);
    }
  }
};

const light_tables& tables() {
  // A local static is built once, on the first call, even when several threads arrive together.
  static const light_tables t;
  return t;
}

// Compares indices and palette, not resulting colours: a palette change alone makes a new picture,
// and so does a renumbered palette that looks the same.
bool same_picture(const native_frame& a, const native_frame& b) {
  return a.width == b.width && a.height == b.height && a.indices == b.indices &&
         a.palette == b.palette;
}

}  // namespace

std::string_view name_of(motion_mode mode) { return mode_names[static_cast<int>(mode)]; }

std::optional<motion_mode> motion_mode_named(std::string_view name) {
  for (std::size_t i = 0; i < mode_names.size(); ++i)
    if (mode_names[i] == name) return static_cast<motion_mode>(i);
  return std::nullopt;
}

motion_mode next_motion_mode(motion_mode mode) {
  // Wraps from the last mode to the first: steady is 2, and (2 + 1) % 3 gives exact.
  return static_cast<motion_mode>((static_cast<int>(mode) + 1) % mode_names.size());
}

motion_mode motion_from_environment() {
  const char* set = std::getenv("KORVAN_MOTION");
  if (!set || !*set) return default_motion;
  if (const auto mode = motion_mode_named(set)) return *mode;
  throw std::invalid_argument(std::string("KORVAN_MOTION=") + set +
                              " is no presentation mode (exact, smooth or steady)");
}

std::optional<double> display_hz_from_environment() {
  const char* set = std::getenv("KORVAN_DISPLAY_HZ");
  if (!set || !*set) return std::nullopt;
  const std::string_view text(set);
  // Checked by hand because strtod also takes signs, exponents, hex, "inf" and trailing text.
  // Whatever fails here becomes 0, which the range test below then refuses.
  const bool decimal = std::all_of(text.begin(), text.end(),
                                   [](char c) { return (c >= '0' && c <= '9') || c == '.'; }) &&
                       std::count(text.begin(), text.end(), '.') <= 1 && text != ".";
  const double hz = decimal ? std::strtod(set, nullptr) : 0;
  if (!(hz >= 20 && hz <= 1000))
    throw std::invalid_argument(std::string("KORVAN_DISPLAY_HZ=") + set +
                                " is no display rate (refreshes a second, 20 to 1000)");
  return hz;
}

std::vector<std::int64_t> refresh_weights(motion_mode mode,
                                          std::span<const std::int64_t> refresh_times,
                                          std::int64_t span_start, std::int64_t span_end) {
  const std::size_t n = refresh_times.size();
  std::vector<std::int64_t> weights(n, 0);
  if (n == 0) return weights;
  // Stays 0 when even the first refresh is later than span_end, since the first one stands for all
  // time before it.
  std::size_t newest = 0;
  while (newest + 1 < n && refresh_times[newest + 1] <= span_end) ++newest;
  const std::int64_t span = std::max<std::int64_t>(1, span_end - span_start);
  // An empty or backward span has no overlaps to measure, so smooth also falls back to the newest
  // refresh, with weight 1, and the total is never zero.
  if (mode != motion_mode::smooth || span_end <= span_start) {
    weights[newest] = span;
    return weights;
  }
  constexpr std::int64_t forever = std::numeric_limits<std::int64_t>::max();
  for (std::size_t i = 0; i <= newest; ++i) {
    const std::int64_t from = i == 0 ? span_start : std::max(refresh_times[i], span_start);
    const std::int64_t to = i + 1 < n ? std::min(refresh_times[i + 1], span_end) : forever;
    // With times 0, 14, 28 and the span 10 to 27, the weights are 4 (10 to 14), 13 (14 to 27) and
    // 0, together 17. A refresh that ended before span_start would come out negative and is
    // clamped to 0.
    weights[i] = std::max<std::int64_t>(0, std::min(to, span_end) - from);
  }
  return weights;
}

std::string motion_words(motion_mode mode, double host_hz) {
  std::string words(name_of(mode));
  if (mode != motion_mode::steady) return words;
  // At 60 Hz one repeat gives a speed of about 0.856, so -14; at 144 Hz two repeats give about
  // 1.027, so 3. The sign is told by the word, hence labs below.
  const long percent = std::lround((steady_speed(host_hz) - 1) * 100);
  char hz[32];
  std::snprintf(hz, sizeof hz, "%.4g", host_hz);
  const std::string display = std::string(" on this ") + hz + " Hz display";
  if (percent == 0) return words + ", at its true pace" + display;
  return words + ", " + std::to_string(std::labs(percent)) + " % " +
         (percent < 0 ? "slower" : "faster") + display;
}

int steady_repeats(double host_hz) {
  // A 30 Hz host gives a ratio of 0.43, which rounds to 0; the floor of one keeps steady_speed
  // from dividing by zero.
  return std::max(1, static_cast<int>(std::lround(host_hz / refresh_hz)));
}

double steady_speed(double host_hz) { return host_hz / steady_repeats(host_hz) / refresh_hz; }

std::uint16_t linear_of(std::uint8_t code) { return tables().linear[code]; }
std::uint8_t code_of_linear(std::uint16_t linear) { return tables().code[linear]; }

colour_frame colours_of(const native_frame& frame) {
  colour_frame out{frame.width, frame.height, {}};
  // Always 256 entries, so an 8-bit index stays in range even when the frame's palette is shorter.
  std::array<rgb8, 256> palette{};
  std::copy_n(frame.palette.begin(), std::min<std::size_t>(frame.palette.size(), 256),
              palette.begin());
  out.pixels.resize(frame.indices.size());
  rgb8* to = out.pixels.data();
  for (const std::uint8_t index : frame.indices) *to++ = palette[index];
  return out;
}

// weights runs parallel to frames and needs at least as many entries. The last frame sets the size
// of the result.
colour_frame blend_frames(std::span<const native_frame* const> frames,
                          std::span<const std::int64_t> weights) {
  if (frames.empty()) return {};
  const native_frame& last = *frames.back();
  // The frames that take part: of the last one's size, with a weight.
  std::vector<std::size_t> taking;
  // 128 bits because the caller picks the time unit: the product with 65536 below passes 64 bits
  // once a weight reaches 2^47.
  __int128 total = 0;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (weights[i] <= 0 || frames[i]->width != last.width || frames[i]->height != last.height)
      continue;
    taking.push_back(i);
    total += weights[i];
  }
  if (taking.empty()) return colours_of(last);
  // Trivially true for a single frame, so exact and steady, which give weight to one refresh only,
  // end here with a plain palette lookup.
  const bool all_same = std::all_of(taking.begin(), taking.end(), [&](std::size_t i) {
    return same_picture(*frames[i], *frames[taking.front()]);
  });
  // Host: the mix is in 16-bit linear light with whole shares that sum to one and goes
  // back to the nearest code, so identical refreshes give their exact bytes on every host
  // (here at once, and through the arithmetic as well).
  if (all_same) return colours_of(*frames[taking.front()]);

  // Weights in 1/65536 that sum to 65536 exactly, the rest of the rounding to the largest.
  constexpr std::uint32_t whole = 65536;
  std::vector<std::uint32_t> shares;
  std::uint32_t given = 0;
  std::size_t largest = 0;
  for (std::size_t k = 0; k < taking.size(); ++k) {
    const std::int64_t w = weights[taking[k]];
    shares.push_back(static_cast<std::uint32_t>(static_cast<__int128>(w) * whole / total));
    given += shares.back();
    if (w > weights[taking[largest]]) largest = k;
  }
  // Each share was rounded down, so the sum can fall short. Weights 4 and 13 give 15420 and 50115,
  // one short of 65536; the second becomes 50116. Without this, equal colours would mix to
  // something slightly darker.
  shares[largest] += whole - given;

  const light_tables& t = tables();
  const std::size_t count = last.indices.size();
  const auto width = static_cast<std::size_t>(last.width);
  colour_frame out{last.width, last.height, std::vector<rgb8>(count)};
  // The first frame's colours through its palette, for the parts of rows not mixed.
  std::array<rgb8, 256> first_colours{};
  const auto packed = [](rgb8 c) {
    return std::uint32_t(c.red) << 16 | std::uint32_t(c.green) << 8 | c.blue;
  };
  const auto unpacked = [](std::uint32_t c) {
    return rgb8{static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                static_cast<std::uint8_t>(c)};
  };
  // Each frame's palette as packed colours, and in linear light times its share.
  std::vector<std::array<std::uint32_t, 256>> colour(taking.size());
  // Multiplying once per palette entry leaves only additions for each pixel.
  std::vector<std::array<std::uint32_t, 256 * 3>> light(taking.size());
  std::vector<bool> first_palette(taking.size());
  const native_frame& first = *frames[taking.front()];
  for (std::size_t k = 0; k < taking.size(); ++k) {
    const native_frame& f = *frames[taking[k]];
    colour[k].fill(0);
    light[k].fill(0);
    for (std::size_t c = 0; c < f.palette.size() && c < 256; ++c) {
      colour[k][c] = packed(f.palette[c]);
      light[k][c * 3 + 0] = shares[k] * t.linear[f.palette[c].red];
      light[k][c * 3 + 1] = shares[k] * t.linear[f.palette[c].green];
      light[k][c * 3 + 2] = shares[k] * t.linear[f.palette[c].blue];
    }
    // Equal indices prove equal colours only under equal palettes, so the quick row comparison
    // below depends on this flag.
    first_palette[k] = f.palette == first.palette;
  }
  for (int c = 0; c < 256; ++c) first_colours[c] = unpacked(colour[0][c]);
  // The sums are at most 65535 * 65536: rounding them to 16 bits cannot overflow 32.
  const auto code = [&](std::uint32_t s) {
    // Half of 65536 is added to round to nearest. Black and white at equal shares sum to 65535 *
    // 32768, which rounds to 32768 and gives code 188, not the 128 that averaging the codes would
    // give.
    return t.code[static_cast<std::uint16_t>((static_cast<std::uint64_t>(s) + whole / 2) >> 16)];
  };
  std::vector<std::uint32_t> sums(width * 3);
  for (int y = 0; y < last.height; ++y) {
    // A row whose colours are the same in every frame needs no mixing: a scroller moves a
    // band of the screen, a palette cycle changes the rows that show its colours.
    const std::uint8_t* row = first.indices.data() + y * width;
    // The columns [from, to) where some frame's colour differs from the first's.
    std::size_t from = width, to = 0;
    for (std::size_t k = 1; k < taking.size(); ++k) {
      const std::uint8_t* other = frames[taking[k]]->indices.data() + y * width;
      if (first_palette[k] && std::memcmp(row, other, width) == 0) continue;
      // Both scans stop at the bounds found so far, as columns inside them get mixed anyway. If
      // one frame differs in columns 5 to 9 and the next in 7 to 20, the range grows from [5, 10)
      // to [5, 21). Unchanged columns caught inside it still come back exact, because the shares
      // sum to 65536.
      std::size_t x = 0, end = width;
      while (x < from && colour[k][other[x]] == colour[0][row[x]]) ++x;
      while (end > std::max(x, to) && colour[k][other[end - 1]] == colour[0][row[end - 1]]) --end;
      from = std::min(from, x);
      if (x < end) to = std::max(to, end);
    }
    // No difference found: the first copy loop then takes the whole row and the last one nothing.
    if (from >= to) from = to = width;
    rgb8* out_row = out.pixels.data() + y * width;
    for (std::size_t x = 0; x < from; ++x) out_row[x] = first_colours[row[x]];
    if (from < to) {
      // The buffer is reused from row to row, so the part about to be summed has to be cleared
      // first.
      std::fill(sums.begin() + from * 3, sums.begin() + to * 3, 0);
      for (std::size_t k = 0; k < taking.size(); ++k) {
        // A very small weight can round down to a share of 0 and would add nothing.
        if (!shares[k]) continue;
        const std::uint8_t* in = frames[taking[k]]->indices.data() + y * width;
        const std::uint32_t* l = light[k].data();
        std::uint32_t* sum = sums.data() + from * 3;
        for (std::size_t x = from; x < to; ++x, sum += 3) {
          const std::uint32_t* c = l + in[x] * 3;
          sum[0] += c[0];
          sum[1] += c[1];
          sum[2] += c[2];
        }
      }
      for (std::size_t x = from; x < to; ++x)
        out_row[x] = {code(sums[x * 3]), code(sums[x * 3 + 1]), code(sums[x * 3 + 2])};
    }
    for (std::size_t x = to; x < width; ++x) out_row[x] = first_colours[row[x]];
  }
  return out;
}

void note_refresh(motion_history& h, std::int64_t time, const native_frame& frame) {
  // The entry already there keeps its earlier time, so its weight runs on through the repeat.
  if (!h.on_view.empty() && same_picture(h.on_view.back().frame, frame)) return;
  // Times must not go backwards: the searches for the newest refresh stop at the first one past
  // span_end.
  h.on_view.push_back({time, frame});
}

colour_frame picture_of_span(motion_history& h, motion_mode mode, std::int64_t span_start,
                             std::int64_t span_end) {
  if (h.on_view.empty()) return {};
  std::vector<std::int64_t> times;
  // These point into h.on_view, so the history may be trimmed only after the blend is done.
  std::vector<const native_frame*> frames;
  for (const motion_history::refresh& r : h.on_view) {
    times.push_back(r.time);
    frames.push_back(&r.frame);
  }
  const std::vector<std::int64_t> weights = refresh_weights(mode, times, span_start, span_end);
  colour_frame picture = blend_frames(frames, weights);
  // What is still on view at the span's end starts the next span.
  std::size_t keep = 0;
  while (keep + 1 < h.on_view.size() && h.on_view[keep + 1].time <= span_end) ++keep;
  // With times 0, 14, 28 and span_end 27, only the refresh at 0 goes: the one at 14 is still
  // showing, and the one at 28 belongs to a later span.
  h.on_view.erase(h.on_view.begin(), h.on_view.begin() + keep);
  return picture;
}

}  // namespace platform
