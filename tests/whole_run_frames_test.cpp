// Both programs' whole runs on data of the test's own, every changed frame hashed at the
// virtual refresh that shows it: the same sequence on every CPU and with either kind of
// working precision. Where the recorder's golden runs need the capture tools, this one
// needs only the model, so it also runs where the model is built for another CPU.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "display/display.h"
#include "fixtures.h"
#include "golden.h"
#include "korvan4/korvan4.h"
#include "korvan5/korvan5.h"
#include "machine/clock.h"

namespace {

// The frames of the run under way: a line for each changed frame, the virtual time of
// the refresh that shows it and the hash of what the screen shows (its mode, its colours
// and the visible page).
std::vector<golden::line> frames;
std::uint64_t last_change = ~0ull;

void hash_visible_frame(machine::dots time) {
  const display::display_state& s = display::view();
  if (s.visible_changes == last_change) return;
  last_change = s.visible_changes;
  const std::uint64_t mode = static_cast<std::uint64_t>(s.mode->mode * 1000 + s.mode->text_columns);
  std::uint64_t h = golden::fnv(golden::fnv_start, &mode, sizeof mode);
  h = golden::fnv(h, s.palette.data(), sizeof s.palette);
  if (s.mode->mode == 13)
    h = golden::fnv(h, s.mode13_window.data(), 64000);
  else if (s.mode->mode == 9)
    h = golden::fnv(h, s.mode9_pages[s.visible_page].data(), s.mode9_pages[s.visible_page].size());
  else
    h = golden::fnv(h, s.text_pages[s.visible_page].data(), sizeof s.text_pages[0]);
  frames.push_back({golden::seconds(time), golden::hex(h)});
}

// A picture that differs along every row and column, and text files of numbers some of
// which lie halfway between two integers.
std::string picture(int seed) {
  std::vector<std::uint8_t> pixels(64000);
  for (std::size_t k = 0; k < pixels.size(); ++k)
    pixels[k] = static_cast<std::uint8_t>(k / 320 * 3 + k % 320 / 7 + seed);
  return fixtures::picture_file(pixels);
}
std::string numbers(int count, int per_line, int seed, bool halves) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += std::to_string((i * 7 + seed) % 251 + 1);
    if (halves && i % 5 == 3) text += ".5";
    text += (i + 1) % per_line == 0 ? "\r\n" : ",";
  }
  return text;
}

void write_data() {
  int seed = 0;
  for (const char* name :
       {"ovntro1.pic", "ovntro.pic", "descene1.pic", "loading.pic", "scape.pic", "later.pic"})
    fixtures::write_file(name, picture(seed += 37));
  fixtures::write_file("korvan5.scr", numbers(12 * 40, 12, 5, true));
  fixtures::write_file("korvan4.txt", numbers(12 * 60, 12, 9, true));
  // Each component read is four times the 6-bit one, as the map's values are.
  std::string map;
  for (int k = 0; k < 255; ++k)
    map += std::to_string(k % 64 * 4) + "," + std::to_string(k / 4 * 4) + "," +
           std::to_string(252 - k % 61 * 4) + "\r\n";
  fixtures::write_file("ice.map", map);
}

void expect_golden_run(const char* name, const services::program_identity& identity,
                       void (*steps)()) {
  const fixtures::scratch_folder folder;
  write_data();
  frames.clear();
  last_change = ~0ull;
  const platform::program program{"test", "test", identity, steps};
  fixtures::start(program.identity);
  machine::set_refresh_hook(hash_visible_frame);
  platform::run_steps(program);
  machine::set_refresh_hook(nullptr);
  golden::expect_frames(std::string("whole_run_") + name,
                        std::string("# ") + name +
                            "'s whole run on the data of whole_run_frames_test.cpp: each frame "
                            "that changed, at the virtual refresh that shows it (virtual "
                            "seconds, hash)\n# Rewrite: KORVAN_UPDATE_GOLDEN=1 "
                            "build/tests/whole_run_frames_test\n",
                        frames);
}

TEST(WholeRunFrames, Korvan5ShowsItsGoldenFramesOnEveryHost) {
  expect_golden_run("korvan5", korvan5::identity(), korvan5::run);
}

TEST(WholeRunFrames, Korvan4ShowsItsGoldenFramesOnEveryHost) {
  expect_golden_run("korvan4", korvan4::identity(), korvan4::run);
}

}  // namespace
