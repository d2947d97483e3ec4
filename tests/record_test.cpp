// korvan-record as a whole (tools/korvan_record.cpp): whole runs of build/korvan-record on
// fixture data, checked frame by frame against stored hashes, by meaning, and run twice
// to the byte; its summary, its warnings, its data folder, its help.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "display/display.h"
#include "platform/build_info.h"
#include "platform/frame_render.h"
#include "record_helpers.h"
#include "tools/png_writer.h"

namespace {

using namespace record_helpers;

// The captured frames with each run of identical frames kept once, with the virtual time
// of each.
struct timed_native {
  dots time;
  native_frame frame;
};
std::vector<timed_native> distinct_frames(const fs::path& folder) {
  std::vector<timed_native> frames;
  const std::vector<dots> times = frame_times(folder);
  const std::vector<fs::path> pngs = files_in(folder, ".png");
  EXPECT_EQ(times.size(), pngs.size());
  std::uint64_t last = 0;
  for (std::size_t k = 0; k < pngs.size() && k < times.size(); ++k) {
    native_frame f = tools::decode_png(read_bytes(pngs[k]));
    const std::uint64_t h = frame_hash(f);
    if (!frames.empty() && h == last) continue;
    last = h;
    frames.push_back({times[k], std::move(f)});
  }
  return frames;
}

// The golden lines of a run of the tool, through tests/golden.h.
using golden_line = golden::line;
void expect_golden(const std::string& name, const std::string& what,
                   const std::vector<golden::line>& lines) {
  golden::expect_frames(name,
                        "# " + name + " with the fixture data of record_test.cpp: " + what +
                            "\n# Rewrite: KORVAN_UPDATE_GOLDEN=1 build/tests/record_test\n",
                        lines);
}

void expect_golden_frames(const std::string& name, const std::vector<timed_native>& frames) {
  std::vector<golden::line> lines;
  for (const timed_native& f : frames)
    lines.push_back({golden::seconds(f.time), hex(frame_hash(f.frame))});
  expect_golden(name,
                "every distinct frame captured after every visible change (virtual "
                "seconds, hash)",
                lines);
}

void expect_golden_gif(const std::string& name, const decoded_gif& gif) {
  std::vector<golden::line> lines;
  long start = 0;
  for (std::size_t k = 0; k < gif.delays.size(); ++k) {
    const std::uint64_t h =
        fnv(fnv_start, gif.pictures[k].data(), gif.pictures[k].size() * sizeof(rgb8));
    lines.push_back({std::to_string(start) + "+" + std::to_string(gif.delays[k]), hex(h)});
    start += gif.delays[k];
  }
  expect_golden(name, "the GIF at 160x120 (start+delay in centiseconds, hash of the picture)",
                lines);
}

// A recording of frame files never holds two identical frames in a row.
void expect_no_repeated_frames(const fs::path& folder) {
  const std::vector<fs::path> pngs = files_in(folder, ".png");
  for (std::size_t k = 1; k < pngs.size(); ++k)
    ASSERT_NE(frame_hash(tools::decode_png(read_bytes(pngs[k - 1]))),
              frame_hash(tools::decode_png(read_bytes(pngs[k]))))
        << pngs[k];
}

rgb8 widened(int r, int g, int b) {
  return platform::widen(display::rgb6{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                                       static_cast<std::uint8_t>(b)});
}

int total_delay(const decoded_gif& gif) {
  int total = 0;
  for (int d : gif.delays) total += d;
  return total;
}

TEST_F(WholeRun, Korvan5MatchesItsGoldenFramesAndShowsRampsAndScroll) {
  write_korvan5_data("data");
  const tool_run run = run_tool(
      "korvan5 --data data --every-change --png png --text text --gif run.gif --size 160x120");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("the program ended with exit status 0"), std::string::npos) << run.err;
  expect_no_repeated_frames("png");
  const std::vector<timed_native> timed = distinct_frames("png");
  expect_golden_frames("korvan5", timed);
  const decoded_gif gif = decode_gif("run.gif");
  expect_golden_gif("korvan5.gif", gif);
  std::vector<native_frame> frames;
  for (const timed_native& f : timed) frames.push_back(f.frame);

  // The screen after the last ramp entry: still black, every shade in place.
  const auto ramps = std::find_if(frames.begin(), frames.end(), [](const native_frame& f) {
    return f.width == 320 && f.palette[255] == widened(63, 61, 0);
  });
  ASSERT_NE(ramps, frames.end());
  EXPECT_EQ(ramps->indices, std::vector<std::uint8_t>(64000, 0));
  EXPECT_EQ(ramps->palette[0], widened(0, 0, 0));
  EXPECT_EQ(ramps->palette[1], widened(0, 0, 18));
  EXPECT_EQ(ramps->palette[113], widened(2, 3, 0));
  EXPECT_EQ(ramps->palette[240], widened(31, 63, 32));

  // The last graphics screen: three records along the wave, the newest twice.
  const auto last = std::find_if(frames.rbegin(), frames.rend(),
                                 [](const native_frame& f) { return f.width == 320; });
  ASSERT_NE(last, frames.rend());
  for (int k = 0; k < 12; ++k) {
    EXPECT_EQ(at(*last, 319, 182 + k), 90 + k);
    EXPECT_EQ(at(*last, 318, 182 + k), 90 + k);
    EXPECT_EQ(at(*last, 317, 181 + k), 70 + k);
    EXPECT_EQ(at(*last, 316, 181 + k), 50 + k);
  }
  EXPECT_EQ(at(*last, 316, 180), 0);
  EXPECT_EQ(at(*last, 315, 185), 0);

  // The farewell on the 40-column screen was captured before the restore wiped it.
  bool farewell = false;
  for (const fs::path& text : files_in("text", ".txt"))
    farewell |= read_file(text).starts_with(
        "By the way..... there was no other Music\n"
        " Author... this is an early release.    \n");
  EXPECT_TRUE(farewell);

  // The GIF holds the farewell, not the blank screen of the restore, and ends where the
  // screen went blank: every delay at least 2 cs, the total the run to then and the hold.
  const timed_native& farewell_screen = timed[timed.size() - 2];
  const timed_native& blank = timed.back();
  EXPECT_EQ(gif.pictures.back(), platform::scale_to_4_3(farewell_screen.frame, 160, 120));
  for (int d : gif.delays) EXPECT_GE(d, 2);
  EXPECT_NEAR(total_delay(gif), machine::to_seconds(blank.time) * 100 + 300, 1);
}

TEST_F(WholeRun, Korvan4MatchesItsGoldenFramesAndShowsOutlinesAndCredits) {
  write_korvan4_data("data", 5);
  const tool_run run = run_tool(
      "korvan4 --data data --every-change --png png --text text --gif run.gif --size 160x120");
  ASSERT_EQ(run.status, 0) << run.err;
  expect_no_repeated_frames("png");
  const std::vector<timed_native> timed = distinct_frames("png");
  expect_golden_frames("korvan4", timed);
  expect_golden_gif("korvan4.gif", decode_gif("run.gif"));
  std::vector<native_frame> frames;
  for (const timed_native& f : timed) frames.push_back(f.frame);

  // The outline: the blank page of the mode switch, then one frame per copy.
  const auto first = std::find_if(frames.begin(), frames.end(),
                                  [](const native_frame& f) { return f.width == 640; });
  ASSERT_LT(first + 36, frames.end());
  EXPECT_EQ(first->indices, std::vector<std::uint8_t>(640 * 350, 0));
  const native_frame& frame0 = first[1];
  for (int x = 0; x <= 135; ++x) ASSERT_EQ(at(frame0, x, 200), 15) << x;  // edge P4 to P1
  EXPECT_EQ(at(frame0, 136, 200), 0);
  const native_frame& frame35 = first[36];
  for (int x = 317; x <= 537; ++x) ASSERT_EQ(at(frame35, x, 158), 15) << x;
  for (int x = 77; x <= 297; ++x) ASSERT_EQ(at(frame35, x, 170), 9) << x;
  EXPECT_EQ(at(frame35, 316, 158), 0);
  EXPECT_EQ(frame35.palette[15], (rgb8{255, 255, 255}));

  // The credits stay on the 80-column screen after the end.
  const std::vector<fs::path> texts = files_in("text", ".txt");
  ASSERT_FALSE(texts.empty());
  std::istringstream credits(read_file(texts.back()));
  std::vector<std::string> rows;
  for (std::string row; std::getline(credits, row);) rows.push_back(row);
  ASSERT_EQ(rows.size(), 25u);
  const auto padded = [](std::string row) { return row + std::string(80 - row.size(), ' '); };
  EXPECT_EQ(
      rows[0],
      padded("Complete demo and artwork created by: Orvath (Brel Tonnas) of Tesseric Korvan"));
  EXPECT_EQ(rows[2], padded("Sonivex 1.0 was used for the SFX."));
  EXPECT_TRUE(rows[5].starts_with("░░░▒▒▒▓▓▓███ To contact us call: "));
  EXPECT_EQ(frames.back().width, 720);
}

// The number of the newest column on the scroller's last screen, the capture before the
// first one of the outline's mode (found by the width in each PNG's header).
int last_scrolled_column(const fs::path& folder) {
  const std::vector<fs::path> pngs = files_in(folder, ".png");
  for (std::size_t i = 1; i < pngs.size(); ++i) {
    std::ifstream in(pngs[i], std::ios::binary);
    unsigned char header[24] = {};
    in.read(reinterpret_cast<char*>(header), sizeof header);
    if ((header[18] << 8 | header[19]) != 640) continue;
    const native_frame last = tools::decode_png(read_bytes(pngs[i - 1]));
    return (at(last, 319, 188) - 1) * 100 + at(last, 319, 194) - 1;
  }
  ADD_FAILURE() << "no outline captured";
  return -1;
}

TEST_F(WholeRun, EscEndsTheScrollerAfterThePassThatPolledIt) {
  write_korvan4_data("data", 650);
  // Two keys typed at the start: the first pass's poll takes "a", the second's the Esc,
  // so the scroller ends after its second pass of 320 columns, not at the data's end.
  const tool_run run =
      run_tool("korvan4 --data data --every-change --png png --key 0:a --key 0:27");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(last_scrolled_column("png"), 639);
}

// "N frames captured, S virtual seconds" from the summary line.
std::pair<long, double> summary(const std::string& err) {
  const std::size_t at = err.find("frames captured");
  const std::size_t line = err.rfind(": ", at);
  std::istringstream in(err.substr(line + 2));
  long frames = 0;
  double seconds = 0;
  std::string word;
  in >> frames >> word >> word >> seconds;
  return {frames, seconds};
}

TEST_F(WholeRun, RunsAreByteIdenticalAndPacedByTheVirtualClock) {
  write_korvan4_data("data", 30);
  const std::string outputs = std::string(" --png png --gif run.gif --y4m run.y4m --size 64x48") +
                              (KORVAN_VIDEO_FILES ? " --video run.webm" : "");
  fs::create_directories("first");
  fs::create_directories("second");
  fs::current_path("first");
  const tool_run one = run_tool("korvan4 --data ../data" + outputs);
  fs::current_path("../second");
  const tool_run two = run_tool("korvan4 --data ../data" + outputs);
  fs::current_path("..");
  ASSERT_EQ(one.status, 0) << one.err;
  ASSERT_EQ(two.status, 0) << two.err;
  for (const char* file : {"run.gif", "run.y4m", "png/frames.txt", "run.webm"}) {
    if (!KORVAN_VIDEO_FILES && std::string(file) == "run.webm") continue;
    EXPECT_EQ(read_bytes(fs::path("first") / file), read_bytes(fs::path("second") / file)) << file;
  }
  const std::vector<fs::path> pngs = files_in("first/png", ".png");
  ASSERT_EQ(pngs.size(), files_in("second/png", ".png").size());
  for (const fs::path& png : pngs)
    ASSERT_EQ(read_bytes(png), read_bytes("second/png" / png.filename())) << png;

  // One y4m frame per refresh from the start, and the 3 s hold; the GIF's delays at
  // least 2 cs, their total the virtual time and the hold.
  const auto [frames, seconds] = summary(one.err);
  EXPECT_EQ(static_cast<long>(pngs.size()), frames);
  EXPECT_NEAR(static_cast<double>(read_y4m("first/run.y4m", 64, 48).frames.size()),
              (seconds + 3) * machine::dots_per_second / machine::dots_per_refresh, 1);
  const decoded_gif gif = decode_gif("first/run.gif");
  for (int d : gif.delays) EXPECT_GE(d, 2);
  EXPECT_NEAR(total_delay(gif), seconds * 100 + 300, 1);
  // The summary names each output with its size and length.
  EXPECT_NE(one.err.find("run.gif: "), std::string::npos) << one.err;
  EXPECT_NE(one.err.find(" KB, "), std::string::npos) << one.err;
  EXPECT_NE(one.err.find("x real time"), std::string::npos) << one.err;
}

TEST_F(WholeRun, ProgramOutputPassesThroughUnchanged) {
  fs::create_directory("empty");
  const tool_run run = run_tool("korvan5 --data empty");
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("File not found in module KORVAN5 "), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("Hit any key"), std::string::npos);
}

TEST_F(WholeRun, UntilStopsTheRunAtItsTime) {
  write_korvan5_data("data");
  const tool_run run = run_tool("korvan5 --data data --until 0.5 --png png");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("0.500 virtual seconds"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("stopped by --until"), std::string::npos) << run.err;
  // The start and the 35 refreshes of half a second.
  EXPECT_EQ(files_in("png", ".png").size(), 36u);
}

TEST_F(WholeRun, ManyFilesAreAnnouncedBeforeTheRun) {
  write_korvan5_data("data", 160);
  const tool_run few = run_tool("korvan5 --data data --until 1 --png png");
  EXPECT_EQ(few.err.find("warning"), std::string::npos) << few.err;
  // korvan5's wave scroller makes a frame for every column it moves.
  const tool_run many = run_tool("korvan5 --data data --every-change --text text --png png");
  ASSERT_EQ(many.status, 0) << many.err;
  const std::size_t warning = many.err.find("korvan-record: warning: this run writes ");
  ASSERT_NE(warning, std::string::npos) << many.err;
  const long announced = std::atol(many.err.c_str() + warning + 40);
  EXPECT_EQ(announced,
            static_cast<long>(files_in("png", ".png").size() + files_in("text", ".txt").size()));
  EXPECT_GT(announced, 10000);
}

// Without --data the tool runs in the data folder beside it, and where there is none (an
// installed tool), in the installed data folder.
TEST_F(WholeRun, TheDefaultDataIsBesideTheToolElseTheInstalledFolder) {
  fs::create_directories("beside/data");
  fs::create_directories("alone");
  for (const char* folder : {"beside", "alone"})
    fs::copy_file(fs::path(KORVAN_BUILD_DIR) / "korvan-record", fs::path(folder) / "korvan-record");
  write_korvan5_data("beside/data");
  const auto run_copy = [](const char* folder) {
    const std::string command = std::string(folder) +
                                "/korvan-record korvan5 --until 0.5 --png png >out.txt "
                                "2>err.txt </dev/null";
    const int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  };
  ASSERT_EQ(run_copy("beside"), 0) << read_file("err.txt");
  EXPECT_EQ(read_file("out.txt"), "");  // the pictures were there
  const int alone = run_copy("alone");
  const std::string installed = platform::build_info::installed_data_folder;
  // On a host without an installed copy the folder is named in the refusal.
  if (!fs::exists(installed)) {
    EXPECT_EQ(alone, 2);
    EXPECT_NE(read_file("err.txt").find("cannot enter data folder " + installed), std::string::npos)
        << read_file("err.txt");
  } else {
    EXPECT_EQ(alone, 0) << read_file("err.txt");
  }
}

TEST_F(WholeRun, HelpAndVersion) {
  const tool_run help = run_tool("--help");
  EXPECT_EQ(help.status, 0);
  for (const char* topic : {"--video", ".mp4", ".webm", ".mkv", "--fps", "nearest neighbour",
                            "WARNING", "10000 files", "--version", "symbolic link"})
    EXPECT_NE(help.out.find(topic), std::string::npos) << topic;
  const tool_run version = run_tool("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(version.out.starts_with("korvan-record ")) << version.out;
}

}  // namespace
