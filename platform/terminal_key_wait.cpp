/*
 * Blocks until one byte arrives on standard input, with a terminal's line buffering and echo off
 * meanwhile.
 */
#include "platform/terminal_key_wait.h"

#include <termios.h>
#include <unistd.h>

namespace platform {

void wait_for_terminal_key() {
  termios saved{};
  const bool is_terminal = tcgetattr(STDIN_FILENO, &saved) == 0;
  if (is_terminal) {
    termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }
  char byte;
  // End of input or an error ends the wait too, so the result goes unused.
  [[maybe_unused]] const ssize_t got = read(STDIN_FILENO, &byte, 1);
  if (is_terminal) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

}  // namespace platform
