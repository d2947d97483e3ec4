#pragma once
// The main of every benchmark executable: runs the registered benchmarks with the usual
// console output, then prints each measured figure as a ratio to its limit.
#include <benchmark/benchmark.h>

#include <map>
#include <span>
#include <string>
#include <vector>

namespace bench {

// Per benchmark: seconds per iteration, of CPU and of the wall (the median when
// repetitions were asked for), and its counters.
struct measured {
  double seconds = 0, wall_seconds = 0;
  // The least of the repetitions (the one run without them).
  double min_seconds = 0, min_wall_seconds = 0;
  bool from_median = false;
  benchmark::UserCounters counters;
};

// The console output as usual (only the aggregates when there are repetitions), with
// every run remembered for a table at the end.
class remembering_reporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, measured> runs;
  void ReportRuns(const std::vector<Run>& reports) override;
};

// What a figure is held against.
enum class limit_kind {
  times_baseline,  // the subject's time over the baseline's, at most limit
  seconds,         // the subject's time per iteration, at most limit seconds
  // The subject's time over the virtual time its work takes on the machine (its counter
  // "virtual_s"), at most limit: below 1 the host keeps up with the virtual clock.
  virtual_time,
};

// One line of the closing table; times are CPU time per iteration.
struct ratio_line {
  const char* subject;
  limit_kind kind;
  double limit;
  const char* baseline = nullptr;  // for times_baseline
  // Units of work in one iteration of the subject (records of a whole phase, say): its
  // time is divided by this before the comparison.
  int units = 1;
};

int run_with_ratios(int argc, char** argv, std::span<const ratio_line> lines);

}  // namespace bench
