#include "services/errors.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "machine/clock.h"
#include "machine/costs.h"
#include "machine/keyboard_queue.h"

namespace services {
namespace {

struct error_state {
  int number = 0;
  std::uint16_t location = 0;
  bool handling = false;
  bool trap_set = false;
  bool ending = false;
  int reported = 0;       // the error whose report ends the program
  bool prompted = false;  // the report's key prompt is out
  program_identity identity{"        "};
};

error_state errors;
std::uint16_t current_statement = 0;
std::vector<end_hook> close_hooks, termination_hooks, error_resets;
text_sink screen_text = nullptr;
output_sink standard_output = nullptr;
bool stdin_redirected = false;
bool stdout_redirected = false;
bool screen_watched = false;
key_wait direct_key_wait = nullptr;

void add_once(std::vector<end_hook>& hooks, end_hook hook) {
  if (std::find(hooks.begin(), hooks.end(), hook) == hooks.end()) hooks.push_back(hook);
}

void run(const std::vector<end_hook>& hooks) {
  for (end_hook hook : hooks) hook();
}

std::string hex4(std::uint16_t value) {
  char text[5];
  std::snprintf(text, sizeof text, "%04X", value);
  return text;
}

// Program output goes to standard output and, as on the PC, to the screen at the cursor,
// unless standard output is redirected and nobody watches the screen: then all of it goes
// to standard output alone.
void print(std::string_view text) {
  write_standard_output(text);
  if (screen_text && (!stdout_redirected || screen_watched)) screen_text(text);
}

// Waits for one key without echo. With a presenter the key comes through the keyboard
// queue; with none, from the platform's wait on the terminal.
void wait_for_key() {
  if (machine::has_key_pump()) {
    for (;;) {
      machine::pump_keys();
      if (machine::take_key()) return;
      machine::advance(machine::cost::service_call);
    }
  }
  if (direct_key_wait) {
    direct_key_wait();
    return;
  }
  char byte;
  [[maybe_unused]] const ssize_t got = read(STDIN_FILENO, &byte, 1);
}

// Steps 2 to 4 of the end of a program; with an error being reported, the key prompt
// comes before the screen is put back.
[[noreturn]] void finish(bool after_report) {
  if (errors.ending) throw program_end{0};
  errors.ending = true;
  errors.handling = true;
  run(close_hooks);
  if (after_report && !stdin_redirected && !stdout_redirected) {
    errors.prompted = true;
    print("\r\nHit any key to return to system");
    machine::advance(machine::cost::report_countdown);
    machine::clear_keys();
    wait_for_key();
    print("\r\n");
  }
  run(termination_hooks);
  throw program_end{0};
}

}  // namespace

std::string_view error_message(int number) {
  for (const error_text& text : error_texts)
    if (static_cast<int>(text.number) == number) return text.message;
  return "Unprintable error";
}

void start_program(const program_identity& identity) {
  errors = error_state{};
  errors.identity = identity;
  errors.identity.module_name.resize(8, ' ');
  current_statement = 0;
}

void at_statement(std::uint16_t offset) { current_statement = offset; }
std::uint16_t statement_location() { return current_statement; }

std::string error_report_text(int number) {
  std::string text = "\r\n";
  text += error_message(number);
  text += " in ";
  const program_identity& id = errors.identity;
  if (id.has_label) {
    if (id.label_location <= errors.location)
      text += "line " + std::to_string(id.label_line) + " of ";
    else
      text += "No line number in ";
  }
  text += "module " + id.module_name.substr(0, 8) + " at address " + hex4(id.code_segment) + ":" +
          hex4(errors.location) + "\r\n";
  return text;
}

void raise_error(error_number raised) {
  const int number = static_cast<int>(raised);
  errors.number = number;
  errors.location = current_statement;
  run(error_resets);
  if (errors.trap_set && !errors.handling) {
    // The handler does nothing but continue at the continuation point.
    errors.number = 0;
    throw trapped_error{number};
  }
  errors.reported = number;
  print(error_report_text(number));
  finish(true);
}

int reported_error() { return errors.reported; }
bool report_prompted() { return errors.prompted; }

void set_error_trap() { errors.trap_set = true; }
bool error_trap_set() { return errors.trap_set; }

void end_program() {
  errors.number = 0;
  finish(false);
}

void register_close_hook(end_hook hook) { add_once(close_hooks, hook); }
void register_termination_hook(end_hook hook) { add_once(termination_hooks, hook); }
void register_error_reset(end_hook hook) { add_once(error_resets, hook); }

void set_screen_text_sink(text_sink sink) { screen_text = sink; }

void set_standard_output_sink(output_sink sink) { standard_output = sink; }
void set_direct_key_wait(key_wait wait) { direct_key_wait = wait; }
output_sink standard_output_sink() { return standard_output; }

void write_standard_output(std::string_view text) {
  if (standard_output) {
    standard_output(text);
    return;
  }
  // A closed or broken standard output loses the text; the run goes on as defined.
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void set_redirection(bool input, bool output) {
  stdin_redirected = input;
  stdout_redirected = output;
}
void set_screen_watched(bool watched) { screen_watched = watched; }
bool input_redirected() { return stdin_redirected; }
bool output_redirected() { return stdout_redirected; }

}  // namespace services
