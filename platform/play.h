#pragma once
// The whole run as the executables make it: the machine started, a presenter chosen (a
// window, else the terminal, else none), the program's steps, the exit status.
#include "platform/runner.h"

namespace platform {

int run_program(const program& p, int argc, char** argv);

}  // namespace platform
