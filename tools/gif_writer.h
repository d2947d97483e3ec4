#pragma once
// An animated GIF of a run: one size for the whole run, each picture written as the
// rectangle in which it differs from the one before, with its own colour table, and on
// view for a whole number of centiseconds. When each picture is taken is the capture
// presenter's concern (tools/picture_times.h); this file only writes them. Pictures are
// scaled and compressed on the host's other cores and written in order.
#include <gif_lib.h>

#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/frame_render.h"
#include "platform/output_file.h"
#include "tools/job_pool.h"

namespace tools {

class gif_writer {
 public:
  // workers: threads that compress pictures, 0 for one per core (up to eight).
  // A GIF that loops for ever, or with loop false one that plays once.
  gif_writer(const std::string& path, int width, int height, int workers = 0, bool loop = true);
  gif_writer(const gif_writer&) = delete;
  gif_writer& operator=(const gif_writer&) = delete;
  ~gif_writer();

  // The picture on view from `start` centiseconds on; every pixel in which it differs
  // from the picture added before lies in `changed`. Starts never decrease; a picture
  // added at the start of the one before replaces it, which is then never seen.
  void add(const std::vector<platform::rgb8>& picture, platform::pixel_rect changed, long start);
  // The same for the picture the plan makes of `frame` (tools/scaled_picture.h): the
  // changed region is scaled on the workers, with its compression.
  void add(std::shared_ptr<const platform::native_frame> frame,
           std::shared_ptr<const platform::scaling_plan> plan, platform::pixel_rect changed,
           long start);
  // Ends the animation at `end` centiseconds (the last picture stays on view until then)
  // and puts the file under its final name.
  void finish(long end);

  int frames_written() const { return written; }
  long length() const { return ended_at; }

 private:
  struct pending_picture {
    platform::pixel_rect region;
    std::vector<platform::rgb8> pixels;  // the region's pixels, row by row
    // Or the frame they are scaled from, on a worker.
    std::shared_ptr<const platform::native_frame> frame;
    std::shared_ptr<const platform::scaling_plan> plan;
    long start = 0;
  };
  // Passes on the picture waiting when `start` is later, and returns the region of the
  // next one, if any.
  std::optional<platform::pixel_rect> next_region(platform::pixel_rect changed, long start);
  void emit(pending_picture picture, long delay);
  void put_image(pending_picture picture, int delay);
  // Writes the compressed pictures that are done, or all of them.
  void write_compressed(bool all);
  void check(int result, const char* what);
  static int write_bytes(GifFileType* gif, const GifByteType* bytes, int count);

  platform::output_file file;
  GifFileType* gif = nullptr;
  int width, height;
  std::optional<std::string> write_error;
  std::optional<pending_picture> pending;
  std::optional<job_pool> pool;
  std::deque<std::future<std::vector<std::uint8_t>>> compressed;
  int written = 0;
  long ended_at = 0;
};

// The GIF's colours for a region: exact when it holds at most 256 colours, else the 256
// most frequent with every other colour mapped to the nearest of them.
struct gif_colours {
  std::vector<platform::rgb8> table;  // a power of two in size, 2 to 256
  std::vector<std::uint8_t> indices;  // one per pixel of the region, row by row
};
gif_colours quantize(const std::vector<platform::rgb8>& pixels, int stride, int left, int top,
                     int right, int bottom);

}  // namespace tools
