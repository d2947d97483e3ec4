#pragma once
// What the viewer sees of the visible page, as every presenter and the recorder judge it:
// when two frames look the same, the blink and cursor phases, a screen that shows
// nothing, and the time of the screen left on view after the end. The colours themselves
// are platform/frame_render.h's.
#include <cstdint>
#include <optional>

#include "display/display_state.h"
#include "machine/clock.h"
#include "platform/pacer.h"

namespace platform {

// The VGA's blink counter: characters with the blink bit turn on and off every 16
// refreshes, the text cursor every 8; both start in the shown phase.
constexpr long cursor_phase_refreshes = 8;
constexpr long blink_phase_refreshes = 16;
long cursor_phase(machine::dots time);
bool blink_shown(machine::dots time);
bool cursor_shown(machine::dots time);

// What decides how the visible page looks at a time: two views with the same key render
// the same frame (render_native). A graphics page changes only with the display's
// visible changes; a text screen also with the cursor's place and the phases.
struct view_key {
  std::uint64_t visible_changes = 0;
  const display::mode_description* mode = nullptr;
  long phase = 0;  // text: the cursor's phase, every second one the blink's
  int cursor_row = 0, cursor_column = 0;
  bool cursor_visible = false;
  friend bool operator==(const view_key&, const view_key&) = default;
};
view_key key_of_view(const display::display_state& state, machine::dots time);

// A character that draws no ink in any font: NUL, space and 255.
constexpr bool is_blank_character(std::uint8_t character) {
  return character == 0 || character == ' ' || character == 255;
}

// The one colour the visible page shows everywhere, the text cursor aside: an attribute
// in graphics, a background on a text screen of blank characters; nullopt when it shows
// more than one.
std::optional<std::uint8_t> single_colour_shown(const display::display_state& state);
// The page shows nothing: no mode yet, or attribute (or background) 0 everywhere.
bool shows_nothing(const display::display_state& state);

// The virtual time of the screen a program leaves on view after its end, `begun` being
// the wall time of the end: its blink and cursor go on as the wall clock moves.
machine::dots time_after_end(machine::dots end, wall_clock::time_point begun);

}  // namespace platform
