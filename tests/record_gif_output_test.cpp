// The GIF output (tools/gif_output.cpp) through the capture presenter: a picture every
// 2 cs, each the newest frame at its middle, and the end's hold.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "display/display.h"
#include "platform/frame_render.h"
#include "platform/runner.h"
#include "record_helpers.h"
#include "tools/capture_presenter.h"

namespace {

using namespace record_helpers;

// Frames of our own on a mode-13 screen, at chosen virtual times: each frame a pixel more.
struct timed_frame {
  double centiseconds;
  bool blank;  // the whole screen cleared
};

struct gif_case {
  const char* what;
  std::vector<timed_frame> frames;
  double end_centiseconds;
  bool program_ended;
  std::vector<int> delays;
  std::vector<int> shown;  // which frame each GIF picture shows
};

TEST(GifTiming, PicturesEveryTwoCentisecondsEachTheNewestAtItsMiddle) {
  const gif_case cases[] = {
      // Tick k is on view from 2k cs and shows the newest frame at 2k + 1 cs: a frame
      // just before 3 cs is tick 1's, one just after is not; a frame replaced within
      // one tick is never shown. The length is the even number of cs nearest the end.
      {"moments",
       {{0, false}, {2.99, false}, {3.01, false}, {4.99, false}},
       9.99,
       false,
       {2, 2, 6},
       {0, 1, 3}},
      {"length rounds down", {{0, false}, {2.99, false}}, 8.99, false, {2, 6}, {0, 1}},
      // The last tick shows the screen at the end, however late the change.
      {"the end's screen", {{0, false}, {7.5, false}}, 7.9, false, {6, 2}, {0, 1}},
      // After the program's end the last picture stays 3 s.
      {"hold", {{0, false}, {1.2, false}}, 4.2, true, {2, 302}, {0, 1}},
      // A run that ends blank ends where the screen went blank, holding what was before.
      {"blank end", {{0, false}, {3.5, false}, {5.01, true}}, 20, true, {4, 302}, {0, 1}},
      // Blank frames in the middle are shown as they come.
      {"blank middle", {{0, false}, {3.5, true}, {7.5, false}}, 10, false, {4, 4, 2}, {0, 1, 2}},
  };
  for (const gif_case& c : cases) {
    SCOPED_TRACE(c.what);
    fixtures::scratch_folder folder;
    platform::start_machine({"TIMING  "});
    display::set_screen_mode(13);
    std::vector<std::vector<rgb8>> expected;
    {
      tools::capture_settings settings;
      settings.outputs["--gif"] = "out.gif";
      settings.width = 32, settings.height = 24;
      tools::capture_presenter capture(settings);
      for (std::size_t k = 0; k < c.frames.size(); ++k) {
        if (c.frames[k].blank) {
          display::fill_box(0, 0, 319, 199, 0);
        } else {
          display::fill_box(0, 0, 319, 199, 1);
          display::fill_box(0, 0, static_cast<float>(40 * k + 39), 9, 15);
        }
        const dots t = at_centiseconds(c.frames[k].centiseconds);
        if (k == 0)
          capture.capture(display::view(), t);
        else
          capture.present(display::view(), t);
        expected.push_back(
            platform::scale_to_4_3(platform::render_native(display::view(), t), 32, 24));
      }
      capture.close(at_centiseconds(c.end_centiseconds), c.program_ended);
    }
    const decoded_gif gif = decode_gif("out.gif");
    EXPECT_EQ(gif.delays, c.delays);
    ASSERT_EQ(gif.pictures.size(), c.shown.size());
    for (std::size_t i = 0; i < c.shown.size(); ++i)
      EXPECT_EQ(gif.pictures[i], expected[c.shown[i]]) << "picture " << i;
  }
}

}  // namespace
