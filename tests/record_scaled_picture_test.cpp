// The 4:3 picture kept up to date by the changes of each frame (tools/scaled_picture.cpp),
// in both looks, in-process and in the tool's y4m stream.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/monitor_look.h"
#include "record_helpers.h"
#include "tools/png_writer.h"
#include "tools/scaled_picture.h"

namespace {

using namespace record_helpers;

// The region scaler gives what scaling the whole frame gives, whatever changes: pixels
// here and there, a new palette, a new mode.
TEST(ScaledPicture, ScalingOnlyTheChangesEqualsScalingTheWhole) {
  std::mt19937 random(7);
  for (const auto& [width, height] : {std::pair{640, 480}, {160, 120}, {333, 250}, {64, 48}}) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    tools::scaled_picture picture = tools::make_scaled_picture(width, height);
    // The GIF's way: the same rectangles, each scaled on its own from the frame.
    tools::tracked_picture tracked = tools::make_tracked_picture(width, height);
    const auto part_of = [&](const std::vector<rgb8>& whole, platform::pixel_rect r) {
      std::vector<rgb8> part;
      for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) part.push_back(whole[y * width + x]);
      return part;
    };
    native_frame frame = small_frame(320, 200, 1);
    EXPECT_EQ(tools::show_frame(picture, frame), (platform::pixel_rect{0, 0, width, height}));
    EXPECT_EQ(tools::track_frame(tracked, frame), (platform::pixel_rect{0, 0, width, height}));
    for (int step = 0; step < 40; ++step) {
      if (step == 20) frame = small_frame(640, 350, 2);
      if (step % 7 == 3) frame.palette[random() % 16].red ^= 0x55;
      for (int k = 0; k < 3; ++k) {
        const int x = random() % frame.width, y = random() % frame.height;
        frame.indices[y * frame.width + x] = static_cast<std::uint8_t>(random() % 16);
      }
      const platform::pixel_rect changed = tools::show_frame(picture, frame);
      const std::vector<rgb8> whole = platform::scale_to_4_3(frame, width, height);
      ASSERT_EQ(picture.pixels, whole) << "step " << step;
      // Nothing outside the rectangle changed.
      EXPECT_FALSE(changed.empty());
      ASSERT_EQ(tools::track_frame(tracked, frame), changed) << "step " << step;
      ASSERT_EQ(tools::scale_part(*tracked.plan, *tracked.source, changed), part_of(whole, changed))
          << "step " << step;
      // A part across the letterbox's edge and a corner.
      for (const platform::pixel_rect r :
           {platform::pixel_rect{0, 0, width, height / 3}, {width - 5, height - 3, width, height}})
        ASSERT_EQ(tools::scale_part(*tracked.plan, *tracked.source, r), part_of(whole, r));
    }
    EXPECT_TRUE(tools::show_frame(picture, frame).empty());
    EXPECT_TRUE(tools::track_frame(tracked, frame).empty());
  }
}

TEST(ScaledPicture, TheVgaLookDrawnByChangesEqualsTheWholeAndTurnsSharpWhereItDoesNotFit) {
  // At 1000x750 the 350 scanlines of mode 9 fit and the 400 of mode 13 do not: the picture
  // goes from sharp to vga and back with the mode.
  std::mt19937 random(9);
  tools::scaled_picture picture = tools::make_scaled_picture(1000, 750, platform::look::vga);
  native_frame frame = small_frame(320, 200, 1), before_mode_9;
  for (int step = 0; step < 30; ++step) {
    if (step == 10) before_mode_9 = frame, frame = small_frame(640, 350, 2);
    // Back to the frame shown sharp before: only what the vga look drew is new.
    if (step == 20) frame = before_mode_9;
    if (step % 7 == 3) frame.palette[random() % 16].green ^= 0x33;
    for (int k = 0; k < 3; ++k) {
      const int x = random() % frame.width, y = random() % frame.height;
      frame.indices[y * frame.width + x] = static_cast<std::uint8_t>(random() % 16);
    }
    const platform::pixel_rect changed = tools::show_frame(picture, frame);
    ASSERT_EQ(picture.pixels, platform::scale_in_look(frame, 1000, 750, platform::look::vga))
        << "step " << step;
    EXPECT_FALSE(changed.empty());
  }
  EXPECT_NE(platform::scale_in_look(small_frame(640, 350, 2), 1000, 750, platform::look::vga),
            platform::scale_to_4_3(small_frame(640, 350, 2), 1000, 750));
  EXPECT_TRUE(tools::show_frame(picture, frame).empty());
}

TEST_F(WholeRun, TheVgaLookWhereItFitsElseSharpSaidOnce) {
  write_korvan5_data("data");
  // Too small for scanlines: the same GIF as without the look, and one line that says so.
  const tool_run sharp = run_tool("korvan5 --data data --until 2 --gif sharp.gif");
  const tool_run small = run_tool("korvan5 --data data --until 2 --gif small.gif --look vga");
  ASSERT_EQ(small.status, 0) << small.err;
  EXPECT_EQ(read_bytes("small.gif"), read_bytes("sharp.gif"));
  const std::string said =
      "The vga look needs a picture at least 800 lines high for its 400 "
      "scanlines; at 480 it is shown sharp.\n";
  EXPECT_NE(small.err.find(said), std::string::npos) << small.err;
  EXPECT_EQ(small.err.find(said), small.err.rfind(said));
  // At 1280x960 each picture of the stream is the look of its frame.
  const tool_run vga =
      run_tool("korvan5 --data data --until 1 --png png --y4m run.y4m --size 1280x960 --look vga");
  ASSERT_EQ(vga.status, 0) << vga.err;
  EXPECT_EQ(vga.err.find("shown sharp"), std::string::npos) << vga.err;
  const decoded_y4m y4m = read_y4m("run.y4m", 1280, 960);
  const std::vector<fs::path> pngs = files_in("png", ".png");
  ASSERT_GE(y4m.frames.size(), 60u);
  for (const std::size_t n : {std::size_t{10}, std::size_t{40}}) {
    const native_frame frame = tools::decode_png(read_bytes(pngs[n]));
    const bt601_planes expected =
        bt601(platform::scale_in_look(frame, 1280, 960, platform::look::vga), 1280, 960);
    EXPECT_LE(
        difference(reinterpret_cast<const std::uint8_t*>(y4m.frames[n].data()), expected).largest,
        1)
        << "frame " << n;
    const bt601_planes sharp_planes = bt601(platform::scale_to_4_3(frame, 1280, 960), 1280, 960);
    EXPECT_GT(difference(reinterpret_cast<const std::uint8_t*>(y4m.frames[n].data()), sharp_planes)
                  .largest,
              1)
        << "frame " << n;
  }
}

}  // namespace
