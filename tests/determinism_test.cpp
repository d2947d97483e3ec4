// Two whole runs of a program on the same data show the same frames: the capture tool
// records a picture after every change of what is visible, and the two sequences of
// frame hashes are equal, frame for frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "display/display.h"
#include "korvan4/korvan4.h"
#include "korvan5/korvan5.h"
#include "machine/clock.h"
#include "platform/runner.h"
#include "services/errors.h"
#include "tests/child_process.h"
#include "tests/fixtures.h"

namespace fs = std::filesystem;

namespace {

const std::string build_dir = KORVAN_BUILD_DIR;

std::vector<std::uint8_t> picture_pattern(int seed) {
  std::vector<std::uint8_t> pixels(64000);
  for (std::size_t k = 0; k < pixels.size(); ++k)
    pixels[k] = static_cast<std::uint8_t>(k / 320 * 3 + k % 320 / 16 + seed);
  return pixels;
}

void write_korvan5_data() {
  fs::create_directory("data");
  int seed = 0;
  for (const char* name : {"ovntro1.pic", "ovntro.pic", "descene1.pic", "loading.pic"})
    fixtures::write_file(std::string("data/") + name,
                         fixtures::picture_file(picture_pattern(seed += 40)));
  std::vector<int> records;
  for (int k = 0; k < 24; ++k) records.push_back(k * 11 % 256);
  fixtures::write_file("data/korvan5.scr", fixtures::numbers_file(records));
}

void write_korvan4_data() {
  fs::create_directory("data");
  std::vector<int> map;
  for (int k = 0; k < 255; ++k)
    map.insert(map.end(), {k % 64 * 4 % 256, k / 4 * 4, 252 - k % 64 * 4});
  fixtures::write_file("data/ice.map", fixtures::numbers_file(map));
  fixtures::write_file("data/scape.pic", fixtures::picture_file(picture_pattern(30)));
  fixtures::write_file("data/later.pic", fixtures::picture_file(picture_pattern(90)));
  std::vector<int> columns;
  for (int k = 0; k < 36; ++k) columns.push_back(k * 7 % 256);
  fixtures::write_file("data/korvan4.txt", fixtures::numbers_file(columns));
}

// The hash of every captured frame, in the order captured.
std::vector<std::size_t> frame_hashes(const fs::path& folder) {
  std::vector<fs::path> frames;
  for (const auto& entry : fs::directory_iterator(folder)) frames.push_back(entry.path());
  std::sort(frames.begin(), frames.end());
  std::vector<std::size_t> hashes;
  for (const fs::path& frame : frames)
    hashes.push_back(std::hash<std::string>{}(fixtures::read_file(frame)));
  return hashes;
}

std::vector<std::size_t> recorded_run(const std::string& program, const std::string& frames) {
  const child_process::result r = child_process::run(
      {build_dir + "/korvan-record", program, "--data", "data", "--every-change", "--png", frames},
      fs::current_path(), child_process::output::file);
  EXPECT_TRUE(r.exited && r.status == 0) << r.error_output;
  return frame_hashes(frames);
}

void expect_same_frames_twice(const std::string& program) {
  const std::vector<std::size_t> first = recorded_run(program, "first");
  const std::vector<std::size_t> second = recorded_run(program, "second");
  // Every phase shows up: ramps or map, pictures, the effect, the text screen.
  EXPECT_GT(first.size(), 100u);
  ASSERT_EQ(first.size(), second.size());
  const auto differ = std::mismatch(first.begin(), first.end(), second.begin());
  EXPECT_TRUE(differ.first == first.end())
      << "frame " << (differ.first - first.begin()) << " of " << first.size() << " differs";
}

TEST(Determinism, Korvan5ShowsTheSameFramesEveryRun) {
  if (!child_process::available) GTEST_SKIP() << child_process::why_unavailable;
  fixtures::scratch_folder folder;
  write_korvan5_data();
  expect_same_frames_twice("korvan5");
}

TEST(Determinism, Korvan4ShowsTheSameFramesEveryRun) {
  if (!child_process::available) GTEST_SKIP() << child_process::why_unavailable;
  fixtures::scratch_folder folder;
  write_korvan4_data();
  expect_same_frames_twice("korvan4");
}

// In one process, one run after another: the hash of what is visible (mode, page,
// palette, the visible page's pixels or cells) after every operation that changed it.
// A run after a run of the other program must show the same: start-up leaves nothing
// behind of an earlier run.
std::vector<std::uint64_t> changes_seen;
std::uint64_t last_changes = 0;

std::uint64_t hash_bytes(std::uint64_t h, std::span<const std::uint8_t> bytes) {
  for (const std::uint8_t b : bytes) h = (h ^ b) * 1099511628211u;
  return h;
}

template <typename T>
std::span<const std::uint8_t> bytes_of(const T& value) {
  return {reinterpret_cast<const std::uint8_t*>(&value), sizeof value};
}

void hash_visible_state(machine::dots) {
  const display::display_state& s = display::view();
  if (s.visible_changes == last_changes) return;
  last_changes = s.visible_changes;
  std::uint64_t h = 14695981039346656037u;
  h = hash_bytes(h, bytes_of(s.mode->mode));
  h = hash_bytes(h, bytes_of(s.mode->text_columns));
  h = hash_bytes(h, bytes_of(s.visible_page));
  h = hash_bytes(h, bytes_of(s.palette));
  if (s.mode->mode == 13)
    h = hash_bytes(h, std::span(s.mode13_window).first(64000));
  else if (s.mode->mode == 9)
    h = hash_bytes(h, s.mode9_pages[s.visible_page]);
  else
    h = hash_bytes(h, bytes_of(s.text_pages[s.visible_page]));
  changes_seen.push_back(h);
}

std::vector<std::uint64_t> hashed_run(const platform::program& program) {
  fixtures::start(program.identity);
  // From the start-up state on: what an earlier run left is no frame of this one.
  changes_seen.clear();
  last_changes = display::view().visible_changes;
  machine::set_operation_hook(hash_visible_state);
  EXPECT_EQ(platform::run_steps(program), 0);
  machine::set_operation_hook(nullptr);
  return changes_seen;
}

TEST(Determinism, RunsInOneProcessLeaveNothingBehind) {
  fixtures::scratch_folder folder;
  write_korvan5_data();
  write_korvan4_data();
  std::filesystem::current_path("data");
  const platform::program five{"korvan5", "korvan5", korvan5::identity(), korvan5::run};
  const platform::program four{"korvan4", "korvan4", korvan4::identity(), korvan4::run};
  const std::vector<std::uint64_t> five_first = hashed_run(five);
  const std::vector<std::uint64_t> four_first = hashed_run(four);
  const std::vector<std::uint64_t> five_again = hashed_run(five);
  const std::vector<std::uint64_t> four_again = hashed_run(four);
  EXPECT_GT(five_first.size(), 100u);
  EXPECT_GT(four_first.size(), 100u);
  EXPECT_TRUE(five_first == five_again) << five_first.size() << " and " << five_again.size();
  EXPECT_TRUE(four_first == four_again) << four_first.size() << " and " << four_again.size();
  std::filesystem::current_path(folder.path);
}

}  // namespace
