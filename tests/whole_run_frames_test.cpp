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
#include "korvan4/korvan4.h"
#include "korvan5/korvan5.h"
#include "machine/clock.h"

namespace {

namespace fs = std::filesystem;

struct frame_sequence {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  std::uint64_t frames = 0, last_change = ~0ull;

  void mix(std::uint64_t word) { hash = (hash ^ word) * 0x100000001b3ull + (hash >> 29); }
  void mix(std::span<const std::uint8_t> bytes) {
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      word = (word << 8) | bytes[i];
      if (i % 8 == 7) mix(word);
    }
    mix(word);
  }
} sequence;

// What the screen shows: its mode, its colours and the visible page.
void hash_visible_frame(machine::dots) {
  const display::display_state& s = display::view();
  if (s.visible_changes == sequence.last_change) return;
  sequence.last_change = s.visible_changes;
  ++sequence.frames;
  sequence.mix(static_cast<std::uint64_t>(s.mode->mode * 1000 + s.mode->text_columns));
  sequence.mix(
      std::span(reinterpret_cast<const std::uint8_t*>(s.palette.data()), sizeof s.palette));
  if (s.mode->mode == 13)
    sequence.mix(std::span(s.mode13_window).first(64000));
  else if (s.mode->mode == 9)
    sequence.mix(s.mode9_pages[s.visible_page]);
  else
    sequence.mix(
        std::span(reinterpret_cast<const std::uint8_t*>(s.text_pages[s.visible_page].data()),
                  sizeof s.text_pages[0]));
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

std::string played(const services::program_identity& identity, void (*steps)()) {
  const fixtures::scratch_folder folder;
  write_data();
  sequence = {};
  const platform::program program{"test", "test", identity, steps};
  fixtures::start(program.identity);
  machine::set_refresh_hook(hash_visible_frame);
  platform::run_steps(program);
  machine::set_refresh_hook(nullptr);
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(sequence.hash));
  return "frames " + std::to_string(sequence.frames) + " sequence " + hex;
}

// tests/golden/whole_run_frames.txt holds a line per program; KORVAN_UPDATE_GOLDEN=1
// rewrites that program's line.
void expect_golden(const std::string& name, const std::string& body) {
  const fs::path golden = fs::path(KORVAN_SOURCE_DIR) / "tests/golden/whole_run_frames.txt";
  const std::string stored_text = fixtures::read_file(golden);
  const std::string line = name + " " + body + "\n";
  const char* update = std::getenv("KORVAN_UPDATE_GOLDEN");
  if (update && std::string(update) == "1") {
    std::string text = stored_text, kept;
    std::istringstream lines(text);
    for (std::string l; std::getline(lines, l);)
      if (!l.starts_with(name + " ")) kept += l + "\n";
    std::ofstream(golden) << kept << line;
    return;
  }
  EXPECT_NE(stored_text.find(line), std::string::npos) << golden << " holds\n"
                                                       << stored_text << "the run gave\n"
                                                       << line;
}

TEST(WholeRunFrames, Korvan5ShowsItsGoldenFramesOnEveryHost) {
  expect_golden("korvan5", played(korvan5::identity(), korvan5::run));
}

TEST(WholeRunFrames, Korvan4ShowsItsGoldenFramesOnEveryHost) {
  expect_golden("korvan4", played(korvan4::identity(), korvan4::run));
}

}  // namespace
