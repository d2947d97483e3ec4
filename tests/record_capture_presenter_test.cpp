// The capture presenter (tools/capture_presenter.cpp) on a tiny program of our own: what
// it captures at every change or every refresh, and what the outputs then hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "display/display.h"
#include "machine/clock.h"
#include "platform/frame_render.h"
#include "platform/presenter.h"
#include "platform/runner.h"
#include "record_helpers.h"
#include "services/reals.h"
#include "tools/capture_presenter.h"
#include "tools/png_writer.h"

namespace {

using namespace record_helpers;

tools::capture_presenter* current_capture = nullptr;
void capture_after_operation(dots now) { current_capture->after_operation(display::view(), now); }

void tiny_program() {
  display::set_screen_mode(13);
  display::set_palette_entry(0, 63);  // the whole screen turns red
  services::single counter = 0;
  services::counting_pause(counter, 1, 1000);
  display::set_screen_mode(0);
  display::print_line("Hi \xB0\xDB");
}

struct run_result {
  long frames;
  dots end;
};

run_result run_tiny(const tools::capture_settings& settings) {
  const platform::program program{"tiny", "tiny", {"TINY    "}, tiny_program};
  platform::start_run(program.identity, {.output_redirected = true});
  tools::capture_presenter capture(settings);
  current_capture = &capture;
  machine::set_operation_hook(capture_after_operation);
  tools::watch_program_end(&capture);
  capture.capture(display::view(), 0);
  platform::run_presented(program, &capture);
  machine::set_operation_hook(nullptr);
  tools::watch_program_end(nullptr);
  capture.close(machine::virtual_now(), true);
  return {capture.frames_captured(), machine::virtual_now()};
}

TEST(CapturePresenter, EveryChangeCapturesEachVisibleStep) {
  fixtures::scratch_folder folder;
  tools::capture_settings settings;
  settings.outputs["--png"] = "png", settings.outputs["--text"] = "text",
  settings.every_change = true;
  run_tiny(settings);
  const std::vector<fs::path> pngs = files_in("png", ".png");
  // Start, mode 13, palette, mode 0 at 40 columns, the printed line, and the end's
  // restore of the 80-column start-up screen.
  ASSERT_EQ(pngs.size(), 6u);
  const native_frame red = tools::decode_png(read_bytes(pngs[2]));
  EXPECT_EQ(red.width, 320);
  EXPECT_EQ(red.height, 200);
  EXPECT_EQ(red.palette.size(), 256u);
  EXPECT_EQ(red.palette[0], (rgb8{255, 0, 0}));
  EXPECT_EQ(red.indices, std::vector<std::uint8_t>(64000, 0));
  const native_frame text = tools::decode_png(read_bytes(pngs[4]));
  EXPECT_EQ(text.width, 720);
  EXPECT_EQ(text.height, 400);
  // Text dumps only for the frames on a text screen, numbered as the PNGs are.
  const std::vector<fs::path> texts = files_in("text", ".txt");
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(texts[0].filename(), "000000.txt");
  EXPECT_EQ(texts[2].filename(), "000004.txt");
  const std::string screen = read_file(texts[2]);
  EXPECT_EQ(screen.substr(0, 45), "Hi \u2591\u2588" + std::string(35, ' ') + "\n");
  EXPECT_EQ(std::count(screen.begin(), screen.end(), '\n'), 25);
  std::string blank;
  for (int r = 0; r < 25; ++r) blank += std::string(80, ' ') + "\n";
  EXPECT_EQ(read_file(texts[3]), blank);
  // Each folder lists the virtual time of its frames, in order.
  const std::vector<dots> times = frame_times("png");
  ASSERT_EQ(times.size(), 6u);
  EXPECT_EQ(times[0], 0);
  EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
  EXPECT_NE(read_file("text/frames.txt").find("\n000004 "), std::string::npos);
}

// A change of the cells that shows nothing new (character 0 for a space, the cursor moved
// while it blinks off) makes no frame; a change that shows does.
TEST(CapturePresenter, EveryChangeSkipsChangesThatLookTheSame) {
  fixtures::scratch_folder folder;
  const dots cursor_off_time = 9 * machine::dots_per_refresh;
  platform::start_machine({"SAME    "});
  tools::capture_settings settings;
  settings.outputs["--png"] = "png", settings.every_change = true;
  {
    tools::capture_presenter capture(settings);
    display::display_state& s = display::state();
    capture.capture(display::view(), 0);
    const auto change = [&](dots t, auto edit) {
      edit();
      ++s.visible_changes;
      capture.after_operation(display::view(), t);
    };
    const int columns = s.mode->text_columns;
    change(1000, [&] { s.text_pages[s.visible_page][5].character = 0; });
    // The cursor blinks off from the eighth refresh on.
    const dots cursor_off = 9 * machine::dots_per_refresh;
    change(cursor_off, [&] { s.text_pages[s.visible_page][columns].character = 'B'; });
    change(cursor_off + 1000, [&] { s.cursor_column = 3; });
    change(cursor_off + 2000, [&] { s.text_pages[s.visible_page][columns + 1].character = 'A'; });
    capture.close(cursor_off + 3000, false);
  }
  EXPECT_EQ(frame_times("png"), (std::vector<dots>{0, cursor_off_time, cursor_off_time + 2000}));
}

TEST(CapturePresenter, RefreshCaptureGivesOneFramePerRefresh) {
  fixtures::scratch_folder folder;
  tools::capture_settings settings;
  settings.outputs["--png"] = "png", settings.outputs["--y4m"] = "out.y4m", settings.width = 8,
  settings.height = 6;
  const run_result run = run_tiny(settings);
  const long refreshes = run.end / machine::dots_per_refresh;
  EXPECT_GT(refreshes, 5);
  // The start, every refresh, and the end's own screen when no refresh showed it.
  EXPECT_GE(run.frames, refreshes + 1);
  EXPECT_LE(run.frames, refreshes + 2);
  const std::vector<fs::path> pngs = files_in("png", ".png");
  ASSERT_EQ(static_cast<long>(pngs.size()), run.frames);
  const native_frame last = tools::decode_png(read_bytes(pngs.back()));
  const native_frame end = platform::render_native(display::view(), run.end);
  EXPECT_EQ(last.indices, end.indices);
  EXPECT_EQ(last.palette, end.palette);
  for (std::size_t k = 1; k < pngs.size() && k <= static_cast<std::size_t>(refreshes); ++k)
    EXPECT_EQ(frame_times("png")[k], static_cast<dots>(k) * machine::dots_per_refresh);
  // The video: a frame per refresh from the start, then the 3 s hold.
  const decoded_y4m y4m = read_y4m("out.y4m", 8, 6);
  const std::int64_t frames = tools::pictures_in(
      tools::refresh_rate, run.end + tools::end_hold_centiseconds * tools::dots_per_centisecond);
  EXPECT_EQ(static_cast<std::int64_t>(y4m.frames.size()), frames);
}

// The tiny program ends on a blank screen (the end's restore): the GIF ends there and
// holds the line it printed.
TEST(CapturePresenter, TheGifHoldsTheScreenTheProgramLeft) {
  fixtures::scratch_folder folder;
  tools::capture_settings settings;
  settings.outputs["--gif"] = "out.gif", settings.width = 360, settings.height = 200;
  const run_result run = run_tiny(settings);
  const decoded_gif gif = decode_gif("out.gif");
  ASSERT_FALSE(gif.delays.empty());
  EXPECT_GE(gif.delays.back(), tools::end_hold_centiseconds);
  int total = 0;
  for (int d : gif.delays) total += d;
  EXPECT_NEAR(total, machine::to_seconds(run.end) * 100 + tools::end_hold_centiseconds, 1);
  // The last picture has the printed line, not the blank screen.
  const std::vector<rgb8>& last = gif.pictures.back();
  EXPECT_GT(std::count_if(last.begin(), last.end(), [](rgb8 c) { return c.red > 100; }), 10);
}

}  // namespace
