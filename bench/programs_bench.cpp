// The programs' inner steps and whole runs: one korvan5 scroller step, one korvan4
// scroller column, one outline frame, and each program from start to end without a
// presenter. Every benchmark also counts the virtual time its work takes ("virtual_s",
// per iteration), so the table can say how far the host is ahead of the virtual clock.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_setup.h"
#include "bench/ratio_report.h"
#include "display/display.h"
#include "korvan4/korvan4.h"
#include "korvan5/korvan5.h"
#include "machine/clock.h"
#include "services/data_file.h"
#include "services/errors.h"
#include "services/reals.h"

namespace {

namespace fs = std::filesystem;

// ---- Data files of our own, in a folder that lives for the whole process -----------

// A fresh temporary folder, removed at exit.
struct temporary_folder {
  fs::path path;
  temporary_folder() {
    std::string pattern = (fs::temp_directory_path() / "korvan-bench-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~temporary_folder() { fs::remove_all(path); }
};

const fs::path& scratch() {
  static const temporary_folder folder;
  return folder.path;
}

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// records column records of twelve attributes, one record a line.
std::string column_records(int records) {
  std::string text;
  for (int r = 0; r < records; ++r) {
    for (int k = 0; k < 12; ++k) {
      text += std::to_string((r * 7 + k * 19) % 255 + 1);
      text += k < 11 ? "," : "\r\n";
    }
  }
  return text;
}

// A mode-13 picture file of a diagonal pattern.
std::string picture(int seed) {
  std::string bytes = {'\xFD', '\x00', '\xA0', '\x00', '\x00', '\x00', '\xFA'};  // 64000
  for (int i = 0; i < 64000; ++i) bytes += static_cast<char>((i % 320 + i / 320 + seed) & 0xFF);
  return bytes;
}

// The folder of the bundled data; when this build has none, a set of our own.
const fs::path& data_folder() {
  static const fs::path folder = [] {
    const char* given = std::getenv("KORVAN_DATA_DIR");
    const fs::path bundled = given ? fs::path(given) : fs::path(KORVAN_DATA_DIR);
    if (fs::exists(bundled / "korvan5.scr") && fs::exists(bundled / "korvan4.txt")) return bundled;
    const fs::path own = scratch() / "data";
    fs::create_directories(own);
    for (const char* name :
         {"ovntro1.pic", "ovntro.pic", "descene1.pic", "loading.pic", "scape.pic", "later.pic"})
      write_file(own / name, picture(name[0]));
    // Components in steps of 4 (0 to 252): the map's values are four times the 6-bit ones.
    std::string map;
    for (int i = 0; i < 255 * 3; ++i) map += std::to_string(i % 64 * 4) + "\r\n";
    write_file(own / "ice.map", map);
    write_file(own / "korvan5.scr", column_records(2000));
    write_file(own / "korvan4.txt", column_records(4000));
    std::fprintf(stderr, "no bundled data in %s: whole runs use a generated set\n",
                 bundled.c_str());
    return own;
  }();
  return folder;
}

// Runs body with the current directory set to folder.
template <typename Body>
void inside(const fs::path& folder, Body body) {
  const fs::path previous = fs::current_path();
  fs::current_path(folder);
  body();
  fs::current_path(previous);
}

// The virtual time that passed during a benchmark, as a per-iteration counter.
void count_virtual_time(benchmark::State& state, machine::dots begun) {
  state.counters["virtual_s"] = benchmark::Counter(
      machine::to_seconds(machine::virtual_now() - begun), benchmark::Counter::kAvgIterations);
}

// ---- One korvan5 scroller step -----------------------------------------------------

// The display calls of one record, exactly as the scroller makes them: twelve pixels
// into column 319, then 319 one-column captures and puts along the wave.
void korvan5_step_calls(benchmark::State& state) {
  bench::start_services(korvan5::identity());
  display::set_screen_mode(13);
  const std::array<int, 320>& y = korvan5::wave_path();
  alignas(4) std::array<std::uint8_t, 17 * 4> block_buffer{};
  std::array<services::single, 12> column_values{};
  int record = 0;
  const machine::dots begun = machine::virtual_now();
  for (auto _ : state) {
    ++record;
    for (int k = 0; k < 12; ++k) column_values[k] = static_cast<float>((record + k) & 0xFF);
    for (int k = 0; k < 12; ++k)
      display::set_pixel(319, static_cast<float>(y[319] + k), services::to_int16(column_values[k]));
    for (int x = 1; x <= 319; ++x) {
      display::capture_block(x, y[x], x, y[x] + 11, block_buffer, 0);
      display::put_block(x - 1, y[x - 1], block_buffer, 0, 3);
    }
  }
  count_virtual_time(state, begun);
}

// The scroller phase itself on a file of 320 records, per record: the step's calls with
// its counting loops and the reads of the twelve numbers.
constexpr int korvan5_records = 320;
void korvan5_step_with_reads(benchmark::State& state) {
  const fs::path folder = scratch() / "korvan5";
  fs::create_directories(folder);
  write_file(folder / "korvan5.scr", column_records(korvan5_records));
  machine::dots virtual_total = 0;
  inside(folder, [&] {
    for (auto _ : state) {
      state.PauseTiming();
      bench::start_services(korvan5::identity());
      display::set_screen_mode(13);
      const machine::dots begun = machine::virtual_now();
      state.ResumeTiming();
      korvan5::wave_scroller();
      state.PauseTiming();
      virtual_total += machine::virtual_now() - begun;
      services::close_file({1});
      state.ResumeTiming();
    }
  });
  state.SetItemsProcessed(state.iterations() * korvan5_records);
  // Per record: one iteration is korvan5_records steps.
  state.counters["virtual_s"] = benchmark::Counter(
      machine::to_seconds(virtual_total) / korvan5_records, benchmark::Counter::kAvgIterations);
}

// ---- One korvan4 scroller column ---------------------------------------------------

// The display calls of one column: the band shifted by one 319 x 13 capture and put,
// then twelve pixels into column 319. The file reads are not included.
void korvan4_column_calls(benchmark::State& state) {
  bench::start_services(korvan4::identity());
  display::set_screen_mode(13);
  alignas(4) std::array<std::uint8_t, 1101 * 4> block_buffer{};
  int column = 0;
  const machine::dots begun = machine::virtual_now();
  for (auto _ : state) {
    ++column;
    display::capture_block(1, 187, 319, 199, block_buffer, 0);
    display::put_block(0, 187, block_buffer, 0, 3);
    for (int k = 0; k < 12; ++k)
      display::set_pixel(319, static_cast<float>(188 + k),
                         services::to_int16(static_cast<float>((column + k) & 0xFF)));
  }
  count_virtual_time(state, begun);
}

// The scroller phase itself on a file of 640 columns (two passes), ended by the read past
// the end through the trap as in the program; per column, reads included.
constexpr int korvan4_columns = 640;
void korvan4_column_with_reads(benchmark::State& state) {
  const fs::path folder = scratch() / "korvan4";
  fs::create_directories(folder);
  write_file(folder / "korvan4.txt", column_records(korvan4_columns));
  machine::dots virtual_total = 0;
  inside(folder, [&] {
    for (auto _ : state) {
      state.PauseTiming();
      bench::start_services(korvan4::identity());
      services::set_error_trap();
      display::set_screen_mode(13);
      const machine::dots begun = machine::virtual_now();
      state.ResumeTiming();
      try {
        korvan4::bottom_band_scroller();
      } catch (const services::trapped_error&) {
        // The end of the data, as in the program.
      }
      state.PauseTiming();
      virtual_total += machine::virtual_now() - begun;
      services::close_file({1});
      state.ResumeTiming();
    }
  });
  state.SetItemsProcessed(state.iterations() * korvan4_columns);
  state.counters["virtual_s"] = benchmark::Counter(
      machine::to_seconds(virtual_total) / korvan4_columns, benchmark::Counter::kAvgIterations);
}

// ---- One outline frame -------------------------------------------------------------

// The drawing calls of one frame, with the corners of frame 35 (both outlines on the
// screen): the page-1 clear, eight lines, the copy to page 0. No sine or cosine.
void outline_frame_calls(benchmark::State& state) {
  bench::start_services(korvan4::identity());
  display::set_screen_mode(9);
  const machine::dots begun = machine::virtual_now();
  for (auto _ : state) {
    display::set_screen_mode(9, std::nullopt, 1, 0);
    display::fill_box(0, 0, 639, 349, 0);
    display::draw_line(537, 158, 609, 197, 15);
    display::draw_line_to(389, 197, 15);
    display::draw_line_to(317, 158, 15);
    display::draw_line_to(537, 158, -1);
    display::draw_line(297, 170, 369, 209, 9);
    display::draw_line_to(149, 209, 9);
    display::draw_line_to(77, 170, 9);
    display::draw_line_to(297, 170, 9);
    display::copy_page(1, 0);
  }
  count_virtual_time(state, begun);
}

// The whole outline phase, per frame of its 71 (its first mode switch included).
constexpr int outline_frames = 71;
void outline_frame_whole(benchmark::State& state) {
  machine::dots virtual_total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    bench::start_services(korvan4::identity());
    const machine::dots begun = machine::virtual_now();
    state.ResumeTiming();
    korvan4::rotating_outline();
    state.PauseTiming();
    virtual_total += machine::virtual_now() - begun;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * outline_frames);
  state.counters["virtual_s"] = benchmark::Counter(
      machine::to_seconds(virtual_total) / outline_frames, benchmark::Counter::kAvgIterations);
}

// ---- Whole headless runs -----------------------------------------------------------

// A program from start-up to its end as the executable runs it, without a presenter, in
// the folder of the bundled data.
void whole_run(benchmark::State& state, const services::program_identity& identity,
               void (*steps)()) {
  machine::dots virtual_total = 0;
  int status = 0;
  inside(data_folder(), [&] {
    for (auto _ : state) {
      bench::start_services(identity);
      status |= platform::run_steps({"bench", "bench", identity, steps});
      virtual_total += machine::virtual_now();
    }
  });
  if (status != 0) state.SkipWithError("the program ended with a status other than 0");
  const double virtual_seconds = machine::to_seconds(virtual_total);
  state.counters["virtual_s"] =
      benchmark::Counter(virtual_seconds, benchmark::Counter::kAvgIterations);
  state.counters["virtual_s_per_wall_s"] =
      benchmark::Counter(virtual_seconds, benchmark::Counter::kIsRate);
}

void korvan5_whole_run(benchmark::State& state) {
  whole_run(state, korvan5::identity(), korvan5::run);
}
void korvan4_whole_run(benchmark::State& state) {
  whole_run(state, korvan4::identity(), korvan4::run);
}

BENCHMARK(korvan5_step_calls)->Name("korvan5_step/calls")->Unit(benchmark::kMicrosecond);
BENCHMARK(korvan5_step_with_reads)->Name("korvan5_step/with_reads")->Unit(benchmark::kMillisecond);
BENCHMARK(korvan4_column_calls)->Name("korvan4_column/calls")->Unit(benchmark::kMicrosecond);
BENCHMARK(korvan4_column_with_reads)
    ->Name("korvan4_column/with_reads")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(outline_frame_calls)->Name("outline_frame/calls")->Unit(benchmark::kMicrosecond);
BENCHMARK(outline_frame_whole)->Name("outline_frame/whole_phase")->Unit(benchmark::kMillisecond);
BENCHMARK(korvan5_whole_run)
    ->Name("whole_run/korvan5")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(korvan4_whole_run)
    ->Name("whole_run/korvan4")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A scroller step (korvan5: one record; korvan4: one column) under 10 us of host time.
constexpr double step_limit = 10e-6;
using bench::limit_kind;
constexpr bench::ratio_line ratios[] = {
    {"korvan5_step/calls", limit_kind::seconds, step_limit},
    {"korvan5_step/with_reads", limit_kind::seconds, step_limit, nullptr, korvan5_records},
    {"korvan4_column/calls", limit_kind::seconds, step_limit},
    {"korvan4_column/with_reads", limit_kind::seconds, step_limit, nullptr, korvan4_columns},
    // Host time over the virtual time of the same work: below 1 the host keeps up.
    {"korvan5_step/with_reads", limit_kind::virtual_time, 1, nullptr, korvan5_records},
    {"korvan4_column/with_reads", limit_kind::virtual_time, 1, nullptr, korvan4_columns},
    {"outline_frame/calls", limit_kind::virtual_time, 1},
    {"outline_frame/whole_phase", limit_kind::virtual_time, 1, nullptr, outline_frames},
    {"whole_run/korvan5/real_time", limit_kind::virtual_time, 1},
    {"whole_run/korvan4/real_time", limit_kind::virtual_time, 1},
};

}  // namespace

int main(int argc, char** argv) { return bench::run_with_ratios(argc, argv, ratios); }
