/*
 * Brings the machine to a known state, runs a program's steps on it and turns the way they end
 * into an exit status. start_run resets the machine and then applies the host's surroundings.
 * run_presented puts a presenter around run_steps, which catches the program_end exception and
 * returns the status it carries. The presenter reaches run_steps through the installed-presenter
 * state, not as an argument.
 */
#include "platform/runner.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "display/display.h"
#include "machine/clock.h"
#include "machine/keyboard_queue.h"
#include "platform/font.h"
#include "platform/last_screen.h"
#include "platform/presenter.h"
#include "platform/terminal_key_wait.h"
#include "services/data_file.h"
#include "services/keys.h"

namespace platform {

void start_machine(const services::program_identity& identity) {
  machine::reset_clock();
  machine::clear_keys();
  services::start_program(identity);
  services::start_files();
  services::close_file({});
  services::reset_random();
  services::set_standard_output_sink(nullptr);
  services::set_redirection(false, false);
  services::set_screen_watched(false);
  services::set_direct_key_wait(wait_for_terminal_key);
  display::start_up();
  register_font_with_display();
  forget_last_screen();
}

// The reset has to come first: start_machine itself clears the redirection, the output sink and
// the watched flag, so surroundings set before it would be lost.
void start_run(const services::program_identity& identity, const run_surroundings& surroundings) {
  start_machine(identity);
  services::set_redirection(surroundings.input_redirected, surroundings.output_redirected);
  services::set_standard_output_sink(surroundings.output);
  services::set_screen_watched(surroundings.screen_watched);
}

int run_presented(const program& p, presenter* shown) {
  // The destructor takes the presenter off on a plain return and also when an exception passes
  // through run_steps.
  struct installed {
    explicit installed(presenter* shown) { install_presenter(shown); }
    ~installed() { install_presenter(nullptr); }
    installed(const installed&) = delete;
    installed& operator=(const installed&) = delete;
  };
  const installed presenting(shown);
  return run_steps(p);
}

// What a run takes from the heap at most, with the terminal presenter: about 640 KB
// measured. A run that cannot have this much ends at once, before it has taken anything.
constexpr std::size_t working_memory = 1 << 20;

bool working_memory_available() {
  void* reserve = std::malloc(working_memory);
  std::free(reserve);
  return reserve != nullptr;
}

int report_fatal_start_up_error(std::string_view message) {
  auto put = [](std::string_view text) {
    while (!text.empty()) {
      // write may take only part of the text, so the rest is offered again; an error or a count of
      // 0 gives up.
      const ssize_t done = ::write(STDOUT_FILENO, text.data(), text.size());
      if (done <= 0) return;
      text.remove_prefix(static_cast<std::size_t>(done));
    }
  };
  put("\r\n");
  put(message);
  put("\r\n");
  return 0;
}

int run_steps(const program& p) {
  try {
    p.run();
    services::end_program();
  } catch (const services::program_end& end) {
    // Text still buffered in stdout goes out before the presenter finishes.
    std::fflush(stdout);
    if (presenter* shown = installed_presenter()) shown->finish(display::view());
    return end.status;
  }
}

}  // namespace platform
