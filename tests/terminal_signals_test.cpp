// Ending signals at every moment of the start on a terminal: the fixture program starts
// on a pseudo-terminal of the test's own, which answers its questions as a terminal
// does, and gets SIGTERM, SIGHUP or SIGINT after a random delay. Whenever the signal
// comes, the terminal's modes afterwards are those before, and whatever the program
// switched on (alternate screen, hidden cursor, no automatic wrap) it switched back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <string>

#include "tests/terminal_child.h"

namespace {

using clock_type = std::chrono::steady_clock;

const std::string fixture = std::string(KORVAN_BUILD_DIR) + "/tests/terminal_fixture_program";

struct run_result {
  bool ended = false;
  std::chrono::microseconds taken_at{-1};  // when the terminal was seen taken
  termios before{}, after{};
  std::string output;
};

// Whether the output leaves a mode as it found it: after its last switch on ("h" or "l"
// as given), a switch back.
bool switched_back(const std::string& output, const std::string& on, const std::string& off) {
  const auto last_on = output.rfind(on);
  if (last_on == std::string::npos) return true;
  const auto last_off = output.rfind(off);
  return last_off != std::string::npos && last_off > last_on;
}

// One run: the signal after the delay.
run_result run_once(int signal_number, std::chrono::microseconds delay) {
  run_result result;
  int master = -1, slave = -1;
  winsize size{};
  size.ws_col = 80;
  size.ws_row = 24;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) return result;
  tcgetattr(slave, &result.before);
  const pid_t child = fork();
  if (child == 0) terminal_child::exec_still_fixture(fixture, master, slave);
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  const auto started = clock_type::now();
  bool signalled = false, answered = false;
  for (;;) {
    const auto now = clock_type::now();
    if (!signalled && now - started >= delay) {
      kill(child, signal_number);
      signalled = true;
    }
    char bytes[4096];
    for (ssize_t got; (got = read(master, bytes, sizeof bytes)) > 0;)
      result.output.append(bytes, static_cast<std::size_t>(got));
    if (result.taken_at.count() < 0 && result.output.find("\x1b[?1049h") != std::string::npos)
      result.taken_at = std::chrono::duration_cast<std::chrono::microseconds>(now - started);
    // Answered as a terminal without pixel graphics answers its device attributes.
    if (!answered && result.output.find("\x1b[c") != std::string::npos) {
      const char answer[] = "\x1b[?62;22c";
      if (write(master, answer, sizeof answer - 1) > 0) answered = true;
    }
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) {
      result.ended = true;
      break;
    }
    if (now - started > std::chrono::seconds(10)) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      break;
    }
    pollfd wait{master, POLLIN, 0};
    poll(&wait, 1, 1);
  }
  char rest[4096];
  for (ssize_t got; (got = read(master, rest, sizeof rest)) > 0;)
    result.output.append(rest, static_cast<std::size_t>(got));
  tcgetattr(slave, &result.after);
  close(master);
  close(slave);
  return result;
}

TEST(TerminalSignals, AnEndingSignalAtAnyMomentOfTheStartGivesTheTerminalBack) {
  const int signals[] = {SIGTERM, SIGHUP, SIGINT};
  std::mt19937 random(std::random_device{}());
  // Where the terminal is taken on this machine now: seen in a few runs whose signal
  // comes late. Half the runs then fall within a few milliseconds of that moment, the
  // others anywhere in the first 60 ms.
  std::int64_t taken = 0;
  for (int k = 0; k < 3; ++k) {
    const run_result r = run_once(SIGTERM, std::chrono::milliseconds(300));
    ASSERT_GE(r.taken_at.count(), 0) << "the terminal was never taken";
    taken += r.taken_at.count() / 3;
  }
  std::uniform_int_distribution<std::int64_t> anywhere(0, 60000);
  std::uniform_int_distribution<std::int64_t> near(std::max<std::int64_t>(0, taken - 4000),
                                                   taken + 1000);
  const auto deadline = clock_type::now() + std::chrono::seconds(60);
  int runs = 0, failures = 0;
  for (; runs < 240 && clock_type::now() < deadline; ++runs) {
    const int number = signals[runs % 3];
    const std::chrono::microseconds delay(runs % 2 ? anywhere(random) : near(random));
    const run_result r = run_once(number, delay);
    ASSERT_TRUE(r.ended) << "the program did not end after signal " << number;
    const auto modes = [](const termios& t) {
      return std::to_string(t.c_iflag) + "/" + std::to_string(t.c_oflag) + "/" +
             std::to_string(t.c_lflag) + "/" + std::to_string(t.c_cflag);
    };
    const bool restored = modes(r.before) == modes(r.after) &&
                          switched_back(r.output, "\x1b[?1049h", "\x1b[?1049l") &&
                          switched_back(r.output, "\x1b[?25l", "\x1b[?25h") &&
                          switched_back(r.output, "\x1b[?7l", "\x1b[?7h");
    if (!restored) {
      ++failures;
      ADD_FAILURE() << "signal " << number << " after " << delay.count() << " us: modes before "
                    << modes(r.before) << ", after " << modes(r.after);
    }
  }
  EXPECT_GE(runs, 100) << "too few runs in the time";
  EXPECT_EQ(failures, 0) << "of " << runs << " runs";
}

}  // namespace
