/*
 * Runs one program on the virtual clock under a capture presenter, then completes the outputs and
 * gathers the run's figures. The operation hook types the keys now due, shows the display to the
 * presenter and, once the stop time is reached, leaves the program by throwing run_stopped, which
 * record_run catches. Hook and pump callback share the one global `run`, so two recordings must
 * not overlap in a process. It is filled before the hook is installed and cleared as record_run is
 * left.
 */
#include "tools/recording.h"

#include <chrono>
#include <cstdio>

#include "display/display.h"
#include "korvan4/korvan4.h"
#include "korvan5/korvan5.h"
#include "machine/keyboard_queue.h"
#include "platform/presenter.h"
#include "platform/timeline.h"

namespace tools {
namespace {

// The run stopped at its stop time; no error of the program.
struct run_stopped {};

struct run_state {
  capture_presenter* capture = nullptr;
  const std::vector<timed_key>* keys = nullptr;
  std::size_t next_key = 0;
  std::optional<machine::dots> until;
  bool progress = false;
  long operations = 0;
  std::chrono::steady_clock::time_point last_progress;
};
run_state run;

// Called from both the hook and the presenter's pump; the shared next_key keeps a key from being
// typed twice. With keys at 100, 100 and 250 and now at 120, both first keys go in and the third
// waits. A key out of time order would hold back those behind it.
void deliver_due_keys(machine::dots now) {
  while (run.next_key < run.keys->size() && (*run.keys)[run.next_key].time <= now)
    machine::push_key((*run.keys)[run.next_key++].key);
}

void show_progress(machine::dots now) {
  const auto wall = std::chrono::steady_clock::now();
  if (wall - run.last_progress < std::chrono::milliseconds(200)) return;
  run.last_progress = wall;
  std::fprintf(stderr, "\r%9.3f virtual s, %ld frames", machine::to_seconds(now),
               run.capture->frames_captured());
  std::fflush(stderr);
}

void after_operation(machine::dots now) {
  deliver_due_keys(now);
  run.capture->after_operation(display::view(), now);
  // Last of the steps that matter to the recording, so keys and picture of the stopping moment are
  // still handled.
  if (run.until && now >= *run.until) throw run_stopped{};
  // The wall clock is read once in 1024 operations, and operations are counted only when progress
  // is wanted.
  if (run.progress && (++run.operations & 1023) == 0) show_progress(now);
}

// Everything the run installed comes off again, however it ends.
struct installed_run {
  ~installed_run() {
    machine::set_operation_hook(nullptr);
    platform::install_presenter(nullptr);
    watch_program_end(nullptr);
    if (run.progress) std::fputs("\r\033[K", stderr);
    run = run_state{};
  }
};

}  // namespace

const platform::program* program_named(const std::string& name) {
  static const platform::program five{"korvan5", "korvan5", korvan5::identity(), korvan5::run};
  static const platform::program four{"korvan4", "korvan4", korvan4::identity(), korvan4::run};
  if (name == "korvan5") return &five;
  if (name == "korvan4") return &four;
  return nullptr;
}

recording_result record_run(const recording_request& request) {
  const auto began = std::chrono::steady_clock::now();
  capture_presenter capture(request.capture);
  // Keys come from the request alone; an error report must never wait for one.
  platform::start_run(request.program->identity,
                      {.output_redirected = true, .output = request.program_output});

  // Declared after `capture`, so it is destroyed first: the hook and presenter are gone before the
  // object they point to.
  installed_run installed;
  run = run_state{&capture, &request.keys, 0, request.until, request.progress, 0, {}};
  capture.on_pump = [] { deliver_due_keys(machine::virtual_now()); };
  machine::set_operation_hook(after_operation);
  watch_program_end(&capture);
  // The start-up screen is the frame at 0.
  if (platform::moment_of(request.capture.start_time) == 0) capture.capture(display::view(), 0);

  recording_result result;
  try {
    result.status = platform::run_presented(*request.program, &capture);
  } catch (const run_stopped&) {
    result.stopped = true;
  }
  machine::set_operation_hook(nullptr);
  std::fflush(stdout);
  // An operation can carry the clock past the stop time: with `until` 1000 and the clock at 1012,
  // the end is 1000.
  result.end = result.stopped ? *request.until : machine::virtual_now();
  capture.close(result.end, !result.stopped);
  result.frames = capture.frames_captured();
  result.text_frames = capture.text_frames_captured();
  result.wall_seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  const double seconds = machine::to_seconds(result.end);
  // Wall time includes closing the outputs: 30 virtual seconds in 1.5 wall seconds give a speed of
  // 20.
  result.outputs = capture.summary({result.wall_seconds > 0 ? seconds / result.wall_seconds : 0});
  return result;
}

}  // namespace tools
