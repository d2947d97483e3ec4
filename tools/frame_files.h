#pragma once
// The captured frames as files: DIR/NNNNNN.png, a palette PNG of every frame at the
// mode's own size, and DIR/NNNNNN.txt, the text of every frame on a text screen, each
// folder with "frames.txt", the virtual time of each of its frames. The PNGs are
// compressed and every file written on the host's other cores.
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "display/display_state.h"
#include "machine/clock.h"
#include "platform/frame_render.h"
#include "platform/output_file.h"
#include "tools/job_pool.h"

namespace tools {

// The text screen of the visible page as UTF-8: every row with all its cells (trailing
// blanks kept), each ended by a line feed.
std::string text_screen(const display::display_state& state);

class frame_files {
 public:
  // An empty folder name is not written; folders are created when missing.
  // workers: 0 for one per core.
  frame_files(std::string png_folder, std::string text_folder, int workers = 0);

  // Frame `number`, on view from `time`: `frame` is what the state shows, and a frame of
  // the same generation as the last is the same picture (its PNG is not made again).
  void add(long number, machine::dots time, const display::display_state& state,
           const platform::native_frame& frame, long generation);
  // Waits for every file and puts the lists of times under their names.
  void finish();

  bool writes_anything() const { return !png_folder.empty() || !text_folder.empty(); }

 private:
  void list(platform::output_file& index, long number, machine::dots time);

  std::string png_folder, text_folder;
  std::optional<job_pool> pool;
  std::optional<platform::output_file> png_index, text_index;
  std::shared_future<std::shared_ptr<const std::vector<std::uint8_t>>> png_bytes;
  long png_generation = -1;
};

}  // namespace tools
