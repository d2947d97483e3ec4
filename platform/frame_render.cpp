#include "platform/frame_render.h"

#include <algorithm>
#include <cmath>

#include "platform/font.h"

namespace platform {
namespace {

constexpr int text_cell_width = 9;
constexpr int text_cell_height = 16;
constexpr int text_frame_width = 720;
constexpr int text_frame_height = 400;

// The VGA's blink counter: characters with the blink bit toggle every 16 refreshes, the
// cursor every 8; both start in the shown phase.
bool blink_shown(dots time) { return (time / dots_per_refresh) / 16 % 2 == 0; }
bool cursor_shown(dots time) { return (time / dots_per_refresh) / 8 % 2 == 0; }

// The PC's underline cursor in a 16-row cell: scan lines 13 and 14.
constexpr int cursor_first_row = 13;
constexpr int cursor_last_row = 14;

std::vector<rgb8> widened_palette(const display::display_state& state, int entries) {
  std::vector<rgb8> palette(entries);
  for (int i = 0; i < entries; ++i) palette[i] = widen(state.palette[i]);
  return palette;
}

void render_text(const display::display_state& state, dots time, native_frame& frame) {
  const int columns = state.mode->text_columns;
  const int rows = state.mode->text_rows;
  const int scale = text_frame_width / (columns * text_cell_width);  // 2 at 40 columns
  frame.width = text_frame_width;
  frame.height = text_frame_height;
  frame.indices.assign(static_cast<std::size_t>(frame.width) * frame.height, 0);
  frame.palette = widened_palette(state, 16);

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
        for (int x = 0; x < text_cell_width; ++x) {
          const bool lit = x < 8 ? (bits & (0x80 >> x)) != 0 : line_drawing && (bits & 1) != 0;
          const std::uint8_t colour = lit ? foreground : background;
          for (int s = 0; s < scale; ++s) *out++ = colour;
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
  const std::size_t size = static_cast<std::size_t>(frame.width) * frame.height;
  if (state.mode->mode == 13) {
    frame.indices.assign(state.mode13_window.begin(), state.mode13_window.begin() + size);
    frame.palette = widened_palette(state, 256);
  } else {
    const auto& page = state.mode9_pages[state.visible_page];
    frame.indices.assign(page.begin(), page.begin() + size);
    frame.palette = widened_palette(state, 16);
  }
}

// One axis of the sharp scaling: for each output position the two source pixels it lies
// between and the weight of the second.
struct axis_sample {
  int first, second;
  float weight;
};

// The source is first enlarged by the smallest integer factor that reaches the target
// (nearest), then resampled linearly to the target; so only the edges between source
// pixels blend, at most one output pixel wide.
std::vector<axis_sample> sharp_axis(int source, int target) {
  std::vector<axis_sample> samples(target);
  const int factor = std::max(1, (target + source - 1) / source);
  const int enlarged = source * factor;
  for (int i = 0; i < target; ++i) {
    const double at = (i + 0.5) * enlarged / target - 0.5;
    const double base = std::floor(at);
    const int low = std::clamp(static_cast<int>(base), 0, enlarged - 1);
    const int high = std::clamp(static_cast<int>(base) + 1, 0, enlarged - 1);
    samples[i] = {low / factor, high / factor, static_cast<float>(at - base)};
    if (samples[i].first == samples[i].second) samples[i].weight = 0;
  }
  return samples;
}

}  // namespace

rgb8 widen(display::rgb6 colour) {
  return {widen(colour.red), widen(colour.green), widen(colour.blue)};
}

native_frame render_native(const display::display_state& state, dots time) {
  native_frame frame;
  if (!state.mode) return frame;
  if (state.mode->width > 0) {
    render_graphics(state, frame);
  } else {
    render_text(state, time, frame);
  }
  return frame;
}

std::vector<rgb8> scale_to_4_3(const native_frame& frame, int width, int height) {
  std::vector<rgb8> out(static_cast<std::size_t>(std::max(width, 0)) * std::max(height, 0),
                        rgb8{0, 0, 0});
  if (width <= 0 || height <= 0 || frame.width <= 0 || frame.height <= 0) return out;

  // The largest 4:3 rectangle that fits, centred.
  int shown_width = width, shown_height = height;
  if (static_cast<long>(width) * 3 > static_cast<long>(height) * 4) {
    shown_width = std::max(1, static_cast<int>(std::lround(height * 4.0 / 3.0)));
  } else {
    shown_height = std::max(1, static_cast<int>(std::lround(width * 3.0 / 4.0)));
  }
  const int left = (width - shown_width) / 2;
  const int top = (height - shown_height) / 2;

  const std::vector<axis_sample> across = sharp_axis(frame.width, shown_width);
  const std::vector<axis_sample> down = sharp_axis(frame.height, shown_height);
  auto colour_at = [&](int x, int y) {
    return frame.palette[frame.indices[static_cast<std::size_t>(y) * frame.width + x]];
  };
  auto mix = [](float a, float b, float w) { return a + (b - a) * w; };
  for (int y = 0; y < shown_height; ++y) {
    const axis_sample& v = down[y];
    rgb8* row = &out[static_cast<std::size_t>(top + y) * width + left];
    for (int x = 0; x < shown_width; ++x) {
      const axis_sample& h = across[x];
      const rgb8 a = colour_at(h.first, v.first);
      if (h.weight == 0 && v.weight == 0) {
        row[x] = a;
        continue;
      }
      const rgb8 b = colour_at(h.second, v.first);
      const rgb8 c = colour_at(h.first, v.second);
      const rgb8 d = colour_at(h.second, v.second);
      auto channel = [&](std::uint8_t rgb8::*part) {
        const float upper = mix(a.*part, b.*part, h.weight);
        const float lower = mix(c.*part, d.*part, h.weight);
        return static_cast<std::uint8_t>(std::lround(mix(upper, lower, v.weight)));
      };
      row[x] = {channel(&rgb8::red), channel(&rgb8::green), channel(&rgb8::blue)};
    }
  }
  return out;
}

}  // namespace platform
