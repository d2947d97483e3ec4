// A jump on the timeline: the run made again from the start, unseen and unpaced, up to a
// moment (platform/timeline.h), against one whole unseen run of the same program; the
// chapters' run; a jump with a logged key. A step back while paused is a jump one
// refresh back, so its time is that of a jump near the end.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "bench/ratio_report.h"
#include "korvan4/korvan4.h"
#include "korvan5/korvan5.h"
#include "machine/clock.h"
#include "platform/timeline.h"

namespace {

namespace fs = std::filesystem;
using machine::dots;

const platform::program five{"korvan5", "korvan5", korvan5::identity(), korvan5::run};
const platform::program four{"korvan4", "korvan4", korvan4::identity(), korvan4::run};

// The runs take place in the bundled data (KORVAN_DATA_DIR overrides it).
void enter_data() {
  static const bool entered = [] {
    const char* given = std::getenv("KORVAN_DATA_DIR");
    const fs::path folder = given ? fs::path(given) : fs::path(KORVAN_DATA_DIR);
    return chdir(folder.c_str()) == 0;
  }();
  if (!entered) std::abort();
}

dots length_of(const platform::program& p) {
  enter_data();
  return platform::find_chapters(p, {}).length;
}

void whole_unseen(benchmark::State& state, const platform::program* p) {
  enter_data();
  for (auto _ : state) benchmark::DoNotOptimize(platform::run_unseen(*p, {}, std::nullopt));
}

// To the last refresh a second before the end.
void jump_to_last_second(benchmark::State& state, const platform::program* p) {
  const dots to = length_of(*p) - machine::dots_per_second;
  for (auto _ : state) benchmark::DoNotOptimize(platform::run_unseen(*p, {}, to));
  state.counters["moment_s"] = machine::to_seconds(to);
}

void chapters(benchmark::State& state, const platform::program* p) {
  enter_data();
  for (auto _ : state) benchmark::DoNotOptimize(platform::find_chapters(*p, {}).length);
}

// korvan4 with Esc typed in its scroller, to a moment after it.
void jump_with_a_key(benchmark::State& state) {
  enter_data();
  const platform::key_log keys{{4 * machine::dots_per_second, "\x1b"}};
  for (auto _ : state)
    benchmark::DoNotOptimize(platform::run_unseen(four, keys, 9 * machine::dots_per_second));
}

BENCHMARK_CAPTURE(whole_unseen, korvan5, &five)
    ->Name("whole_unseen/korvan5")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(whole_unseen, korvan4, &four)
    ->Name("whole_unseen/korvan4")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(jump_to_last_second, korvan5, &five)
    ->Name("jump/korvan5_last_second")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(jump_to_last_second, korvan4, &four)
    ->Name("jump/korvan4_last_second")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(jump_with_a_key)->Name("jump/korvan4_esc_in_scroller")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(chapters, korvan5, &five)
    ->Name("chapters/korvan5")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(chapters, korvan4, &four)
    ->Name("chapters/korvan4")
    ->Unit(benchmark::kMillisecond);

using bench::limit_kind;
constexpr bench::ratio_line ratios[] = {
    // A jump anywhere costs one whole unseen run at most (within a tenth: korvan4's last
    // second costs next to nothing)...
    {"jump/korvan5_last_second", limit_kind::times_baseline, 1.1, "whole_unseen/korvan5"},
    {"jump/korvan4_last_second", limit_kind::times_baseline, 1.1, "whole_unseen/korvan4"},
    // ...and shows its frame within 100 ms.
    {"jump/korvan5_last_second", limit_kind::seconds, 0.1},
    {"jump/korvan4_last_second", limit_kind::seconds, 0.1},
    {"jump/korvan4_esc_in_scroller", limit_kind::seconds, 0.1},
    // A step back near the end keeps up with a held key: 30 steps a second.
    {"jump/korvan5_last_second", limit_kind::seconds, 1.0 / 30},
    {"jump/korvan4_last_second", limit_kind::seconds, 1.0 / 30},
};

}  // namespace

int main(int argc, char** argv) { return bench::run_with_ratios(argc, argv, ratios); }
