#include "platform/play.h"

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <memory>

#include "platform/presenter.h"
#include "platform/terminal/terminal_presenter.h"
#include "platform/window/window_presenter.h"
#include "services/errors.h"

namespace platform {
namespace {

// A regular file, a pipe or a socket on standard input is a redirection; a terminal or
// a character device such as /dev/null (what a desktop launcher hands a program) is not.
bool redirected(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return false;
  return S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
}

}  // namespace

int run_program(const program& p, int, char**) {
  // A closed pipe on standard output must not kill the run: the write fails, the run ends.
  std::signal(SIGPIPE, SIG_IGN);
  // Likewise a file-size limit on redirected output: the write fails, the run goes on.
  std::signal(SIGXFSZ, SIG_IGN);
  start_machine(p.identity);
  services::set_redirection(redirected(STDIN_FILENO), redirected(STDOUT_FILENO));
  std::unique_ptr<presenter> shown = make_window_presenter(p.title);
  if (!shown) shown = make_terminal_presenter();
  install_presenter(shown.get());
  const int status = run_steps(p);
  install_presenter(nullptr);
  return status;
}

}  // namespace platform
