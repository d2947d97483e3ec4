#pragma once
// The page's clip as a GIF: a range of a run made again by the model, unseen and unpaced,
// from the start with the run's logged keys (platform::run_unseen), its pictures taken as
// korvan-record takes a GIF's (tools/picture_times.h: one per tick of 2 cs from the
// refresh at or before the range's start, each the frame on view at the tick's middle),
// and written by the web build's own encoder (web/gif_encoder.h).
#include <cstdint>
#include <functional>
#include <vector>

#include "machine/clock.h"
#include "platform/runner.h"
#include "platform/timeline.h"

namespace web {

// The pictures are the native frames enlarged by a whole number with nearest, to about
// this width (320 x 200 becomes 640 x 400; 640 x 350 and 720 x 400 stay as they are), so
// that each keeps its at most 256 colours. The GIF's size is the range's first frame's; a
// frame of another size is fitted into it with nearest, centred on black.
constexpr int clip_gif_width = 640;
int clip_scale_of(int native_width);

struct clip_gif {
  std::vector<std::uint8_t> bytes;
  int width = 0, height = 0;
  int pictures = 0;
};

// The GIF of the range from `from` to `until` (virtual times, from <= until) of the run the
// keys make; `now_and_then` is called every few milliseconds of work (the page's module
// gives the browser its thread there). The run is made in the current folder, which
// holds the data files.
clip_gif gif_of_range(const platform::program& p, const platform::key_log& keys, machine::dots from,
                      machine::dots until, bool loop, const std::function<void()>& now_and_then);

}  // namespace web
