#pragma once
// Text from outside (a file name, an environment variable's value) made safe to print in
// a message on a terminal: control bytes written as escapes, so that none retitles the
// terminal, moves its cursor or begins a line of its own.
#include <string>
#include <string_view>

namespace platform {

// TEXT with each control byte (below 0x20, 0x7F, and the C1 controls U+0080 to U+009F in
// UTF-8) written as \xNN, \n, \t or \e, and each backslash as \\; all else as it is.
std::string printable(std::string_view text);

}  // namespace platform
