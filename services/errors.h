#pragma once
// Numbered errors, the error trap, the untrapped error report and the end of a program.
// A failing service raises a numbered error and does not return. Errors and the end of
// a program travel up to main as exceptions; nothing calls exit() on the way.
#include <cstdint>
#include <string>
#include <string_view>

namespace services {

// Thrown by raise_error when the program has set an error trap: the program catches it
// at its continuation point.
struct trapped_error {
  int number;
};

// Thrown once a program has ended (end_program, or the error report followed by the
// steps of end_program): main catches it and exits with the status.
struct program_end {
  int status = 0;
};

// The numbered errors that the services raise, and the message the report prints for
// each. Every other number prints "Unprintable error".
enum class error_number : int {
  none = 0,
  illegal_function_call = 5,
  overflow = 6,
  division_by_zero = 11,
  type_mismatch = 13,
  bad_file_name_or_number = 52,
  file_not_found = 53,
  bad_file_mode = 54,
  file_already_open = 55,
  input_past_end_of_file = 62,
  bad_file_name = 64,
  permission_denied = 70,
  path_file_access_error = 75,
  path_not_found = 76,
};

struct error_text {
  error_number number;
  std::string_view message;
};
inline constexpr error_text error_texts[] = {
    {error_number::illegal_function_call, "Illegal function call"},
    {error_number::overflow, "Overflow"},
    {error_number::division_by_zero, "Division by zero"},
    {error_number::type_mismatch, "Type mismatch"},
    {error_number::bad_file_name_or_number, "Bad file name or number"},
    {error_number::file_not_found, "File not found"},
    {error_number::bad_file_mode, "Bad file mode"},
    {error_number::file_already_open, "File already open"},
    {error_number::input_past_end_of_file, "Input past end of file"},
    {error_number::bad_file_name, "Bad file name"},
    {error_number::permission_denied, "Permission denied"},
    {error_number::path_file_access_error, "Path/File access error"},
    {error_number::path_not_found, "Path not found"},
};

// The message of an error number, or "Unprintable error" for a number without one.
std::string_view error_message(int number);

// The program being run: its eight-character module name ("KORVAN5 ") and, when it has
// numbered labels, the location of its one label and the label's line number.
struct program_identity {
  std::string module_name;
  // The segment of the program's code, the first half of every reported location.
  std::uint16_t code_segment = 0x1000;
  bool has_label = false;
  std::uint16_t label_location = 0;
  int label_line = 0;
};

// Start-up: clears the error state and the trap, and records the program's identity.
void start_program(const program_identity& identity);

// The location of the statement now running, as the report prints it (segment:offset).
// Programs mark their statements with offsets of their own.
void at_statement(std::uint16_t offset);
std::uint16_t statement_location();

[[noreturn]] void raise_error(error_number number);

// For those who watch the run: the number of the error whose report ends the program (0
// while none does), and whether the report has put out its key prompt (it then waits for
// the key, or has had it).
int reported_error();
bool report_prompted();

void set_error_trap();
bool error_trap_set();

// Ends the program normally: closes every file, puts back the start-up screen, restores
// the platform, and throws program_end{0}.
[[noreturn]] void end_program();

// The text of the untrapped error report as it goes to standard output (without the key
// prompt): CR LF, message, location, CR LF.
std::string error_report_text(int number);

// Hooks the service modules register at start-up. end_program runs the close hooks
// first, then the termination hooks, in the order registered. Registering the same
// function twice keeps one entry.
using end_hook = void (*)();
void register_close_hook(end_hook hook);
void register_termination_hook(end_hook hook);
// Resets of per-statement state, run whenever an error is raised.
void register_error_reset(end_hook hook);

// Where the error report's text goes besides standard output: the screen, at the
// cursor, in the current mode. The display services register it.
using text_sink = void (*)(std::string_view text);
void set_screen_text_sink(text_sink sink);

// Where the program's standard output goes: by default the process's standard output.
// A presenter that holds the terminal takes it over and prints the text on leaving.
using output_sink = void (*)(std::string_view text);
void set_standard_output_sink(output_sink sink);
// The sink now set, so that a presenter kept over several runs can set it again after the
// machine's start-up clears it.
output_sink standard_output_sink();
void write_standard_output(std::string_view text);

// The wait for one key at the end of the error report when no presenter feeds the
// keyboard queue: the platform's, which takes the key from the terminal without echo.
// Unset, one byte of standard input is read as it comes.
using key_wait = void (*)();
void set_direct_key_wait(key_wait wait);

// Whether standard input / standard output are redirected away from the keyboard and
// the screen. The platform decides; tests set them.
void set_redirection(bool input_redirected, bool output_redirected);
bool input_redirected();
bool output_redirected();

// Whether someone watches the screen although standard output is redirected (a window
// shows the run). The report is drawn on the screen when standard output is not
// redirected or the screen is watched; otherwise it goes to standard output alone.
void set_screen_watched(bool watched);

}  // namespace services
