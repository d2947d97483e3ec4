#pragma once
// The golden runs: a line per frame, its virtual time and its hash, stored in
// tests/golden/NAME.txt and compared line by line with the run's, naming the first frame
// that differs. KORVAN_UPDATE_GOLDEN=1 rewrites the file instead (when frames change on
// purpose). The recorder's tests and the model's whole runs share it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "machine/clock.h"

namespace golden {

// FNV-1a, 64 bits.
constexpr std::uint64_t fnv_start = 0xcbf29ce484222325ULL;
inline std::uint64_t fnv(std::uint64_t hash, const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  for (std::size_t i = 0; i < size; ++i) hash = (hash ^ p[i]) * 0x100000001b3ULL;
  return hash;
}

inline std::string hex(std::uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

// A virtual time as the files store it: seconds to the microsecond.
inline std::string seconds(machine::dots time) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", machine::to_seconds(time));
  return text;
}

struct line {
  std::string time;  // as stored: seconds, or a GIF's centiseconds
  std::string hash;
};

// Compares the lines with tests/golden/NAME.txt; `comment` is the file's opening lines,
// each starting with "#" (what the lines are, how to rewrite them).
inline void expect_frames(const std::string& name, const std::string& comment,
                          const std::vector<line>& lines) {
  const std::filesystem::path golden =
      std::filesystem::path(KORVAN_SOURCE_DIR) / "tests/golden" / (name + ".txt");
  const char* update = std::getenv("KORVAN_UPDATE_GOLDEN");
  if (update && std::string(update) == "1") {
    std::ofstream out(golden);
    out << comment;
    for (const line& l : lines) out << l.time << ' ' << l.hash << '\n';
    return;
  }
  std::ifstream in(golden);
  if (!in) {
    ADD_FAILURE() << golden << " cannot be read; KORVAN_UPDATE_GOLDEN=1 writes it";
    return;
  }
  std::vector<line> stored;
  for (std::string text; std::getline(in, text);) {
    if (text.empty() || text[0] == '#') continue;
    std::istringstream fields(text);
    line l;
    fields >> l.time >> l.hash;
    stored.push_back(l);
  }
  for (std::size_t k = 0; k < std::max(stored.size(), lines.size()); ++k) {
    if (k >= stored.size()) {
      ADD_FAILURE() << golden << ": the run has more than its " << stored.size()
                    << " frames; the first extra at " << lines[k].time;
      return;
    }
    if (k >= lines.size()) {
      ADD_FAILURE() << golden << ": the run ends after " << lines.size() << " of its "
                    << stored.size() << " frames; the next was at " << stored[k].time;
      return;
    }
    if (stored[k].time != lines[k].time || stored[k].hash != lines[k].hash) {
      ADD_FAILURE() << golden << ": frame " << k << " differs: stored at " << stored[k].time
                    << " with hash " << stored[k].hash << ", the run gave it at " << lines[k].time
                    << " with hash " << lines[k].hash;
      return;
    }
  }
}

}  // namespace golden
