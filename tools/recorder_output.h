#pragma once
// One output of korvan-record: a GIF, a y4m stream, a video file, or frame files. The
// capture presenter hands every output what the viewer saw; each writes it in its own
// form, completes it at the end and says what it came to. A new kind of output is one
// class implementing recorder_output and one row of output_kinds
// (tools/recorder_output.cpp): its option, its help and how it is made.
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "display/display_state.h"
#include "machine/clock.h"
#include "platform/frame_render.h"
#include "platform/monitor_look.h"
#include "tools/picture_times.h"

namespace tools {

// A frame the capture presenter rendered. Frames of the same generation are the same
// picture.
struct recorded_frame {
  const platform::native_frame& frame;
  long generation;
};

// What the run came to, for the summary lines.
struct run_figures {
  double speed;  // virtual seconds per wall second
};

class recorder_output {
 public:
  virtual ~recorder_output() = default;

  // Frame files: frame `number`, captured at `time`, each refresh (or, with
  // --every-change, each visible change); `state` is what it shows.
  virtual void take_frame(long /*number*/, machine::dots /*time*/,
                          const display::display_state& /*state*/, recorded_frame /*frame*/) {}

  // A series of pictures at moments of the virtual clock: `on_view` has been on view
  // until `time`, so every picture whose moment comes before `time` shows it.
  virtual void advance_to(machine::dots /*time*/, recorded_frame /*on_view*/) {}
  // Whether the output takes advance_to; the presenter keeps the frame on view, and
  // holds blank frames back in case the run ends blank, only for such outputs.
  virtual bool takes_pictures() const { return false; }

  // The run ended at `end` with `on_view` on view: the pictures hold it
  // `hold_centiseconds` more. Completes the output and puts each file under its final
  // name; throws platform::output_failure when it cannot.
  virtual void close(machine::dots end, int hold_centiseconds, recorded_frame on_view) = 0;

  // One line for each file or folder written, for standard error.
  virtual std::vector<std::string> summary(const run_figures& run) const = 0;
};

using recorder_outputs = std::vector<std::unique_ptr<recorder_output>>;

// The outputs there are; each opens its files at once and throws platform::output_failure
// when one cannot be written.
// workers: 0 for one per core.
std::unique_ptr<recorder_output> make_frame_file_output(const std::string& png_folder,
                                                        const std::string& text_folder,
                                                        int workers);
// A GIF that loops for ever, or with loop false plays once; `workers` compress its
// pictures. The GIF and the videos are drawn in `look` (platform/monitor_look.h).
std::unique_ptr<recorder_output> make_gif_output(const std::string& path, int width, int height,
                                                 int workers,
                                                 platform::look look = platform::look::sharp,
                                                 bool loop = true);
// One PNG at the 4:3 size of the picture on view at the end.
std::unique_ptr<recorder_output> make_still_output(const std::string& path, int width, int height,
                                                   platform::look look = platform::look::sharp);
// "-" writes to standard output. With `blend` each picture is the mix of the frames on view
// within it, weighted by their time on view (platform/motion.h), not the newest.
std::unique_ptr<recorder_output> make_y4m_output(const std::string& path, int width, int height,
                                                 frame_rate rate,
                                                 platform::look look = platform::look::sharp,
                                                 bool blend = false);
// The encoder's threads are the same on every host (tools/video_writer.h).
std::unique_ptr<recorder_output> make_video_output(const std::string& path, int width, int height,
                                                   frame_rate rate,
                                                   platform::look look = platform::look::sharp,
                                                   bool blend = false);

struct capture_settings;  // tools/capture_presenter.h

// An output korvan-record can be asked for, by an option naming a file or a folder.
struct output_kind {
  std::string_view option;  // "--gif"
  std::string_view help;    // its lines of --help, from the option on
  bool folder = false;      // a folder of frame files, created when missing
  // The refusal of "-" as its name; empty where "-" streams to standard output.
  std::string_view no_stream;
  std::unique_ptr<recorder_output> (*make)(const std::string& name,
                                           const capture_settings& settings);
  // Throws std::invalid_argument when the settings cannot make it, before the run.
  void (*check)(const std::string& name, const capture_settings& settings) = nullptr;
};

// Every kind, in the order of --help; they are made in this order, folders first.
extern const std::span<const output_kind> output_kinds;
// The kind of an output option; nullptr for another option.
const output_kind* output_kind_of(std::string_view option);

// The summary line of a file of pictures: its size, how long it plays, its pictures.
std::string pictures_summary(const std::string& path, double seconds, long pictures,
                             const run_figures& run);

}  // namespace tools
