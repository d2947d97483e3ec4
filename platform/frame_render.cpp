#include "platform/frame_render.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "platform/font.h"
#include "platform/frame_view.h"

namespace platform {
namespace {

constexpr int text_cell_width = 9;
constexpr int text_cell_height = 16;
constexpr int text_frame_width = 720;
constexpr int text_frame_height = 400;

// Kept: the PC's underline cursor, scaled to a 16-row cell: scan lines 13 and 14.
constexpr int cursor_first_row = 13;
constexpr int cursor_last_row = 14;

std::vector<rgb8> widened_palette(const display::display_state& state, int entries) {
  std::vector<rgb8> palette(entries);
  for (int i = 0; i < entries; ++i) palette[i] = widen(state.palette[i]);
  return palette;
}

void render_text(const display::display_state& state, machine::dots time, native_frame& frame) {
  const int columns = state.mode->text_columns;
  const int rows = state.mode->text_rows;
  const int scale = text_frame_width / (columns * text_cell_width);  // 2 at 40 columns
  frame.width = text_frame_width;
  frame.height = text_frame_height;
  frame.indices.assign(static_cast<std::size_t>(frame.width) * frame.height, 0);
  frame.palette = widened_palette(state, state.mode->palette_entries);

  const auto& cells = state.text_pages[state.visible_page];
  const bool blink_on = blink_shown(time);
  for (int row = 0; row < rows && row * text_cell_height < frame.height; ++row) {
    for (int column = 0; column < columns; ++column) {
      const display::text_cell cell = cells[row * columns + column];
      const std::uint8_t background = cell.attribute >> 4 & 7;
      const bool blinking = (cell.attribute & 0x80) != 0;
      const std::uint8_t foreground =
          blinking && !blink_on ? background : static_cast<std::uint8_t>(cell.attribute & 15);
      const std::uint8_t* rows_of_glyph = glyph(cell.character, text_cell_height);
      // The ninth column repeats the eighth for the line-drawing codes, else it is blank.
      const bool line_drawing = cell.character >= 192 && cell.character <= 223;
      for (int y = 0; y < text_cell_height; ++y) {
        const std::uint8_t bits = rows_of_glyph[y];
        std::uint8_t* out =
            &frame.indices[static_cast<std::size_t>(row * text_cell_height + y) * frame.width +
                           column * text_cell_width * scale];
        // The scales of 80 and 40 columns as fixed stores: a loop over the scale becomes a
        // library fill of one or two bytes per pixel.
        for (int x = 0; x < text_cell_width; ++x) {
          const bool lit = x < 8 ? (bits & (0x80 >> x)) != 0 : line_drawing && (bits & 1) != 0;
          const std::uint8_t colour = lit ? foreground : background;
          if (scale == 1) {
            out[x] = colour;
          } else if (scale == 2) {
            out[2 * x] = colour;
            out[2 * x + 1] = colour;
          } else {
            for (int s = 0; s < scale; ++s) out[x * scale + s] = colour;
          }
        }
      }
    }
  }

  if (!state.cursor_visible || !cursor_shown(time)) return;
  const int row = state.cursor_row - 1;
  // A cursor in the pending-wrap position stands in the last column.
  const int column = std::min(state.cursor_column, columns) - 1;
  if (row < 0 || row >= rows || column < 0) return;
  const std::uint8_t colour = cells[row * columns + column].attribute & 15;
  for (int y = cursor_first_row; y <= cursor_last_row; ++y) {
    std::uint8_t* out =
        &frame.indices[static_cast<std::size_t>(row * text_cell_height + y) * frame.width +
                       column * text_cell_width * scale];
    std::fill(out, out + text_cell_width * scale, colour);
  }
}

void render_graphics(const display::display_state& state, native_frame& frame) {
  frame.width = state.mode->width;
  frame.height = state.mode->height;
  const std::span<const std::uint8_t> pixels = display::visible_pixels(state);
  frame.indices.assign(pixels.begin(), pixels.end());
  frame.palette = widened_palette(state, state.mode->palette_entries);
}

// The sharp scaling along one axis, as a float weight for the blends below.
std::vector<scaling_plan::sample> float_axis(int source, int target) {
  std::vector<scaling_plan::sample> samples;
  samples.reserve(target);
  for (const sharp_sample& s : sharp_axis(source, target))
    samples.push_back({s.first, s.second, static_cast<float>(s.weight)});
  return samples;
}

// The output positions along an axis whose samples touch source positions [low, high):
// samples are in order, so they are one run.
std::pair<int, int> touched(const std::vector<scaling_plan::sample>& axis, int low, int high) {
  int begin = 0, end = static_cast<int>(axis.size());
  while (begin < end && axis[begin].second < low) ++begin;
  while (end > begin && axis[end - 1].first >= high) --end;
  return {begin, end};
}

// std::lround of a blended component without the library call: half away from zero. The
// float widens to double exactly, and adding a half is exact there for every value that
// can round to a nonzero whole number.
std::uint8_t round_component(float value) {
  const double wide = value;
  return static_cast<std::uint8_t>(static_cast<long>(wide >= 0 ? wide + 0.5 : wide - 0.5));
}

}  // namespace

// The source is first enlarged by the smallest integer factor that reaches the target
// (nearest), then resampled linearly to the target; so only the edges between source
// pixels blend, at most one output pixel wide.
std::vector<sharp_sample> sharp_axis(int source, int target) {
  std::vector<sharp_sample> samples(target);
  const int factor = std::max(1, (target + source - 1) / source);
  const int enlarged = source * factor;
  for (int i = 0; i < target; ++i) {
    const double at = (i + 0.5) * enlarged / target - 0.5;
    const double base = std::floor(at);
    const int low = std::clamp(static_cast<int>(base), 0, enlarged - 1) / factor;
    const int high = std::clamp(static_cast<int>(base) + 1, 0, enlarged - 1) / factor;
    samples[i] = {low, high, low == high ? 0.0 : at - base};
  }
  return samples;
}

rgb8 widen(display::rgb6 colour) {
  return {widen(colour.red), widen(colour.green), widen(colour.blue)};
}

native_frame render_native(const display::display_state& state, machine::dots time) {
  native_frame frame;
  if (!state.mode) return frame;
  if (state.mode->width > 0) {
    render_graphics(state, frame);
  } else {
    render_text(state, time, frame);
  }
  return frame;
}

pixel_rect united(pixel_rect a, pixel_rect b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

scaling_plan plan_scaling(int source_width, int source_height, int width, int height) {
  scaling_plan plan;
  plan.source_width = source_width, plan.source_height = source_height;
  plan.width = width, plan.height = height;
  if (width <= 0 || height <= 0 || source_width <= 0 || source_height <= 0) return plan;
  // The largest 4:3 rectangle that fits, centred.
  int shown_width = width, shown_height = height;
  if (static_cast<long>(width) * 3 > static_cast<long>(height) * 4) {
    shown_width = std::max(1, static_cast<int>(std::lround(height * 4.0 / 3.0)));
  } else {
    shown_height = std::max(1, static_cast<int>(std::lround(width * 3.0 / 4.0)));
  }
  const int left = (width - shown_width) / 2;
  const int top = (height - shown_height) / 2;
  plan.shown = {left, top, left + shown_width, top + shown_height};
  plan.across = float_axis(source_width, shown_width);
  plan.down = float_axis(source_height, shown_height);
  return plan;
}

pixel_rect scale_region(const scaling_plan& plan, const native_frame& frame, pixel_rect changed,
                        rgb8* out) {
  if (plan.shown.empty() || frame.width != plan.source_width || frame.height != plan.source_height)
    return {};
  changed = {std::max(changed.left, 0), std::max(changed.top, 0),
             std::min(changed.right, frame.width), std::min(changed.bottom, frame.height)};
  if (changed.empty()) return {};
  const auto [x_begin, x_end] = touched(plan.across, changed.left, changed.right);
  const auto [y_begin, y_end] = touched(plan.down, changed.top, changed.bottom);
  if (x_begin >= x_end || y_begin >= y_end) return {};
  const int width = plan.width;
  const int left = plan.shown.left, top = plan.shown.top;

  // The palette's components as floats once, not per blended pixel: the same values the
  // blend below would convert each time.
  std::vector<std::array<float, 3>> components(frame.palette.size());
  for (std::size_t i = 0; i < frame.palette.size(); ++i)
    components[i] = {static_cast<float>(frame.palette[i].red),
                     static_cast<float>(frame.palette[i].green),
                     static_cast<float>(frame.palette[i].blue)};
  const rgb8* palette = frame.palette.data();
  const std::uint8_t* indices = frame.indices.data();
  const auto& across = plan.across;
  const auto& down = plan.down;
  auto mix = [](float a, float b, float w) { return a + (b - a) * w; };
  for (int y = y_begin; y < y_end; ++y) {
    const scaling_plan::sample& v = down[y];
    const std::uint8_t* upper_row = indices + static_cast<std::size_t>(v.first) * frame.width;
    const std::uint8_t* lower_row = indices + static_cast<std::size_t>(v.second) * frame.width;
    rgb8* row = out + static_cast<std::size_t>(top + y) * width + left;
    // A row sampled as the one above it is that row again (the integer enlargement repeats
    // most rows).
    if (y > y_begin && v.first == down[y - 1].first && v.second == down[y - 1].second &&
        v.weight == down[y - 1].weight) {
      std::copy(row - width + x_begin, row - width + x_end, row + x_begin);
      continue;
    }
    for (int x = x_begin; x < x_end; ++x) {
      const scaling_plan::sample& h = across[x];
      const std::uint8_t a = upper_row[h.first];
      if (h.weight == 0 && v.weight == 0) {
        row[x] = palette[a];
        continue;
      }
      const std::uint8_t b = upper_row[h.second];
      const std::uint8_t c = lower_row[h.first];
      const std::uint8_t d = lower_row[h.second];
      // Four samples of one colour blend to that colour exactly: a + (a - a) * w is a.
      if (a == b && a == c && a == d) {
        row[x] = palette[a];
        continue;
      }
      // A zero weight adds (b - a) * 0, exactly nothing: those blends are one-dimensional.
      auto channel = [&](int k) {
        if (h.weight == 0)
          return round_component(mix(components[a][k], components[c][k], v.weight));
        const float upper = mix(components[a][k], components[b][k], h.weight);
        if (v.weight == 0) return round_component(upper);
        const float lower = mix(components[c][k], components[d][k], h.weight);
        return round_component(mix(upper, lower, v.weight));
      };
      row[x] = {channel(0), channel(1), channel(2)};
    }
  }
  return {left + x_begin, top + y_begin, left + x_end, top + y_end};
}

std::vector<rgb8> scale_to_4_3(const native_frame& frame, int width, int height) {
  std::vector<rgb8> out(static_cast<std::size_t>(std::max(width, 0)) * std::max(height, 0),
                        rgb8{0, 0, 0});
  const scaling_plan plan = plan_scaling(frame.width, frame.height, width, height);
  scale_region(plan, frame, {0, 0, frame.width, frame.height}, out.data());
  return out;
}

}  // namespace platform
