#pragma once
// An animated GIF of a run: one size for the whole run, each frame on view for as long
// as the virtual clock kept it, in the GIF's centiseconds. Frame starts are rounded to
// the centisecond, not frame lengths, so the total never drifts from the virtual time;
// a frame shorter than that rounding can show is dropped.
#include <gif_lib.h>

#include <optional>
#include <string>
#include <vector>

#include "machine/clock.h"
#include "platform/frame_render.h"
#include "tools/output_file.h"

namespace tools {

class gif_writer {
 public:
  gif_writer(const std::string& path, int width, int height);
  gif_writer(const gif_writer&) = delete;
  gif_writer& operator=(const gif_writer&) = delete;
  ~gif_writer();

  // A picture on view from virtual time `time` on (times never decrease).
  void add(const std::vector<platform::rgb8>& pixels, machine::dots time);
  // Ends the animation at end_time, the last picture held `hold_centiseconds` beyond it,
  // and puts the file under its final name.
  void finish(machine::dots end_time, int hold_centiseconds = 0);

  int frames_written() const { return written; }

 private:
  void emit(const std::vector<platform::rgb8>& pixels, long delay);
  void put_image(const std::vector<platform::rgb8>& pixels, int left, int top, int right,
                 int bottom, int delay);
  void check(int result, const char* what);
  static int write_bytes(GifFileType* gif, const GifByteType* bytes, int count);

  output_file file;
  GifFileType* gif = nullptr;
  int width, height;
  std::optional<std::string> write_error;
  std::vector<platform::rgb8> shown;  // what a viewer sees after the frames written
  std::vector<platform::rgb8> pending;
  bool has_pending = false;
  long pending_start = 0;  // centiseconds
  int written = 0;
};

// Virtual time in whole centiseconds, rounded to nearest.
long centiseconds(machine::dots time);

// The GIF's colours for a region: exact when it holds at most 256 colours, else the 256
// most frequent with every other colour mapped to the nearest of them.
struct gif_colours {
  std::vector<platform::rgb8> table;  // a power of two in size, 2 to 256
  std::vector<std::uint8_t> indices;  // one per pixel of the region, row by row
};
gif_colours quantize(const std::vector<platform::rgb8>& pixels, int stride, int left, int top,
                     int right, int bottom);

}  // namespace tools
