#pragma once
// Small fixtures shared by the program tests: a temporary working folder, data files
// written by the tests themselves, and a run of a program's steps.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "display/display.h"
#include "platform/runner.h"
#include "services/data_file.h"
#include "services/errors.h"

namespace fixtures {

// A fresh folder that is the current directory while the fixture lives.
struct scratch_folder {
  std::filesystem::path path, previous;
  scratch_folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "korvan-XXXXXX").string();
    path = mkdtemp(pattern.data());
    previous = std::filesystem::current_path();
    std::filesystem::current_path(path);
  }
  ~scratch_folder() {
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(path);
  }
};

inline void write_file(const std::string& name, const std::string& bytes) {
  std::ofstream(name, std::ios::binary) << bytes;
}

// The whole of a file's bytes; empty when it cannot be read.
inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A mode-13 picture file: kind 253, segment A000, offset 0, the length, the bytes.
inline std::string picture_file(const std::vector<std::uint8_t>& pixels) {
  const auto n = static_cast<std::uint16_t>(pixels.size());
  const char header[] = {'\xFD',
                         '\x00',
                         '\xA0',
                         '\x00',
                         '\x00',
                         static_cast<char>(n & 0xFF),
                         static_cast<char>(n >> 8)};
  std::string bytes(sizeof header + pixels.size(), '\0');
  std::copy(std::begin(header), std::end(header), bytes.begin());
  std::copy(pixels.begin(), pixels.end(), bytes.begin() + sizeof header);
  return bytes;
}

inline std::string full_picture(std::uint8_t attribute) {
  return picture_file(std::vector<std::uint8_t>(64000, attribute));
}

// Numbers as a data file, one per line with CR LF.
inline std::string numbers_file(const std::vector<int>& numbers) {
  std::string text;
  for (int n : numbers) text += std::to_string(n) + "\r\n";
  return text;
}

// The number of the error an action raised under the error trap, 0 when it raised none.
template <typename Action>
int error_of(Action&& action) {
  try {
    action();
  } catch (const services::trapped_error& e) {
    return e.number;
  }
  return 0;
}

// Start-up for a test of the services alone: the trap set, so that an error arrives as
// trapped_error; standard input and output counted as redirected.
inline void start_services_trapped() {
  platform::start_machine({"TEST    "});
  services::set_redirection(true, true);
  services::set_error_trap();
}

inline std::string captured_output;
inline void capture_output(std::string_view text) { captured_output += text; }

// Start-up for a program's phases: services as the runner starts them, standard output
// collected, no key wait.
inline void start(const services::program_identity& identity) {
  captured_output.clear();
  platform::start_run(identity, {.output_redirected = true, .output = capture_output});
}

// The whole program run as the executables run it, with `shown` presenting it (nullptr:
// no presenter).
inline int run(const services::program_identity& identity, void (*steps)(),
               platform::presenter* shown = nullptr) {
  const platform::program program{"test", "test", identity, steps};
  start(identity);
  return platform::run_presented(program, shown);
}

// The text of row r (1-based) of the visible text page.
inline std::string text_row(int row) {
  const display::display_state& s = display::view();
  const int columns = s.mode->text_columns;
  std::string text;
  for (int c = 0; c < columns; ++c)
    text += static_cast<char>(s.text_pages[s.visible_page][(row - 1) * columns + c].character);
  return text;
}

}  // namespace fixtures
