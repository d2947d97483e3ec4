// Recording speed: each program's whole run on the bundled data, recorded to a GIF, a
// y4m stream and an .mp4 at 640x480, side by side in one process with the same run
// without any presenter as the yardstick. Every figure is virtual seconds per wall
// second (the work is on several cores, so wall time is what counts), held against its
// limit and against the headless run of this very process.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_setup.h"
#include "bench/ratio_report.h"
#include "korvan4/korvan4.h"
#include "korvan5/korvan5.h"
#include "machine/clock.h"
#include "tools/recording.h"

namespace {

namespace fs = std::filesystem;

const fs::path& data_folder() {
  static const fs::path folder = [] {
    const char* given = std::getenv("KORVAN_DATA_DIR");
    return given ? fs::path(given) : fs::path(KORVAN_DATA_DIR);
  }();
  return folder;
}

// Where the outputs go: a fresh folder in the temporary folder, removed at exit.
const fs::path& output_folder() {
  static const struct folder {
    fs::path path;
    folder() {
      std::string pattern = (fs::temp_directory_path() / "korvan-record-bench-XXXXXX").string();
      path = mkdtemp(pattern.data());
    }
    ~folder() { fs::remove_all(path); }
  } made;
  return made.path;
}

void discard(std::string_view) {}

// The run without a presenter, as the programs' own benchmarks make it.
void headless(benchmark::State& state, const char* name) {
  const platform::program& program = *tools::program_named(name);
  machine::dots virtual_total = 0;
  fs::current_path(data_folder());
  for (auto _ : state) {
    bench::start_services(program.identity);
    platform::run_steps(program);
    virtual_total += machine::virtual_now();
  }
  state.counters["virtual_s"] =
      benchmark::Counter(machine::to_seconds(virtual_total), benchmark::Counter::kAvgIterations);
}

enum class output { gif, y4m, mp4 };

void recorded(benchmark::State& state, const char* name, output kind) {
  tools::recording_request request;
  request.program = tools::program_named(name);
  request.program_output = discard;
  const fs::path file = output_folder() / (std::string(name) + (kind == output::gif   ? ".gif"
                                                                : kind == output::y4m ? ".y4m"
                                                                                      : ".mp4"));
  (kind == output::gif   ? request.capture.gif_path
   : kind == output::y4m ? request.capture.y4m_path
                         : request.capture.video_path) = file.string();
  machine::dots virtual_total = 0;
  fs::current_path(data_folder());
  for (auto _ : state) {
    tools::recording_result run;
    try {
      run = tools::record_run(request);
    } catch (const std::exception& failure) {
      state.SkipWithError(failure.what());
      break;
    }
    virtual_total += run.end;
    state.PauseTiming();
    state.counters["bytes"] = static_cast<double>(fs::file_size(file));
    fs::remove(file);
    state.ResumeTiming();
  }
  state.counters["virtual_s"] =
      benchmark::Counter(machine::to_seconds(virtual_total), benchmark::Counter::kAvgIterations);
}

struct figure {
  const char* output;
  double limit;  // virtual seconds per wall second, at least
};
constexpr figure figures[] = {{"gif_640x480", 40}, {"y4m_640x480", 30}, {"mp4_640x480", 10}};
constexpr const char* programs[] = {"korvan5", "korvan4"};

using measured_runs = std::map<std::string, bench::measured>;

double virtual_seconds(const bench::measured& m) {
  const auto found = m.counters.find("virtual_s");
  return found == m.counters.end() ? 0 : static_cast<double>(found->second);
}

// The run whose name begins so (Google Benchmark adds "iterations:1/real_time").
measured_runs::const_iterator named(const measured_runs& runs, const std::string& begin) {
  const auto found = runs.lower_bound(begin);
  return found != runs.end() && found->first.starts_with(begin) ? found : runs.end();
}

void print_table(const measured_runs& runs) {
  std::printf("\n%-26s %10s %10s %12s %10s %8s %14s\n", "figure", "min wall", "wall", "virtual s",
              "speed", "limit", "of headless");
  for (const char* program : programs) {
    const auto base = named(runs, std::string("headless/") + program + "/");
    if (base == runs.end()) continue;
    const double base_speed = virtual_seconds(base->second) / base->second.wall_seconds;
    std::printf("%-26s %7.1f ms %7.1f ms %12.3f %9.0fx %8s %14s\n",
                (std::string("headless/") + program).c_str(), base->second.min_wall_seconds * 1e3,
                base->second.wall_seconds * 1e3, virtual_seconds(base->second), base_speed, "",
                "1");
    for (const figure& f : figures) {
      const auto run = named(runs, std::string(f.output) + "/" + program + "/");
      if (run == runs.end()) continue;
      const double speed = virtual_seconds(run->second) / run->second.wall_seconds;
      std::printf("%-26s %7.1f ms %7.1f ms %12.3f %9.1fx %7.0fx %14.4f %s\n",
                  (std::string(f.output) + "/" + program).c_str(),
                  run->second.min_wall_seconds * 1e3, run->second.wall_seconds * 1e3,
                  virtual_seconds(run->second), speed, f.limit, speed / base_speed,
                  speed >= f.limit ? "ok" : "MISSED");
    }
  }
}

void register_benchmarks() {
  for (const char* program : programs) {
    benchmark::RegisterBenchmark((std::string("headless/") + program).c_str(), headless, program)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    const output kinds[] = {output::gif, output::y4m, output::mp4};
    for (std::size_t k = 0; k < 3; ++k)
      benchmark::RegisterBenchmark((std::string(figures[k].output) + "/" + program).c_str(),
                                   recorded, program, kinds[k])
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime()
          ->Iterations(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (!fs::exists(data_folder() / "korvan5.scr")) {
    std::fprintf(stderr, "record_bench: no bundled data in %s (build the target bundled_data)\n",
                 data_folder().c_str());
    return 1;
  }
  register_benchmarks();
  bench::remembering_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  print_table(reporter.runs);
  return 0;
}
