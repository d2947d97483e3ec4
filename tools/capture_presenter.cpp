#include "tools/capture_presenter.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "display/display_state.h"
#include "platform/timeline.h"
#include "services/errors.h"
#include "tools/gif_writer.h"
#include "tools/scaled_picture.h"
#include "tools/video_writer.h"
#include "tools/y4m_writer.h"

namespace tools {
namespace {

// Blank frames held back at most, in case the run ends blank (then they are cut).
constexpr std::size_t held_blank_limit = 64;

std::span<const std::uint8_t> visible_bytes(const display::display_state& state) {
  if (state.mode->mode == 13) return {state.mode13_window.data(), 64000};
  if (state.mode->mode == 9) {
    const auto& page = state.mode9_pages[state.visible_page];
    return {page.data(), page.size()};
  }
  const auto& cells = state.text_pages[state.visible_page];
  return {reinterpret_cast<const std::uint8_t*>(cells.data()),
          static_cast<std::size_t>(state.mode->text_columns) * state.mode->text_rows * 2};
}

int palette_entries(const display::display_state& state) {
  return state.mode->mode == 13 ? 256 : 16;
}

capture_presenter* watched = nullptr;
void note_end_of_program() {
  if (watched) watched->before_end_restore(display::view());
}

}  // namespace

bool screen_is_blank(const display::display_state& state) {
  const std::span<const std::uint8_t> bytes = visible_bytes(state);
  if (state.mode->mode != 0)
    return std::memcmp(bytes.data(), bytes.data() + 1, bytes.size() - 1) == 0;
  const auto& cells = state.text_pages[state.visible_page];
  const std::size_t count = bytes.size() / 2;
  const int background = cells[0].attribute >> 4 & 7;
  for (std::size_t i = 0; i < count; ++i) {
    const display::text_cell cell = cells[i];
    if (cell.character != 0 && cell.character != ' ' && cell.character != 255) return false;
    if ((cell.attribute >> 4 & 7) != background) return false;
  }
  return true;
}

void watch_program_end(capture_presenter* capture) {
  watched = capture;
  if (capture) services::register_close_hook(note_end_of_program);
}

// ---- The GIF: a picture per tick of 2 cs ------------------------------------------------

struct capture_presenter::gif_stream {
  gif_writer writer;
  scaled_picture picture;
  std::int64_t next_tick = 0;
  long shown_generation = -1;

  gif_stream(const std::string& path, int width, int height, bool loop)
      : writer(path, width, height, 0, loop), picture(make_scaled_picture(width, height)) {}

  void show(std::int64_t tick, const platform::native_frame& frame, long generation) {
    if (generation == shown_generation) return;
    shown_generation = generation;
    const platform::pixel_rect changed = show_frame(picture, frame);
    if (!changed.empty()) writer.add(picture.pixels, changed, tick * gif_tick_centiseconds);
  }

  // Ticks whose moments come before `time` show the frame on view until then.
  void advance_to(machine::dots time, const platform::native_frame& frame, long generation) {
    if (gif_tick_moment(next_tick) >= time) return;
    show(next_tick, frame, generation);
    // The first tick whose moment is at or after `time`.
    const machine::dots tick = gif_tick_centiseconds * dots_per_centisecond;
    next_tick = std::max(next_tick + 1, (time - dots_per_centisecond + tick - 1) / tick);
  }

  void close(machine::dots end, int hold_centiseconds, const platform::native_frame& frame,
             long generation) {
    advance_to(end, frame, generation);
    const std::int64_t ticks =
        std::max<std::int64_t>(1, gif_ticks_in(end) + hold_centiseconds / gif_tick_centiseconds);
    // The last tick shows the screen at the end.
    show(std::min(next_tick, ticks - 1), frame, generation);
    show(ticks - 1, frame, generation);
    writer.finish(ticks * gif_tick_centiseconds);
  }
};

// ---- The videos: a picture per frame of the rate ----------------------------------------

struct capture_presenter::video_stream {
  frame_rate rate;
  std::unique_ptr<y4m_writer> y4m;
  std::unique_ptr<video_writer> file;
  scaled_picture picture;
  std::int64_t next = 0;
  long shown_generation = -1;

  void emit(const platform::native_frame& frame, long generation) {
    platform::pixel_rect changed{};
    if (generation != shown_generation) {
      changed = show_frame(picture, frame);
      shown_generation = generation;
    }
    if (y4m) y4m->add(picture.pixels, changed);
    if (file) file->add(picture.pixels, changed);
    ++next;
  }

  void advance_to(machine::dots time, const platform::native_frame& frame, long generation) {
    while (!shown_by(rate, time, next)) emit(frame, generation);
  }

  void close(machine::dots end, int hold_centiseconds, const platform::native_frame& frame,
             long generation) {
    advance_to(end, frame, generation);
    const std::int64_t total = pictures_in(rate, end + hold_centiseconds * dots_per_centisecond);
    while (next < total) emit(frame, generation);
    if (y4m) y4m->finish();
    if (file) file->finish();
  }
};

// ---- The presenter ---------------------------------------------------------------------

capture_presenter::capture_presenter(capture_settings settings_)
    : settings(std::move(settings_)),
      files(settings.png_folder, settings.text_folder, settings.threads) {
  if (!settings.gif_path.empty())
    gif = std::make_unique<gif_stream>(settings.gif_path, settings.width, settings.height,
                                       !settings.gif_once);
  if (!settings.y4m_path.empty() || !settings.video_path.empty()) {
    video = std::make_unique<video_stream>();
    video->rate = settings.video_rate;
    video->picture = make_scaled_picture(settings.width, settings.height);
    if (!settings.y4m_path.empty())
      video->y4m = std::make_unique<y4m_writer>(settings.y4m_path, settings.width, settings.height,
                                                settings.video_rate);
    if (!settings.video_path.empty())
      video->file =
          std::make_unique<video_writer>(settings.video_path, settings.width, settings.height,
                                         settings.video_rate, settings.threads);
  }
}

capture_presenter::~capture_presenter() {
  if (watched == this) watched = nullptr;
}

void capture_presenter::render(const display::display_state& state, machine::dots time) {
  // A graphics page shows the same picture until something visible changes; a text
  // screen also changes with time (the blink and the cursor).
  if (rendered && state.visible_changes == rendered_changes && state.mode->mode != 0) return;
  platform::native_frame next = platform::render_native(state, time);
  rendered_changes = state.visible_changes;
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
  if (state.mode->mode != 0) return {0, 0, 0};
  return {state.cursor_visible ? 1 : 0, state.cursor_row, state.cursor_column};
}
}  // namespace

bool capture_presenter::visible_content_changed(const display::display_state& state) const {
  if (state.mode != captured_content.mode || state.visible_page != captured_content.visible_page ||
      cursor_of(state) != captured_content.cursor)
    return true;
  const std::span<const std::uint8_t> bytes = visible_bytes(state);
  const int entries = palette_entries(state);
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
                                  state.palette.begin() + palette_entries(state));
}

void capture_presenter::capture_files(const display::display_state& state, machine::dots time) {
  files.add(frame_number, time, state, native, generation);
  captured_any = true;
  captured_changes = state.visible_changes;
  captured_generation = generation;
  ++frame_number;
  if (state.mode->mode == 0) ++text_frames;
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
  if (delivered_any) {
    if (gif) gif->advance_to(time, on_view, on_view_generation);
    if (video) video->advance_to(time, on_view, on_view_generation);
  }
  on_view = frame;
  ++on_view_generation;
  delivered_any = true;
}

void capture_presenter::release_held() {
  for (const held_frame& held : held_blank) deliver(held.time, held.frame);
  held_blank.clear();
}

machine::dots capture_presenter::shown_at(machine::dots time) const {
  return std::max<machine::dots>(0, time - platform::moment_of(settings.start_time));
}

void capture_presenter::feed(const display::display_state& state, machine::dots run_time) {
  if ((!gif && !video) || generation == fed_generation) return;
  const machine::dots time = shown_at(run_time);
  fed_generation = generation;
  if (screen_is_blank(state)) {
    if (held_blank.size() >= held_blank_limit) release_held();
    held_blank.push_back({time, native});
    return;
  }
  release_held();
  deliver(time, native);
}

void capture_presenter::present(const display::display_state& state, machine::dots refresh_time) {
  if (settings.stop_time && refresh_time > *settings.stop_time) return;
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
    render(state, now);
    if (generation != captured_generation) capture_files(state, now);
  }
  render(state, now);
  feed(state, now);
}

void capture_presenter::close(machine::dots end_time, bool program_ended) {
  files.finish();
  if (!gif && !video) return;
  // A run that ends blank ends where the screen went blank, holding what was there.
  machine::dots end = shown_at(end_time);
  if (!delivered_any)
    release_held();
  else if (!held_blank.empty())
    end = held_blank.front().time;
  held_blank.clear();
  const int hold = program_ended ? end_hold_centiseconds : 0;
  if (gif) {
    gif->close(end, hold, on_view, on_view_generation);
    summaries.push_back(
        {settings.gif_path, gif->writer.length() / 100.0, gif->writer.frames_written()});
  }
  if (video) {
    video->close(end, hold, on_view, on_view_generation);
    const double seconds = static_cast<double>(video->next) * video->rate.denominator /
                           static_cast<double>(video->rate.numerator);
    if (video->y4m)
      summaries.push_back({settings.y4m_path, seconds, static_cast<long>(video->next)});
    if (video->file)
      summaries.push_back({settings.video_path, seconds, static_cast<long>(video->next)});
  }
}

}  // namespace tools
