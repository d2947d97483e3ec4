#pragma once
// One whole run of a program on data files made from the fuzzer's bytes, in a scratch
// folder of its own, with the capture presenter (no outputs) showing every refresh.
//
// Input: one selector byte per file, two bits each (file 0 in the low bits, four files
// a byte), then the contents of every file whose selector says "fuzzed", each as a
// two-byte little-endian length followed by that many bytes (cut short where the input
// ends). Selectors: 0 fuzzed, 1 the good default, 2 missing, 3 a folder of that name.
// A bit of the byte after the selectors' last file puts Esc into the keyboard queue.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "display/display.h"
#include "machine/keyboard_queue.h"
#include "platform/presenter.h"
#include "platform/runner.h"
#include "services/errors.h"
#include "tests/fixtures.h"
#include "tools/capture_presenter.h"

namespace fuzzed_run {

inline void check(bool condition) {
  if (!condition) __builtin_trap();
}

struct data_file {
  const char* name;
  std::string good;   // the default content
  std::size_t limit;  // a fuzzed file is cut to this many bytes: the run stays bounded
};

enum class choice { fuzzed, good, missing, folder };

struct layout {
  std::vector<std::string> contents;  // per file, for the fuzzed ones
  std::vector<choice> choices;
  bool escape = false;
};

inline layout split(std::span<const std::uint8_t> bytes, const std::vector<data_file>& files) {
  layout out;
  const std::size_t selector_bytes = (files.size() + 3) / 4;
  std::size_t at = 0;
  std::vector<std::uint8_t> selectors(selector_bytes + 1, 0);
  for (std::size_t i = 0; i < selectors.size() && at < bytes.size(); ++i)
    selectors[i] = bytes[at++];
  for (std::size_t f = 0; f < files.size(); ++f)
    out.choices.push_back(static_cast<choice>((selectors[f / 4] >> (2 * (f % 4))) & 3));
  out.escape = selectors[selector_bytes] & 1;
  out.contents.resize(files.size());
  for (std::size_t f = 0; f < files.size(); ++f) {
    if (out.choices[f] != choice::fuzzed) continue;
    std::size_t length = 0;
    if (at < bytes.size()) length = bytes[at++];
    if (at < bytes.size()) length |= std::size_t{bytes[at++]} << 8;
    length = std::min(length, bytes.size() - at);
    out.contents[f].assign(reinterpret_cast<const char*>(bytes.data() + at), length);
    at += length;
    out.contents[f].resize(std::min(out.contents[f].size(), files[f].limit));
  }
  return out;
}

// A private folder, made once for the fuzzing process and removed at its exit. It is
// the current directory only during a run: the fuzzer's own paths stay relative to the
// folder it was started in.
inline const std::string& scratch_folder() {
  static const std::string folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "korvan-fuzz-XXXXXX").string();
    check(mkdtemp(pattern.data()) != nullptr);
    return pattern;
  }();
  // Registered once the folder's name is built, so it runs before the name goes.
  static const bool removed_at_exit =
      std::atexit([] { std::filesystem::remove_all(scratch_folder()); }) == 0;
  (void)removed_at_exit;
  return folder;
}

inline void place(const data_file& file, choice how, const std::string& fuzzed) {
  std::error_code ignored;
  std::filesystem::remove_all(file.name, ignored);
  switch (how) {
    case choice::fuzzed:
    case choice::good:
      std::ofstream(file.name, std::ios::binary) << (how == choice::good ? file.good : fuzzed);
      break;
    case choice::missing:
      break;
    case choice::folder:
      check(mkdir(file.name, 0700) == 0);
      break;
  }
}

inline std::string collected_output;
inline void collect_output(std::string_view text) { collected_output += text; }

// Lays out the files and runs the program once; returns its exit status.
inline int run(const platform::program& program, const std::vector<data_file>& files,
               std::span<const std::uint8_t> bytes) {
  const layout input = split(bytes, files);
  const int started_in = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  check(started_in >= 0 && chdir(scratch_folder().c_str()) == 0);
  for (std::size_t f = 0; f < files.size(); ++f)
    place(files[f], input.choices[f], input.contents[f]);

  collected_output.clear();
  platform::start_run(program.identity, {.output_redirected = true, .output = collect_output});
  if (input.escape) machine::push_key(std::string(1, '\x1B'));
  tools::capture_presenter capture{tools::capture_settings{}};
  int status = -1;
  try {
    status = platform::run_presented(program, &capture);
  } catch (...) {
    check(false);  // nothing but the program's end may leave a run
  }
  check(fchdir(started_in) == 0);
  close(started_in);
  return status;
}

// Picture files of the full screen: kind 253, A000:0000, 64000 bytes of a pattern.
inline std::string good_picture(std::uint8_t seed) {
  std::string bytes = {'\xFD', '\x00', '\xA0', '\x00', '\x00', '\x00', '\xFA'};
  for (int k = 0; k < 64000; ++k) bytes += static_cast<char>((k / 320 + k % 320 + seed) & 0xFF);
  return bytes;
}

inline std::string numbers(int count, int modulus) {
  std::string text;
  for (int k = 0; k < count; ++k) text += std::to_string(k % modulus) + "\r\n";
  return text;
}

// The text of row r (1-based) of the visible text page.
using fixtures::text_row;

}  // namespace fuzzed_run
