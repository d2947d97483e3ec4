/*
 * Turns the screen states of a run into numbered frames and a timed series of pictures for the
 * outputs opened at construction. The entry points lead to render, which keeps the newest picture
 * in native and raises generation only when it differs. capture_files then hands a frame to the
 * outputs directly, while feed passes each new generation on through deliver, holding back
 * single-colour frames until something else follows. close has to come last, because it settles
 * the held frames and ends the outputs.
 */
#include "tools/capture_presenter.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

#include "display/display_state.h"
#include "platform/frame_view.h"
#include "platform/timeline.h"
#include "services/errors.h"

namespace tools {
namespace {

// Blank frames held back at most, in case the run ends blank (then they are cut).
constexpr std::size_t held_blank_limit = 64;

// A mode with a width gives its pixels; a text mode gives its visible page as raw bytes, two a
// cell, so 80x25 cells make 4000. The text span points into the state's own page and must be used
// before that changes.
std::span<const std::uint8_t> visible_bytes(const display::display_state& state) {
  if (state.mode->width > 0) return display::visible_pixels(state);
  const auto& cells = state.text_pages[state.visible_page];
  return {reinterpret_cast<const std::uint8_t*>(cells.data()),
          static_cast<std::size_t>(state.mode->text_columns) * state.mode->text_rows * 2};
}

// The hook is a plain function without arguments, so it finds its presenter through this pointer;
// null makes it do nothing.
capture_presenter* watched = nullptr;
void note_end_of_program() {
  if (watched) watched->before_end_restore(display::view());
}

}  // namespace

void watch_program_end(capture_presenter* capture) {
  watched = capture;
  if (capture) services::register_close_hook(note_end_of_program);
}

// ---- The presenter ---------------------------------------------------------------------

namespace {

// Where the outputs are made: one line a kind, in the order they are opened (the
// folders first) and completed.
// Folders first: a folder that cannot be written is said before any file is begun.
recorder_outputs make_outputs(const capture_settings& s) {
  recorder_outputs made;
  for (const bool folders : {true, false})
    for (const output_kind& kind : output_kinds)
      if (const std::string name = output_named(s, kind.option);
          kind.folder == folders && !name.empty())
        made.push_back(kind.make(name, s));
  return made;
}

}  // namespace

std::string output_named(const capture_settings& settings, std::string_view option) {
  const auto found = settings.outputs.find(option);
  return found == settings.outputs.end() ? std::string() : found->second;
}

// outputs is made from the member settings, as the parameter has been moved from by then. This
// relies on settings being declared before outputs in the class.
capture_presenter::capture_presenter(capture_settings settings_)
    : settings(std::move(settings_)), outputs(make_outputs(settings)) {
  for (const auto& output : outputs) takes_pictures = takes_pictures || output->takes_pictures();
}

// Without this a program ending later would reach a destroyed presenter through the hook.
capture_presenter::~capture_presenter() {
  if (watched == this) watched = nullptr;
}

void capture_presenter::render(const display::display_state& state, machine::dots time) {
  const platform::view_key key = platform::key_of_view(state, time);
  if (rendered && key == rendered_key) return;
  platform::native_frame next = platform::render_native(state, time);
  // The key is kept even when the picture turns out the same, so the next call with it returns
  // before rendering. generation stays as it is in that case, and nothing counts as new.
  rendered_key = key;
  if (rendered && next.width == native.width && next.height == native.height &&
      next.indices == native.indices && next.palette == native.palette)
    return;
  native = std::move(next);
  rendered = true;
  ++generation;
}

namespace {
// The text cursor is drawn where it stands: a move is a visible change.
std::array<int, 3> cursor_of(const display::display_state& state) {
  // Outside mode 0 a constant stands in for the cursor, so moving it there never counts as a
  // change.
  if (state.mode->mode != 0) return {0, 0, 0};
  return {state.cursor_visible ? 1 : 0, state.cursor_row, state.cursor_column};
}
}  // namespace

bool capture_presenter::visible_content_changed(const display::display_state& state) const {
  if (state.mode != captured_content.mode || state.visible_page != captured_content.visible_page ||
      cursor_of(state) != captured_content.cursor)
    return true;
  const std::span<const std::uint8_t> bytes = visible_bytes(state);
  const int entries = state.mode->palette_entries;
  // The size test comes first so that memcmp stays within the kept bytes. The palettes have equal
  // lengths because the mode was found to be the same above.
  return bytes.size() != captured_content.bytes.size() ||
         std::memcmp(bytes.data(), captured_content.bytes.data(), bytes.size()) != 0 ||
         std::memcmp(state.palette.data(), captured_content.palette.data(),
                     entries * sizeof(display::rgb6)) != 0;
}

void capture_presenter::keep_visible_content(const display::display_state& state) {
  captured_content.mode = state.mode;
  captured_content.visible_page = state.visible_page;
  captured_content.cursor = cursor_of(state);
  const std::span<const std::uint8_t> bytes = visible_bytes(state);
  captured_content.bytes.assign(bytes.begin(), bytes.end());
  captured_content.palette.assign(state.palette.begin(),
                                  state.palette.begin() + state.mode->palette_entries);
}

void capture_presenter::capture_files(const display::display_state& state, machine::dots time) {
  for (const auto& output : outputs)
    output->take_frame(frame_number, time, state, {native, generation});
  captured_any = true;
  captured_changes = state.visible_changes;
  captured_generation = generation;
  ++frame_number;
  if (state.mode->mode == 0) ++text_frames;
  // Only after_operation compares against these copies, so they are made only when it is in use.
  if (settings.every_change) {
    keep_visible_content(state);
    captured_native = native;
  }
}

void capture_presenter::capture(const display::display_state& state, machine::dots time) {
  render(state, time);
  capture_files(state, time);
  feed(state, time);
}

void capture_presenter::deliver(machine::dots time, const platform::native_frame& frame) {
  // The frame on view so far is carried up to the new frame's time before it is replaced: with
  // deliveries at 100 and 250, the second call advances the outputs to 250 with the first frame.
  // The first delivery has nothing to carry. on_view_generation is a count of its own because
  // on_view lags behind native while blanks are held.
  if (delivered_any)
    for (const auto& output : outputs) output->advance_to(time, {on_view, on_view_generation});
  on_view = frame;
  ++on_view_generation;
  delivered_any = true;
}

void capture_presenter::release_held() {
  for (const held_frame& held : held_blank) deliver(held.time, held.frame);
  held_blank.clear();
}

// Times before the start count as 0: with the start at 1000, 1500 becomes 500 and 900 becomes 0.
machine::dots capture_presenter::shown_at(machine::dots time) const {
  return std::max<machine::dots>(0, time - platform::moment_of(settings.start_time));
}

void capture_presenter::feed(const display::display_state& state, machine::dots run_time) {
  if (!takes_pictures || generation == fed_generation) return;
  const machine::dots time = shown_at(run_time);
  fed_generation = generation;
  if (platform::single_colour_shown(state).has_value()) {
    // A 65th differing blank in a row first sends the 64 held ones on. A run that then ends blank
    // is cut at the 65th, not at the first.
    if (held_blank.size() >= held_blank_limit) release_held();
    held_blank.push_back({time, native});
    return;
  }
  release_held();
  deliver(time, native);
}

void capture_presenter::present(const display::display_state& state, machine::dots refresh_time) {
  if (settings.stop_time && refresh_time > *settings.stop_time) return;
  // Returning before the pacing lets the skipped part of the run go by without waiting. A refresh
  // exactly at the start or stop time is still captured.
  if (refresh_time < platform::moment_of(settings.start_time)) return;
  // --realtime: the one pace of the presenters that show a run as it happens.
  if (settings.realtime) platform::keep_pace(pace, refresh_time);
  render(state, refresh_time);
  if (!settings.every_change) capture_files(state, refresh_time);
  feed(state, refresh_time);
}

void capture_presenter::after_operation(const display::display_state& state, machine::dots now) {
  if (!settings.every_change || state.visible_changes == captured_changes) return;
  if (now < platform::moment_of(settings.start_time)) return;
  // The tests run from cheap to costly: change counter, visible content, rendered picture. The
  // counter is noted only past the start time, so a change made before it is still found by the
  // first call after it.
  captured_changes = state.visible_changes;
  if (!visible_content_changed(state)) return;
  render(state, now);
  if (native.width == captured_native.width && native.height == captured_native.height &&
      native.indices == captured_native.indices && native.palette == captured_native.palette) {
    keep_visible_content(state);  // other cells, the same picture (a space for a blank)
    return;
  }
  capture_files(state, now);
}

// Feeds only the picture series; no frame file is written here.
void capture_presenter::before_end_restore(const display::display_state& state) {
  const machine::dots now = machine::virtual_now();
  render(state, now);
  feed(state, now);
}

void capture_presenter::finish(const display::display_state& state) {
  const machine::dots now = machine::virtual_now();
  if (settings.every_change) {
    after_operation(state, now);
  } else if (!captured_any || state.visible_changes != captured_changes) {
    render(state, now);
    capture_files(state, now);
  } else {
    // The picture can depend on the time as well as on the state, so it is rendered and compared
    // even though the change counter stands still.
    render(state, now);
    if (generation != captured_generation) capture_files(state, now);
  }
  // after_operation may have returned without rendering, so native is brought up to date before it
  // is fed.
  render(state, now);
  feed(state, now);
}

void capture_presenter::close(machine::dots end_time, bool program_ended) {
  // A run that ends blank ends where the screen went blank, holding what was there.
  machine::dots end = shown_at(end_time);
  if (takes_pictures) {
    // If only blanks were fed, they are delivered so that the outputs have a picture, and the end
    // stays. Otherwise the held ones are dropped: a picture at 100, a blank at 400 and an end at
    // 900 close the outputs at 400.
    if (!delivered_any)
      release_held();
    else if (!held_blank.empty())
      end = held_blank.front().time;
    held_blank.clear();
  }
  const int hold = program_ended ? end_hold_centiseconds : 0;
  for (const auto& output : outputs) output->close(end, hold, {on_view, on_view_generation});
}

std::vector<std::string> capture_presenter::summary(const run_figures& run) const {
  std::vector<std::string> lines;
  for (const bool pictures : {true, false})
    for (const auto& output : outputs)
      if (output->takes_pictures() == pictures)
        for (std::string& line : output->summary(run)) lines.push_back(std::move(line));
  return lines;
}

}  // namespace tools
