#pragma once
// The whole run as the executables make it: the machine started, a presenter chosen (a
// window, else the terminal, else none), the program's steps, the exit status.
#include "platform/runner.h"

namespace platform {

int run_program(const program& p, int argc, char** argv);

// Whether a descriptor counts as a redirection of standard input (a regular file, a
// pipe or a socket, not a terminal or another character device such as /dev/null) or of
// standard output (anything but a terminal).
bool counts_as_redirected_input(int fd);
bool counts_as_redirected_output(int fd);

}  // namespace platform
