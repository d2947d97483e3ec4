/*
 * Runs the registered benchmarks, keeps the figures of each in a map by name, and closes with a
 * table that sets them against their limits. The reporter fills the map while the benchmarks run.
 * The table is printed from it only once they are done, since a row may need the figures of two
 * benchmarks.
 */
#include "bench/ratio_report.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench {

void remembering_reporter::ReportRuns(const std::vector<Run>& reports) {
  // The repetitions one by one are only remembered; their aggregates come in a call of
  // their own.
  std::vector<Run> shown;
  for (const Run& run : reports)
    if (run.run_type == Run::RT_Aggregate || run.repetitions <= 1) shown.push_back(run);
  if (!shown.empty()) benchmark::ConsoleReporter::ReportRuns(shown);
  for (const Run& run : reports) {
    // A run without iterations would divide by zero below.
    if (run.error_occurred || run.iterations == 0) continue;
    if (run.run_type == Run::RT_Iteration) {
      measured& m = runs[run.run_name.str()];
      const double cpu = run.cpu_accumulated_time / static_cast<double>(run.iterations);
      const double wall = run.real_accumulated_time / static_cast<double>(run.iterations);
      // A new entry starts at zero, which stands for no repetition yet. CPU and wall minima are
      // kept apart and may come from different repetitions: CPU times of 3, 2 and 4 ms leave 2 ms.
      const bool first = m.min_seconds == 0;
      if (first || cpu < m.min_seconds) m.min_seconds = cpu;
      if (first || wall < m.min_wall_seconds) m.min_wall_seconds = wall;
    }
    const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
    // Mean, deviation and the like must not overwrite the time.
    if (run.run_type == Run::RT_Aggregate && !median) continue;
    // The name without the aggregate's suffix, as the ratio table names it.
    std::string name = run.run_name.str();
    measured& m = runs[name];
    // Single repetitions overwrite one another until the median arrives; from then on only another
    // median may replace it.
    if (m.from_median && !median) continue;
    m.seconds = run.cpu_accumulated_time / static_cast<double>(run.iterations);
    m.wall_seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
    m.from_median = median;
    m.counters = run.counters;
  }
}

namespace {

// The unit follows the size: 0.00025 s is below 1e-3 and gives "250.00 us".
std::string with_unit(double seconds) {
  char text[32];
  if (seconds < 1e-6)
    std::snprintf(text, sizeof text, "%.1f ns", seconds * 1e9);
  else if (seconds < 1e-3)
    std::snprintf(text, sizeof text, "%.2f us", seconds * 1e6);
  else if (seconds < 1)
    std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
  else
    std::snprintf(text, sizeof text, "%.2f s", seconds);
  return text;
}

// A missing counter reads as 0, which the callers take as nothing to print.
double counter(const measured& m, const char* name) {
  const auto found = m.counters.find(name);
  return found == m.counters.end() ? 0 : static_cast<double>(found->second);
}

void print_table(const std::map<std::string, measured>& runs, std::span<const ratio_line> lines) {
  std::printf("\n%-36s %11s %11s %14s %10s %7s %8s\n", "figure", "min", "median", "against",
              "ratio", "limit", "of limit");
  for (const ratio_line& line : lines) {
    // The name must match in full, including whatever the library appends to it.
    const auto subject = runs.find(line.subject);
    if (subject == runs.end()) continue;  // filtered out of this run
    // Only the subject is divided by its units. With 8 ms for 4 units, t is 2 ms; against a
    // baseline of 0.5 ms the ratio is 4, and a limit of 5 gives 0.8 of limit, "ok".
    const double t = subject->second.seconds / line.units;
    double against = 0, ratio = 0;
    std::string against_text;
    switch (line.kind) {
      case limit_kind::times_baseline: {
        const auto base = runs.find(line.baseline);
        if (base == runs.end()) continue;
        against = base->second.seconds;
        against_text = with_unit(against);
        break;
      }
      case limit_kind::seconds:
        // Dividing by one second leaves the ratio equal to the time, so it compares directly with
        // a limit in seconds.
        against = 1;
        against_text = "";
        break;
      case limit_kind::virtual_time:
        against = counter(subject->second, "virtual_s");
        against_text = with_unit(against) + " v";
        break;
    }
    // Also drops a row whose "virtual_s" counter is absent, before the division.
    if (against <= 0) continue;
    ratio = t / against;
    char ratio_text[32], limit_text[32];
    if (line.kind == limit_kind::seconds) {
      ratio_text[0] = 0;
      std::snprintf(limit_text, sizeof limit_text, "%s", with_unit(line.limit).c_str());
    } else {
      std::snprintf(ratio_text, sizeof ratio_text, "%.4gx", ratio);
      std::snprintf(limit_text, sizeof limit_text, "%.4gx", line.limit);
    }
    std::printf("%-36s %11s %11s %14s %10s %7s %8.3f %s\n", line.subject,
                with_unit(subject->second.min_seconds / line.units).c_str(), with_unit(t).c_str(),
                against_text.c_str(), ratio_text, limit_text, ratio / line.limit,
                ratio > line.limit ? "MISSED" : "ok");
  }
  // The whole runs' pace, as virtual seconds per wall second.
  for (const auto& [name, m] : runs)
    if (const double pace = counter(m, "virtual_s_per_wall_s"); pace > 0)
      std::printf("%-36s %11.1f virtual seconds per wall second\n", name.c_str(), pace);
}

}  // namespace

int run_with_ratios(int argc, char** argv, std::span<const ratio_line> lines) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  remembering_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  print_table(reporter.runs, lines);
  // A "MISSED" row shows only in the table; the exit code stays 0.
  return 0;
}

}  // namespace bench
