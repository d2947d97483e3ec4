#pragma once
// The terminal fixture program as the child of a test, on a pseudo-terminal of the test's
// own: the tests of ending signals and of hostile terminal answers start it this way.
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace terminal_child {

// In a child just forked: the slave side becomes its controlling terminal and its three
// standard streams, and the fixture's still picture starts on it as a terminal of 24-bit
// colour without a display would show it.
[[noreturn]] inline void exec_still_fixture(const std::string& fixture, int master, int slave) {
  setsid();
  ioctl(slave, TIOCSCTTY, 0);
  dup2(slave, 0);
  dup2(slave, 1);
  dup2(slave, 2);
  if (slave > 2) close(slave);
  close(master);
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("KORVAN_TERMINAL_GRAPHICS");
  unsetenv("KORVAN_PRESENTER");
  setenv("TERM", "xterm-256color", 1);
  setenv("COLORTERM", "truecolor", 1);
  execl(fixture.c_str(), fixture.c_str(), "still", "30", static_cast<char*>(nullptr));
  _exit(127);
}

}  // namespace terminal_child
