#pragma once
// The capture presenter: instead of showing the visible page it records it. Frame files
// (palette PNGs, text dumps) are taken at every virtual refresh or after every visible
// change; the GIF and the videos are series of pictures taken at fixed moments of the
// virtual clock (tools/picture_times.h), each the newest refresh at its moment.
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/frame_render.h"
#include "platform/frame_view.h"
#include "platform/monitor_look.h"
#include "platform/pacer.h"
#include "platform/presenter.h"
#include "tools/picture_times.h"
#include "tools/recorder_output.h"

namespace tools {

struct capture_settings {
  // The outputs asked for, by option (a row of output_kinds): the name of the file or
  // folder, "-" for standard output. Folders are created when missing.
  std::map<std::string, std::string, std::less<>> outputs;
  int width = 640, height = 480;  // the 4:3 outputs
  bool gif_once = false;          // a GIF that plays once instead of looping for ever
  // Frame files after every visible change (pixels, palette, text cells or the text
  // cursor differ from the frame captured last), not at each refresh.
  bool every_change = false;
  // Pace refreshes to the wall clock, as a window would.
  bool realtime = false;
  // No refresh after this virtual time is captured.
  std::optional<machine::dots> stop_time;
  // Nothing before the moment of this virtual time (platform::moment_of) is captured: the
  // frame files are numbered from it, the GIF and the videos begin there.
  machine::dots start_time = 0;
  // The pictures a second of the videos (the y4m stream and the video file).
  frame_rate video_rate = refresh_rate;
  // The look of the GIF and the videos; the frame files stay exact.
  platform::look look = platform::look::sharp;
  // Each picture of the videos the mix of the refreshes on view within its frame,
  // weighted by their time on view (platform/motion.h), instead of the newest refresh.
  bool blend = false;
  // Threads for compressing PNGs and the GIF's pictures; 0 for one per core.
  int threads = 0;
};

// The name given to an output option; empty when it was not asked for.
std::string output_named(const capture_settings& settings, std::string_view option);

// After a program's own end its last picture stays on view in the GIF and the videos
// this long, as the screen stayed after a program on the PC.
constexpr int end_hold_centiseconds = 300;

class capture_presenter : public platform::presenter {
 public:
  // Opens every output; throws platform::output_failure when one cannot be written.
  explicit capture_presenter(capture_settings settings);
  ~capture_presenter() override;

  void present(const display::display_state& state, machine::dots refresh_time) override;
  void pump() override {
    if (on_pump) on_pump();
  }
  // The end of the program: the screen it leaves is captured when it has changed.
  void finish(const display::display_state& state) override;

  // With every_change, captures when the operation just finished changed what is visible.
  void after_operation(const display::display_state& state, machine::dots now);
  // Captures the screen as it stands (the start of a run).
  void capture(const display::display_state& state, machine::dots time);
  // The screen as the program left it, just before the end of the program puts back the
  // start-up screen: the last picture a viewer saw, which the GIF and the videos hold.
  void before_end_restore(const display::display_state& state);
  // Completes every output and puts each under its final name. After the program's own
  // end the GIF and the videos hold the last picture; a run that ends on a blank screen
  // ends them where the screen went blank.
  void close(machine::dots end_time, bool program_ended);

  long frames_captured() const { return frame_number; }
  long text_frames_captured() const { return text_frames; }
  // What each output came to: a line per file or folder, those of the pictures first.
  std::vector<std::string> summary(const run_figures& run) const;

  // Runs whenever the program polls the keyboard (the tool's key list).
  std::function<void()> on_pump;

 private:
  struct held_frame {
    machine::dots time;
    platform::native_frame frame;
  };

  // The native frame of the state, rendered again only when it can differ.
  void render(const display::display_state& state, machine::dots time);
  void capture_files(const display::display_state& state, machine::dots time);
  bool visible_content_changed(const display::display_state& state) const;
  void keep_visible_content(const display::display_state& state);
  // The GIF and the videos: a new frame on view from `time` (when it differs).
  void feed(const display::display_state& state, machine::dots time);
  void deliver(machine::dots time, const platform::native_frame& frame);
  void release_held();
  // A time of the run as the GIF and the videos count it, from the start time.
  machine::dots shown_at(machine::dots time) const;

  capture_settings settings;
  recorder_outputs outputs;
  bool takes_pictures = false;  // some output does

  platform::native_frame native;
  bool rendered = false;
  platform::view_key rendered_key;
  long generation = 0;  // grows whenever the rendered frame differs from the one before

  // The frame files: what was captured last.
  bool captured_any = false;
  std::uint64_t captured_changes = 0;
  long captured_generation = -1;
  long frame_number = 0;
  long text_frames = 0;
  struct {
    const display::mode_description* mode = nullptr;
    int visible_page = -1;
    std::array<int, 3> cursor{};      // on a text screen: shown, row, column
    std::vector<std::uint8_t> bytes;  // the visible pixels or text cells
    std::vector<display::rgb6> palette;
  } captured_content;
  platform::native_frame captured_native;

  // The GIF and the videos: the frame on view now, and blank frames not yet passed on.
  platform::native_frame on_view;
  long on_view_generation = 0;
  bool delivered_any = false;
  long fed_generation = -1;
  std::vector<held_frame> held_blank;

  platform::pace pace;
};

// Makes `capture` see the screen as each program leaves it, before the end of the program
// puts back the start-up screen; nullptr stops it.
void watch_program_end(capture_presenter* capture);

}  // namespace tools
