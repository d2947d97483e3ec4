// The terminal session: the modes a held terminal gets, and a session on a pseudo-terminal
// of the test's own, taken raw on the alternate screen and given back as it was found.
#include "platform/terminal/terminal_session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <optional>
#include <string>

namespace {

TEST(TerminalSession, RawModesReadEachByteAtOnceAndKeepSignalsOnlyWhereNoKeysAreRead) {
  termios cooked{};
  cooked.c_iflag = ICRNL | IXON | BRKINT | IUTF8;
  cooked.c_oflag = OPOST | ONLCR;
  cooked.c_lflag = ECHO | ICANON | ISIG | IEXTEN | ECHOE;
  cooked.c_cflag = CS7 | PARENB | CREAD;
  cooked.c_cc[VMIN] = 1;
  cooked.c_cc[VTIME] = 5;
  for (const bool keys_read_here : {true, false}) {
    SCOPED_TRACE(keys_read_here ? "keys read here" : "no keys read here");
    const termios raw = platform::raw_modes(cooked, keys_read_here);
    EXPECT_EQ(raw.c_iflag, static_cast<tcflag_t>(IUTF8));  // only what raw leaves alone
    EXPECT_EQ(raw.c_oflag, static_cast<tcflag_t>(ONLCR));
    EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | IEXTEN), 0u);
    EXPECT_EQ(raw.c_lflag & ECHOE, static_cast<tcflag_t>(ECHOE));
    // Ctrl+C and Ctrl+Z are bytes where keys are read, signals elsewhere.
    EXPECT_EQ((raw.c_lflag & ISIG) != 0, !keys_read_here);
    EXPECT_EQ(raw.c_cflag, static_cast<tcflag_t>(CS8 | CREAD));
    EXPECT_EQ(raw.c_cc[VMIN], 0);
    EXPECT_EQ(raw.c_cc[VTIME], 0);
  }
}

std::string modes_of(const termios& t) {
  return std::to_string(t.c_iflag) + "/" + std::to_string(t.c_oflag) + "/" +
         std::to_string(t.c_lflag) + "/" + std::to_string(t.c_cflag);
}

TEST(TerminalSession, APseudoTerminalIsTakenAndGivenBackAsFound) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios before{};
  ASSERT_EQ(tcgetattr(slave, &before), 0);
  std::optional<platform::found_terminal> found = platform::find_terminal(slave);
  ASSERT_TRUE(found);
  platform::add_key_terminal(*found, slave);
  EXPECT_EQ(found->key_fd, -1) << "the output's own terminal is no second one";
  {
    const platform::terminal_session session(*found, slave, false);
    EXPECT_TRUE(platform::terminal_held());
    EXPECT_TRUE(platform::keys_on_output_terminal());
    termios held{};
    tcgetattr(slave, &held);
    EXPECT_EQ(held.c_lflag & (ECHO | ICANON | ISIG), 0u);
    // A change of size is seen once.
    platform::take_size_change();
    raise(SIGWINCH);
    EXPECT_TRUE(platform::take_size_change());
    EXPECT_FALSE(platform::take_size_change());
    platform::set_mode_sequences("\x1b[?8452h", "\x1b[?8452l");
  }
  EXPECT_FALSE(platform::terminal_held());
  termios after{};
  tcgetattr(slave, &after);
  EXPECT_EQ(modes_of(after), modes_of(before));

  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  std::string output;
  char bytes[4096];
  for (ssize_t got; (got = read(master, bytes, sizeof bytes)) > 0;)
    output.append(bytes, static_cast<std::size_t>(got));
  close(master);
  close(slave);
  // Each mode switched on is switched back after it, the graphics' own sequence too.
  const struct {
    const char* on;
    const char* off;
  } switches[] = {{"\x1b[?1049h", "\x1b[?1049l"},
                  {"\x1b[?25l", "\x1b[?25h"},
                  {"\x1b[?7l", "\x1b[?7h"},
                  {"\x1b[>1u", "\x1b[<u"}};
  for (const auto& s : switches) {
    const std::size_t on = output.find(s.on), off = output.rfind(s.off);
    EXPECT_NE(on, std::string::npos) << s.on + 1;
    EXPECT_TRUE(off != std::string::npos && off > on) << s.off + 1;
  }
  EXPECT_NE(output.find("\x1b[?8452l"), std::string::npos);
}

// A stop that comes after the terminal was given back (as the presenter gives it back at
// its end) leaves it given back after `fg`, not raw until the process exits.
TEST(TerminalSession, AStopAfterTheGiveBackLeavesTheTerminalGivenBack) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios before{};
  ASSERT_EQ(tcgetattr(slave, &before), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::optional<platform::found_terminal> found = platform::find_terminal(slave);
    if (!found) _exit(3);
    const platform::terminal_session session(*found, slave, false);
    platform::give_back_terminal();
    raise(SIGTSTP);  // stops here where the process group may stop; goes on after SIGCONT
    termios after{};
    tcgetattr(slave, &after);
    _exit(platform::terminal_held() ? 1 : modes_of(after) == modes_of(before) ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
  if (WIFSTOPPED(status)) {
    kill(child, SIGCONT);
    ASSERT_EQ(waitpid(child, &status, 0), child);
  }
  close(master);
  close(slave);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: held again after the stop; 2: its modes not as found";
}

}  // namespace
