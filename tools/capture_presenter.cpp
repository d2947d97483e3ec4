#include "tools/capture_presenter.h"

#include <cstdio>
#include <thread>

#include "display/display_state.h"
#include "platform/font.h"

namespace tools {
namespace {

// Held at the end of a GIF after the program has ended: 3 seconds.
constexpr int after_end_hold = 300;

std::string numbered(const std::string& folder, long number, const char* extension) {
  char name[32];
  std::snprintf(name, sizeof name, "/%06ld.%s", number, extension);
  return folder + name;
}

bool same_frame(const platform::native_frame& a, const platform::native_frame& b) {
  return a.width == b.width && a.height == b.height && a.indices == b.indices &&
         a.palette == b.palette;
}

}  // namespace

std::string text_screen(const display::display_state& state) {
  const int columns = state.mode->text_columns, rows = state.mode->text_rows;
  const auto& cells = state.text_pages[state.visible_page];
  std::string out;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c)
      platform::append_utf8(out, platform::unicode_of(cells[r * columns + c].character));
    out += '\n';
  }
  return out;
}

capture_presenter::capture_presenter(capture_settings settings_)
    : settings(std::move(settings_)), wall_start(std::chrono::steady_clock::now()) {
  if (!settings.png_folder.empty()) prepare_folder(settings.png_folder);
  if (!settings.text_folder.empty()) prepare_folder(settings.text_folder);
  if (!settings.gif_path.empty())
    gif = std::make_unique<gif_writer>(settings.gif_path, settings.width, settings.height);
  if (!settings.y4m_path.empty())
    y4m = std::make_unique<y4m_writer>(settings.y4m_path, settings.width, settings.height);
}

void capture_presenter::render(const display::display_state& state, machine::dots time) {
  // A graphics page shows the same picture until something visible changes; a text
  // screen also changes with time (the blink and the cursor).
  if (rendered && state.visible_changes == rendered_changes && state.mode->mode != 0) return;
  platform::native_frame next = platform::render_native(state, time);
  rendered_changes = state.visible_changes;
  if (rendered && same_frame(next, native)) return;
  native = std::move(next);
  rendered = true;
  ++generation;
}

const std::vector<platform::rgb8>& capture_presenter::scaled(const platform::native_frame& frame,
                                                             long of) {
  if (scaled_generation != of) {
    scaled_pixels = platform::scale_to_4_3(frame, settings.width, settings.height);
    scaled_generation = of;
  }
  return scaled_pixels;
}

void capture_presenter::flush_gif() {
  if (!gif_pending) return;
  gif->add(scaled(gif_native, gif_generation), gif_time);
  gif_pending = false;
}

void capture_presenter::add_to_gif(machine::dots time) {
  if (gif_pending && centiseconds(time) != centiseconds(gif_time)) flush_gif();
  if (!gif_pending) gif_time = time;
  if (gif_generation != generation) {
    gif_native = native;
    gif_generation = generation;
  }
  gif_pending = true;
}

void capture_presenter::capture(const display::display_state& state, machine::dots time) {
  render(state, time);
  if (!settings.png_folder.empty()) {
    if (png_generation != generation) {
      png_bytes = encode_png(native);
      png_generation = generation;
    }
    write_whole_file(numbered(settings.png_folder, frame_number, "png"), png_bytes);
  }
  if (!settings.text_folder.empty() && state.mode->mode == 0) {
    const std::string text = text_screen(state);
    write_whole_file(numbered(settings.text_folder, frame_number, "txt"),
                     {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  }
  if (gif) add_to_gif(time);
  captured_any = true;
  captured_changes = state.visible_changes;
  captured_generation = generation;
  ++frame_number;
}

void capture_presenter::present(const display::display_state& state, machine::dots refresh_time) {
  if (settings.stop_time && refresh_time > *settings.stop_time) return;
  if (settings.realtime)
    std::this_thread::sleep_until(
        wall_start +
        std::chrono::nanoseconds(refresh_time * 1'000'000'000 / machine::dots_per_second));
  if (!settings.every_change) capture(state, refresh_time);
  if (y4m) {
    render(state, refresh_time);
    if (y4m_generation == generation) {
      y4m->repeat();
    } else {
      y4m->add(scaled(native, generation));
      y4m_generation = generation;
    }
  }
}

void capture_presenter::after_operation(const display::display_state& state, machine::dots now) {
  if (settings.every_change && state.visible_changes != captured_changes) capture(state, now);
}

void capture_presenter::finish(const display::display_state& state) {
  const machine::dots now = machine::virtual_now();
  if (!captured_any || state.visible_changes != captured_changes) {
    capture(state, now);
    return;
  }
  render(state, now);
  if (generation != captured_generation) capture(state, now);
}

void capture_presenter::close(machine::dots end_time, bool program_ended) {
  if (gif) {
    flush_gif();
    gif->finish(end_time, program_ended ? after_end_hold : 0);
  }
  if (y4m) y4m->finish();
}

}  // namespace tools
