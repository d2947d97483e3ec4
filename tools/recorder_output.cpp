/*
 * Holds the table of output kinds the recorder offers and the summary text for a finished output.
 * Each row ties an option to its help text, a message about its missing name, and a function that
 * builds the output; the video row also has a check of the settings. A caller finds a row with
 * output_kind_of() or walks output_kinds, then calls through the row's function pointers, so a new
 * kind needs a row and a factory but no change to the lookup.
 */
#include "tools/recorder_output.h"

#include <sys/stat.h>

#include <cstdio>
#include <stdexcept>

#include "tools/capture_presenter.h"
#include "tools/video_writer.h"

namespace tools {
namespace {

std::string readable_size(long long bytes) {
  char text[32];
  if (bytes < 1000 * 1000)
    std::snprintf(text, sizeof text, "%.1f KB", bytes / 1e3);
  else if (bytes < 1000LL * 1000 * 1000)
    std::snprintf(text, sizeof text, "%.1f MB", bytes / 1e6);
  else
    std::snprintf(text, sizeof text, "%.2f GB", bytes / 1e9);
  return text;
}

// The make_ functions share one signature so that they fit the same table column; each picks from
// the settings what its output takes. PNG and text frames come from the same maker, with the name
// in the first place for PNG and in the second for text.
std::unique_ptr<recorder_output> make_png(const std::string& name, const capture_settings& s) {
  return make_frame_file_output(name, "", s.threads);
}
std::unique_ptr<recorder_output> make_text(const std::string& name, const capture_settings& s) {
  return make_frame_file_output("", name, s.threads);
}
std::unique_ptr<recorder_output> make_gif(const std::string& name, const capture_settings& s) {
  // The setting says "once" while the last argument asks for looping, hence the negation.
  return make_gif_output(name, s.width, s.height, s.threads, s.look, !s.gif_once);
}
std::unique_ptr<recorder_output> make_still(const std::string& name, const capture_settings& s) {
  return make_still_output(name, s.width, s.height, s.look);
}
std::unique_ptr<recorder_output> make_y4m(const std::string& name, const capture_settings& s) {
  return make_y4m_output(name, s.width, s.height, s.video_rate, s.look, s.blend);
}
std::unique_ptr<recorder_output> make_video(const std::string& name, const capture_settings& s) {
  return make_video_output(name, s.width, s.height, s.video_rate, s.look, s.blend);
}

// The encoders of .mp4 and .webm take even sizes only.
void check_video(const std::string& name, const capture_settings& s) {
  // 4:2:0 stores colour at half the width and half the height, so 641x480 is refused for .mp4 and
  // .webm. An .mkv is kept in RGB and takes odd sizes.
  if (video_kind_of(name) != video_kind::mkv && (s.width % 2 || s.height % 2))
    throw std::invalid_argument("--video " + name + " needs an even width and height");
}

// The flag after the help text is true for the kinds that write a folder of frames. Rows without a
// check leave the last field at its default, so a caller has to test for it before calling.
// --gif-once appears only in the help of --gif: it has no row, and looking it up gives nullptr.
constexpr output_kind kinds[] = {
    {"--gif",
     "  --gif FILE        an animated GIF at the 4:3 size: a picture every 2 centiseconds\n"
     "                    (at most 50 a second, the shortest delay browsers play as\n"
     "                    written), each the newest refresh at its moment; it loops for\n"
     "                    ever\n"
     "  --gif-once        the GIF plays once and stays on its last picture\n",
     false, "--gif needs a file name", make_gif},
    {"--video",
     "  --video FILE      a video file at the 4:3 size, the kind chosen by the extension:\n"
     "                      .mp4   H.264 in 4:2:0, which every browser and phone plays\n"
     "                             (x264 preset veryfast, tune animation, CRF 16)\n"
     "                      .webm  VP9 in 4:2:0 (CRF 20, realtime speed 8)\n"
     "                      .mkv   lossless H.264 in RGB: each frame exactly the capture\n",
     false, "--video needs a file name (--y4m - streams to standard output)", make_video,
     check_video},
    {"--y4m",
     "  --y4m FILE|-      the video's frames uncompressed, as a YUV4MPEG2 stream (4:2:0,\n"
     "                    BT.601 limited range) for an encoder of your own; with '-' the\n"
     "                    stream goes to standard output and the program's own output to\n"
     "                    standard error\n",
     false, "", make_y4m},
    {"--still",
     "  --still FILE      one PNG at the 4:3 size: the picture on view at the end of the\n"
     "                    run (at --until, or the screen the program left)\n",
     false, "--still needs a file name", make_still},
    {"--png",
     "  --png DIR         each frame as DIR/NNNNNN.png, a palette PNG at the mode's own size\n"
     "                    (text screens rendered at 720x400); DIR/frames.txt lists the\n"
     "                    virtual time of every frame\n",
     true, "--png needs a folder name", make_png},
    {"--text",
     "  --text DIR        each frame of a text screen as DIR/NNNNNN.txt (UTF-8), numbered\n"
     "                    as the PNGs are, listed in DIR/frames.txt\n",
     true, "--text needs a folder name", make_text},
};

}  // namespace

// The span takes its length from the array, so added rows are seen without a count to update. The
// array lives for the whole program, and so do pointers into it.
const std::span<const output_kind> output_kinds = kinds;

const output_kind* output_kind_of(std::string_view option) {
  // The whole option must match, dashes included: "--gif" is found, "gif" is not.
  for (const output_kind& kind : output_kinds)
    if (kind.option == option) return &kind;
  return nullptr;
}

std::string pictures_summary(const std::string& path, double seconds, long pictures,
                             const run_figures& run) {
  struct stat st {};
  // The size is read from disk at the time of the call, so the file must be complete by then. For
  // standard output, or when stat() fails, the size is left out and the rest of the line stays.
  const std::string size =
      path != "-" && stat(path.c_str(), &st) == 0 ? readable_size(st.st_size) + ", " : "";
  char figures[128];
  // A finished line reads like "out.gif: 1.5 MB, 12.00 s long, 600 frames, recorded at 8.0x real
  // time". Figures too long for the array are cut short, not written past its end.
  std::snprintf(figures, sizeof figures, "%.2f s long, %ld frames, recorded at %.1fx real time",
                seconds, pictures, run.speed);
  return path + ": " + size + figures;
}

}  // namespace tools
