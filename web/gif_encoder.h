#pragma once
// A small animated-GIF encoder of the web build, for the page's clip: one size for the
// whole animation, each picture written as the rectangle in which it differs from the
// picture before, with a colour table of its own (the picture's pixels come from a frame
// of at most 256 colours, so each table is exact), LZW-compressed, on view for a whole
// number of centiseconds, and the loop extension for a GIF that plays for ever. The
// native recorder writes its GIFs through giflib; a WebAssembly build of giflib would
// need its source, which Debian ships in no binary package.
#include <cstdint>
#include <span>
#include <vector>

#include "platform/frame_render.h"

namespace web {

struct gif_animation {
  int width = 0, height = 0;
  std::vector<std::uint8_t> bytes;  // the file so far
  // The picture last added, and the rectangle of it not yet written (the picture waits
  // for the next one, which gives its delay).
  std::vector<platform::rgb8> current;
  platform::pixel_rect waiting;
  long waiting_start = 0;
  bool any = false;
  int frames_written = 0;
};

// The header, and with loop the loop extension (without it a GIF plays once).
gif_animation begin_gif(int width, int height, bool loop);

// The picture (width x height, row by row) on view from `start` centiseconds on. Starts
// never decrease; a picture added at the start of the one before replaces it; one that
// equals the picture before adds nothing.
void add_picture(gif_animation& gif, std::span<const platform::rgb8> picture, long start);

// Ends the animation at `end` centiseconds (the last picture stays on view until then,
// at least one centisecond) and returns the file's bytes.
std::vector<std::uint8_t> finish_gif(gif_animation& gif, long end);

// The LZW code stream of a picture's indices, as a GIF's image data holds it, without the
// sub-block framing: codes of min_code_size + 1 to 12 bits, least significant bit first,
// a clear code first and whenever the table is full, the end code last.
std::vector<std::uint8_t> lzw_compress(std::span<const std::uint8_t> indices, int min_code_size);

}  // namespace web
