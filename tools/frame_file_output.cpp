// The frame files (tools/frame_files.h): a PNG and, on a text screen, a text dump of
// every frame captured.
#include "tools/frame_files.h"
#include "tools/recorder_output.h"

namespace tools {
namespace {

// Hands each frame to frame_files and keeps its own counts for summary(), which reports frames
// passed on and not what the pool has written so far.
class frame_file_output final : public recorder_output {
 public:
  frame_file_output(const std::string& png_folder, const std::string& text_folder, int workers)
      : png_folder(png_folder), text_folder(text_folder), files(png_folder, text_folder, workers) {}

  void take_frame(long number, machine::dots time, const display::display_state& state,
                  recorded_frame frame) override {
    files.add(number, time, state, frame.frame, frame.generation);
    ++frames;
    // The same test as in frame_files::add, so the count agrees with the text files asked for. It
    // counts even without a text folder, when summary() leaves that line out.
    if (state.mode->mode == 0) ++text_frames;
  }

  // A frame file holds no duration, so the end and hold times go unused; only the outstanding work
  // is finished.
  void close(machine::dots, int, recorded_frame) override { files.finish(); }

  std::vector<std::string> summary(const run_figures&) const override {
    std::vector<std::string> lines;
    if (!png_folder.empty())
      lines.push_back(png_folder + "/: " + std::to_string(frames) + " frames");
    if (!text_folder.empty())
      lines.push_back(text_folder + "/: " + std::to_string(text_frames) + " frames");
    return lines;
  }

 private:
  std::string png_folder, text_folder;
  frame_files files;
  long frames = 0, text_frames = 0;
};

}  // namespace

std::unique_ptr<recorder_output> make_frame_file_output(const std::string& png_folder,
                                                        const std::string& text_folder,
                                                        int workers) {
  return std::make_unique<frame_file_output>(png_folder, text_folder, workers);
}

}  // namespace tools
