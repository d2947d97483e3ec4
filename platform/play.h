#pragma once
// The whole run as the executables make it: --help and --version, the machine started, a
// presenter chosen, the program's steps, the exit status.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runner.h"

namespace platform {

// What --help tells of one program besides what all share.
struct program_guide {
  const char* summary = "";       // what the program is, in a sentence
  const char* data_files = "";    // the files it reads from the current folder
  const char* program_keys = "";  // the keys the program reads, one "  KEY  meaning" a line
};

// Runs the program with a presenter chosen as choose_presenter says. The programs take no
// arguments and ignore any but --help and --version, which print and return 0. The exit
// status is the program's (0), or 2 when the presenter asked for cannot be had.
int run_program(const program& p, int argc, char** argv, const program_guide& guide = {});

// Where the run is shown. KORVAN_PRESENTER forces one; unset or empty, the first that can
// be had of a window (a real display), the terminal (standard output a terminal that shows
// colour), or none. The presenters are the rows of one table in play.cpp.
constexpr const char* presenter_variable = "KORVAN_PRESENTER";
// The name of the presenter a value of KORVAN_PRESENTER asks for: empty when it is unset
// or empty (the first that can be had), nullopt when it names none of them.
std::optional<std::string_view> presenter_asked(const char* value);
// The names KORVAN_PRESENTER takes, in the order an unset one tries them.
std::vector<std::string_view> presenter_names();

// The text of --help.
std::string help_text(const program& p, const program_guide& guide);

// Whether a descriptor counts as a redirection of standard input (a regular file, a
// pipe or a socket, not a terminal or another character device such as /dev/null) or of
// standard output (anything but a terminal).
bool counts_as_redirected_input(int fd);
bool counts_as_redirected_output(int fd);

}  // namespace platform
