#pragma once
// One recorded run of a program: the machine started, the capture presenter installed,
// keys typed at their virtual times, the run stopped at a virtual time if asked, and
// every output completed. korvan-record and the recording benchmarks run it.
#include <optional>
#include <string>
#include <vector>

#include "machine/clock.h"
#include "platform/runner.h"
#include "services/errors.h"
#include "tools/capture_presenter.h"

namespace tools {

struct timed_key {
  machine::dots time;
  std::string key;
};

struct recording_request {
  const platform::program* program = nullptr;
  capture_settings capture;
  std::vector<timed_key> keys;  // in order of time
  std::optional<machine::dots> until;
  // Where the program's standard output goes (nullptr: the process's standard output).
  services::output_sink program_output = nullptr;
  bool progress = false;  // a progress line on standard error
};

struct recording_result {
  int status = 0;        // the program's exit status
  bool stopped = false;  // by `until`
  machine::dots end = 0;
  long frames = 0;                   // frame files' frames
  long text_frames = 0;              // of them on a text screen
  double wall_seconds = 0;           // the run and its outputs took on the host
  std::vector<std::string> outputs;  // a summary line per file or folder
};

// korvan5 or korvan4 by name; nullptr for any other name.
const platform::program* program_named(const std::string& name);

// Runs the request in the current folder. Throws platform::output_failure when an output
// cannot be written.
recording_result record_run(const recording_request& request);

}  // namespace tools
