#pragma once
// Runs one of the programs on the virtual machine: start-up of the services, the choice
// of presenter (a window, else the terminal, else none), the program's steps, and the
// end that main returns as the exit status.
#include "services/errors.h"

namespace platform {

struct program {
  const char* name;   // "korvan5"
  const char* title;  // the window's title
  services::program_identity identity;
  void (*run)();      // the program's steps; ends by end_program or its last step
};

// Start-up of the services for a run: display, files, keys, random state, clock, error
// state. Used by the runner, the capture tool and tests.
void start_services(const program& p);

// Runs the program's steps on the presenter already installed and returns the exit
// status; the end of the sequence is end_program.
int run_steps(const program& p);

// The whole run as the executables do it.
int run_program(const program& p, int argc, char** argv);

}  // namespace platform
