/*
 * Judges how the visible page looks from the display state and a virtual time, without rendering a
 * frame. Both phases count whole refreshes from time zero, and a text screen's view key takes them
 * in. The tests for a single colour or an empty screen read the page itself.
 */
#include "platform/frame_view.h"

#include <algorithm>
#include <cstring>

namespace platform {

long cursor_phase(machine::dots time) {
  return static_cast<long>(time / machine::dots_per_refresh / cursor_phase_refreshes);
}

bool blink_shown(machine::dots time) {
  // Refresh 20 gives 20 / 16 = 1, so blinking characters are hidden, while the cursor's 20 / 8 = 2
  // still shows it.
  return (time / machine::dots_per_refresh) / blink_phase_refreshes % 2 == 0;
}

bool cursor_shown(machine::dots time) { return cursor_phase(time) % 2 == 0; }

view_key key_of_view(const display::display_state& state, machine::dots time) {
  view_key key{state.visible_changes, state.mode};
  if (state.mode && state.mode->width == 0) {
    // Two cursor phases make one blink phase, so this number settles both. Graphics keep the
    // defaults, so time alone never changes their key.
    key.phase = cursor_phase(time);
    key.cursor_row = state.cursor_row;
    key.cursor_column = state.cursor_column;
    key.cursor_visible = state.cursor_visible;
  }
  return key;
}

std::optional<std::uint8_t> single_colour_shown(const display::display_state& state) {
  if (!state.mode) return std::nullopt;
  if (state.mode->width > 0) {
    const std::span<const std::uint8_t> pixels = display::visible_pixels(state);
    // Compares the page with itself one byte on, which matches only if each pixel equals the next.
    if (std::memcmp(pixels.data(), pixels.data() + 1, pixels.size() - 1) != 0) return std::nullopt;
    return pixels[0];
  }
  const auto& cells = state.text_pages[state.visible_page];
  const std::size_t count =
      static_cast<std::size_t>(state.mode->text_columns) * state.mode->text_rows;
  const std::uint8_t background = cells[0].attribute >> 4 & 7;
  for (std::size_t i = 0; i < count; ++i) {
    if (!is_blank_character(cells[i].character)) return std::nullopt;
    if ((cells[i].attribute >> 4 & 7) != background) return std::nullopt;
  }
  return background;
}

bool shows_nothing(const display::display_state& state) {
  if (!state.mode) return true;
  const std::optional<std::uint8_t> colour = single_colour_shown(state);
  return colour && *colour == 0;
}

machine::dots time_after_end(machine::dots end, wall_clock::time_point begun) {
  return end + static_cast<machine::dots>(
                   std::chrono::duration<double>(wall_clock::now() - begun).count() *
                   machine::dots_per_second);
}

}  // namespace platform
