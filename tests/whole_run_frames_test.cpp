// Both programs' whole runs on the bundled data, every changed frame hashed at the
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

std::string played(const services::program_identity& identity, void (*steps)()) {
  const fs::path data = fs::path(KORVAN_BUILD_DIR) / "data";
  const fs::path previous = fs::current_path();
  fs::current_path(data);
  sequence = {};
  machine::set_refresh_hook(nullptr);
  const platform::program program{"test", "test", identity, steps};
  platform::start_machine(program.identity);
  services::set_standard_output_sink(fixtures::capture_output);
  services::set_redirection(false, true);
  machine::set_refresh_hook(hash_visible_frame);
  platform::run_steps(program);
  machine::set_refresh_hook(nullptr);
  fs::current_path(previous);
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(sequence.hash));
  return "frames " + std::to_string(sequence.frames) + " sequence " + hex;
}

// tests/golden/whole_run_frames.txt holds a line per program; KORVAN_UPDATE_GOLDEN=1
// rewrites that program's line.
void expect_golden(const std::string& name, const std::string& body) {
  const fs::path golden = fs::path(KORVAN_SOURCE_DIR) / "tests/golden/whole_run_frames.txt";
  std::ifstream in(golden);
  std::stringstream stored;
  stored << in.rdbuf();
  const std::string line = name + " " + body + "\n";
  const char* update = std::getenv("KORVAN_UPDATE_GOLDEN");
  if (update && std::string(update) == "1") {
    std::string text = stored.str(), kept;
    std::istringstream lines(text);
    for (std::string l; std::getline(lines, l);)
      if (!l.starts_with(name + " ")) kept += l + "\n";
    std::ofstream(golden) << kept << line;
    return;
  }
  EXPECT_NE(stored.str().find(line), std::string::npos) << golden << " holds\n"
                                                        << stored.str() << "the run gave\n"
                                                        << line;
}

TEST(WholeRunFrames, Korvan5ShowsItsGoldenFramesOnEveryHost) {
  expect_golden("korvan5", played(korvan5::identity(), korvan5::run));
}

TEST(WholeRunFrames, Korvan4ShowsItsGoldenFramesOnEveryHost) {
  expect_golden("korvan4", played(korvan4::identity(), korvan4::run));
}

}  // namespace
