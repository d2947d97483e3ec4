#include "platform/play.h"

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <memory>
#include <new>
#include <string>

#include "platform/presenter.h"
#include "platform/terminal/terminal_presenter.h"
#include "platform/window/window_presenter.h"
#include "services/errors.h"

namespace platform {

// A launcher's /dev/null on standard input must not end the run at its first key poll;
// no one could read a key prompt on a standard output that is not a terminal.
bool counts_as_redirected_input(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return false;
  return S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
}

bool counts_as_redirected_output(int fd) { return !isatty(fd); }

namespace {
int run_shown(const program& p) {
  start_machine(p.identity);
  services::set_redirection(counts_as_redirected_input(STDIN_FILENO),
                            counts_as_redirected_output(STDOUT_FILENO));
  std::string no_window, no_terminal;
  std::unique_ptr<presenter> shown = make_window_presenter(p.title, no_window);
  services::set_screen_watched(shown != nullptr);
  if (!shown) shown = make_terminal_presenter(no_terminal);
  install_presenter(shown.get());
  const int status = run_steps(p);
  install_presenter(nullptr);
  return status;
}
}  // namespace

// Host: memory that runs out, at start-up or later, ends the run with the fatal start-up
// error "Out of memory" and status 0, never an abort.
int run_program(const program& p, int, char**) {
  // Host: a closed pipe on standard output must not kill the run: the write fails, the
  // run ends as the program defines.
  std::signal(SIGPIPE, SIG_IGN);
  // Likewise a file-size limit on redirected output: the write fails, the run goes on.
  std::signal(SIGXFSZ, SIG_IGN);
  if (!working_memory_available()) return report_fatal_start_up_error("Out of memory");
  try {
    return run_shown(p);
  } catch (const std::bad_alloc&) {
    install_presenter(nullptr);
    return report_fatal_start_up_error("Out of memory");
  }
}

}  // namespace platform
