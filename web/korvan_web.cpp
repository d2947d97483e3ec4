// The web module's entry: both programs, played in the page or run without a presenter
// for the speed figure. The page (page.js) calls these through the module.
#include <emscripten.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "korvan4/korvan4.h"
#include "korvan5/korvan5.h"
#include "machine/clock.h"
#include "platform/runner.h"
#include "platform/timeline.h"
#include "platform/web/web_presenter.h"
#include "web/clip_gif.h"

namespace {

const platform::program* program_named(std::string_view name) {
  static const platform::program five{"korvan5", "korvan5", korvan5::identity(), korvan5::run};
  static const platform::program four{"korvan4", "korvan4", korvan4::identity(), korvan4::run};
  if (name == "korvan5") return &five;
  if (name == "korvan4") return &four;
  return nullptr;
}

// Nine decimals: a time read back to dots is the same dot.
std::string seconds_text(machine::dots t) {
  char number[32];
  std::snprintf(number, sizeof number, "%.9f", machine::to_seconds(t));
  return number;
}
machine::dots dots_of(double seconds) {
  return std::llround(std::max(0.0, seconds) * machine::dots_per_second);
}

// The key log as the page carries it from the module of the run on view to the one that
// makes the clip: "DOTS:HEX" a key, separated by spaces (a key string's bytes in hex, as
// an extended key begins with a zero byte).
std::string key_log_text(const platform::key_log& keys) {
  std::string text;
  for (const platform::logged_key& k : keys) {
    if (!text.empty()) text += ' ';
    text += std::to_string(k.time) + ':';
    for (const char c : k.key) {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(c));
      text += hex;
    }
  }
  return text;
}
platform::key_log key_log_of(std::string_view text) {
  platform::key_log keys;
  while (!text.empty()) {
    const std::size_t space = text.find(' ');
    const std::string_view word = text.substr(0, space);
    text = space == std::string_view::npos ? std::string_view{} : text.substr(space + 1);
    const std::size_t colon = word.find(':');
    if (colon == std::string_view::npos) continue;
    platform::logged_key k{std::strtoll(std::string(word.substr(0, colon)).c_str(), nullptr, 10),
                           {}};
    for (std::size_t i = colon + 1; i + 1 < word.size(); i += 2)
      k.key += static_cast<char>(std::strtol(std::string(word.substr(i, 2)).c_str(), nullptr, 16));
    keys.push_back(std::move(k));
  }
  return keys;
}

std::vector<std::uint8_t> clip_bytes;

}  // namespace

extern "C" {

// Plays a program from the data in folder, paced or not, from start_seconds; until_seconds
// < 0 runs it to its end. Returns the exit status (-1 when stopped at until_seconds, 2 for an
// unknown program). The page calls it asynchronously: the run gives the thread back at every
// refresh.
EMSCRIPTEN_KEEPALIVE int korvan_play(const char* name, const char* folder, int paced,
                                     double until_seconds, double start_seconds) {
  const platform::program* p = program_named(name);
  if (!p) return 2;
  platform::web_run_settings settings;
  settings.folder = folder;
  settings.paced = paced != 0;
  if (until_seconds >= 0) settings.until = std::llround(until_seconds * machine::dots_per_second);
  if (start_seconds > 0) settings.start = std::llround(start_seconds * machine::dots_per_second);
  return platform::play_in_page(*p, settings);
}

// Runs a program without a presenter, as fast as it goes, and returns the virtual
// seconds it took (the wall time is the caller's to measure).
EMSCRIPTEN_KEEPALIVE double korvan_run_unpresented(const char* name, const char* folder) {
  const platform::program* p = program_named(name);
  if (!p) return -1;
  platform::web_run_settings settings;
  settings.folder = folder;
  settings.paced = false;
  settings.presented = false;
  platform::play_in_page(*p, settings);
  return machine::to_seconds(machine::virtual_now());
}

// The page's Clip, in the module of the run on view: the range of the last
// length_seconds up to the frame on view (from the refresh at or before that start, never
// before 0) and the keys of the run before its end, as JSON: {"from":S,"until":S,
// "keys":"DOTS:HEX ..."}. After the run's end or stop, of the frame it left on view.
EMSCRIPTEN_KEEPALIVE const char* korvan_clip_range(double length_seconds) {
  static std::string text;
  const machine::dots until = platform::moment_on_view();
  const machine::dots from =
      platform::moment_of(std::max<machine::dots>(0, until - dots_of(length_seconds)));
  platform::key_log keys;
  for (const platform::logged_key& k : platform::logged_keys())
    if (k.time < until) keys.push_back(k);
  text = "{\"from\":" + seconds_text(from) + ",\"until\":" + seconds_text(until) + ",\"keys\":\"" +
         key_log_text(keys) + "\"}";
  return text.c_str();
}

// The Clip's GIF, made in a module of its own (so that the run on view goes on): the
// range of the run that the keys (korvan_clip_range's text) make from the data in folder,
// a GIF that loops for ever, or plays once with loop 0. Returns its size in bytes, whose
// first is at korvan_clip_gif_bytes(); -1 for an unknown program or a missing folder. The
// page calls it asynchronously: it gives the browser its thread back every few
// milliseconds.
EMSCRIPTEN_KEEPALIVE int korvan_clip_gif(const char* name, const char* folder, double from_seconds,
                                         double until_seconds, const char* keys, int loop) {
  const platform::program* p = program_named(name);
  clip_bytes.clear();
  if (!p || chdir(folder) != 0) return -1;
  const machine::dots from = dots_of(from_seconds);
  const machine::dots until = std::max(from, dots_of(until_seconds));
  web::clip_gif gif =
      web::gif_of_range(*p, key_log_of(keys), from, until, loop != 0, [] { emscripten_sleep(0); });
  clip_bytes = std::move(gif.bytes);
  return static_cast<int>(clip_bytes.size());
}
EMSCRIPTEN_KEEPALIVE const std::uint8_t* korvan_clip_gif_bytes() { return clip_bytes.data(); }
}
