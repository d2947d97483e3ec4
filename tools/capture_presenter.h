#pragma once
// The capture presenter: instead of showing the visible page it records it, at every
// virtual refresh or after every operation that changes what is visible, as palette
// PNGs, text dumps, an animated GIF and a YUV4MPEG2 stream.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/frame_render.h"
#include "platform/presenter.h"
#include "tools/gif_writer.h"
#include "tools/png_writer.h"
#include "tools/y4m_writer.h"

namespace tools {

struct capture_settings {
  // Outputs; an empty name is not written. Folders are created when missing.
  std::string png_folder, text_folder, gif_path, y4m_path;
  int width = 640, height = 480;  // the 4:3 outputs
  // Capture after every operation that changes what is visible, not at each refresh.
  bool every_change = false;
  // Pace refreshes to the wall clock, as a window would.
  bool realtime = false;
  // No refresh after this virtual time is captured.
  std::optional<machine::dots> stop_time;
};

// The text screen of the visible page as UTF-8: every row with all its cells (trailing
// blanks kept), each ended by a line feed.
std::string text_screen(const display::display_state& state);

class capture_presenter : public platform::presenter {
 public:
  // Opens every output; throws output_failure when one cannot be written.
  explicit capture_presenter(capture_settings settings);

  void present(const display::display_state& state, machine::dots refresh_time) override;
  void pump() override {
    if (on_pump) on_pump();
  }
  // The end of the program: the screen it leaves is captured when it has changed.
  void finish(const display::display_state& state) override;

  // With every_change, captures when the operation just finished changed what is visible.
  void after_operation(const display::display_state& state, machine::dots now);
  // Captures the screen as it stands.
  void capture(const display::display_state& state, machine::dots time);
  // Completes every output and puts each under its final name. After the program's own
  // end the GIF holds its last picture a while, as the screen stayed after a program.
  void close(machine::dots end_time, bool program_ended);

  long frames_captured() const { return frame_number; }

  // Runs whenever the program polls the keyboard (the tool's key list).
  std::function<void()> on_pump;

 private:
  // The native frame of the state, rendered again only when it can differ.
  void render(const display::display_state& state, machine::dots time);
  // The 4:3 picture of the frame of a generation (the current one or the GIF's pending).
  const std::vector<platform::rgb8>& scaled(const platform::native_frame& frame, long of);
  // The GIF takes one picture per centisecond, the last captured in it; only that one is
  // scaled, when the next centisecond's capture arrives or at the end.
  void add_to_gif(machine::dots time);
  void flush_gif();

  capture_settings settings;
  std::unique_ptr<gif_writer> gif;
  std::unique_ptr<y4m_writer> y4m;

  platform::native_frame native;
  bool rendered = false;
  std::uint64_t rendered_changes = 0;
  long generation = 0;  // grows whenever the rendered frame differs from the one before

  std::vector<platform::rgb8> scaled_pixels;
  long scaled_generation = -1;
  platform::native_frame gif_native;
  long gif_generation = -1;
  machine::dots gif_time = 0;
  bool gif_pending = false;
  std::vector<std::uint8_t> png_bytes;
  long png_generation = -1;
  long y4m_generation = -1;

  bool captured_any = false;
  std::uint64_t captured_changes = 0;
  long captured_generation = -1;
  long frame_number = 0;

  std::chrono::steady_clock::time_point wall_start;
};

}  // namespace tools
