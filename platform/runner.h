#pragma once
// Runs one of the programs on the virtual machine: the start-up of the whole machine
// state, the program's steps, and the end that main returns as the exit status. The
// choice of presenter is platform/play.h's; the capture tool and tests use this alone.
#include <string_view>

#include "services/errors.h"

namespace platform {

struct presenter;

struct program {
  const char* name;   // "korvan5"
  const char* title;  // the window's title
  services::program_identity identity;
  void (*run)();  // the program's steps; ends by end_program or its last step
};

// Puts the whole machine into its start-up state, as before a program's first statement:
// the clock at 0, an empty keyboard queue, the error state
// and trap cleared for the program of this identity, no file open, the random state at
// its start, the display in 80x25 text with the font registered, standard output to the
// process, the error report's key wait on the terminal (platform/terminal_key_wait.h)
// and neither standard input nor standard output counted as redirected. The
// runner, the capture tool, every test and every fuzz target start this way. What
// watches the machine (the presenter, an operation hook) is installed around it and is
// left as it is.
void start_machine(const services::program_identity& identity);

// The recipe of every run, the executables', the page's, korvan-record's and the tests':
//   start_run(identity, surroundings);   the machine started, the host around it set
//   ... make the presenter, which may read or change the surroundings ...
//   status = run_presented(program, presenter);
// What watches the run besides the presenter (an operation hook) goes on between the two.

// How a run meets the host: whether standard input and output count as redirected, where
// the program's standard output goes (nullptr: the process's), and whether a screen shows
// what it prints.
struct run_surroundings {
  bool input_redirected = false;
  bool output_redirected = false;
  services::output_sink output = nullptr;
  bool screen_watched = false;
};

// start_machine, then the surroundings.
void start_run(const services::program_identity& identity, const run_surroundings& surroundings);

// The presenter installed (nullptr: none), the program's steps, the exit status; the
// presenter comes off again however the steps end.
int run_presented(const program& p, presenter* shown);

// Runs the program's steps on the presenter already installed (or the refresh hook a
// test set) and returns the exit status; the end of the sequence is end_program.
int run_steps(const program& p);

// The check made before anything else: the working memory a run needs, its presenter's
// included, can be had.
bool working_memory_available();

// The report of a fatal start-up error ("Out of memory"): the message between two line
// ends on standard output, with no location and no key prompt. It allocates nothing, so
// it can be made when memory has run out. Returns the exit status, 0.
int report_fatal_start_up_error(std::string_view message);

}  // namespace platform
