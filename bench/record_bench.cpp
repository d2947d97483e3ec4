// Recording speed: each program's whole run on the bundled data, recorded to a GIF, a
// y4m stream and an .mp4 at 640x480 (the videos also at 60 frames a second, with and
// without --blend), side by side in one process with the same run without any presenter
// as the yardstick. Every figure is virtual seconds per wall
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

struct figure {
  const char* output_name;
  double limit;  // virtual seconds per wall second, at least
  output kind;
  int fps;     // 0 for one picture per refresh
  bool blend;  // --blend: held against the same figure without it, at least half as fast
};
constexpr figure figures[] = {
    {"gif_640x480", 40, output::gif, 0, false},
    {"y4m_640x480", 30, output::y4m, 0, false},
    {"mp4_640x480", 10, output::mp4, 0, false},
    {"y4m_640x480_60fps", 30, output::y4m, 60, false},
    {"y4m_640x480_60fps_blend", 30, output::y4m, 60, true},
    {"mp4_640x480_60fps", 10, output::mp4, 60, false},
    {"mp4_640x480_60fps_blend", 10, output::mp4, 60, true},
};
constexpr double blend_limit = 0.5;

void recorded(benchmark::State& state, const char* name, const figure* f) {
  const output kind = f->kind;
  tools::recording_request request;
  request.program = tools::program_named(name);
  request.program_output = discard;
  if (f->fps) request.capture.video_rate = {f->fps, 1};
  request.capture.blend = f->blend;
  const fs::path file = output_folder() / (std::string(name) + (kind == output::gif   ? ".gif"
                                                                : kind == output::y4m ? ".y4m"
                                                                                      : ".mp4"));
  request.capture.outputs[kind == output::gif   ? "--gif"
                          : kind == output::y4m ? "--y4m"
                                                : "--video"] = file.string();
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
  std::printf("\n%-30s %10s %10s %12s %10s %8s %14s\n", "figure", "min wall", "wall", "virtual s",
              "speed", "limit", "of headless");
  for (const char* program : programs) {
    const auto base = named(runs, std::string("headless/") + program + "/");
    if (base == runs.end()) continue;
    const double base_speed = virtual_seconds(base->second) / base->second.wall_seconds;
    std::printf("%-30s %7.1f ms %7.1f ms %12.3f %9.0fx %8s %14s\n",
                (std::string("headless/") + program).c_str(), base->second.min_wall_seconds * 1e3,
                base->second.wall_seconds * 1e3, virtual_seconds(base->second), base_speed, "",
                "1");
    const auto speed_of = [&](const std::string& output) {
      const auto run = named(runs, output + "/" + program + "/");
      return run == runs.end() ? 0.0 : virtual_seconds(run->second) / run->second.wall_seconds;
    };
    for (const figure& f : figures) {
      const auto run = named(runs, std::string(f.output_name) + "/" + program + "/");
      if (run == runs.end()) continue;
      const double speed = virtual_seconds(run->second) / run->second.wall_seconds;
      std::printf("%-30s %7.1f ms %7.1f ms %12.3f %9.1fx %7.0fx %14.4f %s\n",
                  (std::string(f.output_name) + "/" + program).c_str(),
                  run->second.min_wall_seconds * 1e3, run->second.wall_seconds * 1e3,
                  virtual_seconds(run->second), speed, f.limit, speed / base_speed,
                  speed >= f.limit ? "ok" : "MISSED");
      if (!f.blend) continue;
      std::string plain = f.output_name;
      plain.resize(plain.size() - std::string_view("_blend").size());
      const double plain_speed = speed_of(plain);
      if (plain_speed > 0)
        std::printf("%-30s %.2f of the speed without --blend, limit %.1f %s\n", "",
                    speed / plain_speed, blend_limit,
                    speed / plain_speed >= blend_limit ? "ok" : "MISSED");
    }
  }
}

void register_benchmarks() {
  for (const char* program : programs) {
    benchmark::RegisterBenchmark((std::string("headless/") + program).c_str(), headless, program)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    for (const figure& f : figures)
      benchmark::RegisterBenchmark((std::string(f.output_name) + "/" + program).c_str(), recorded,
                                   program, &f)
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
