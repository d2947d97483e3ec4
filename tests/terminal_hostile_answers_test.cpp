// A terminal that answers the presenter's questions with absurd sizes (a cell or a text
// area of a million pixels, a pane the system says is 65535 pixels square, three
// thousand columns) and with device attributes longer than 32 bytes: the fixture program
// shows its still picture on a pseudo-terminal of the test's own, under a limit on its
// address space, and Ctrl+Q still ends it at once with status 0.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "tests/terminal_child.h"

namespace {

using clock_type = std::chrono::steady_clock;

const std::string fixture = std::string(KORVAN_BUILD_DIR) + "/tests/terminal_fixture_program";

#if defined(__SANITIZE_ADDRESS__)
constexpr bool address_space_limited = false;  // the sanitizer maps terabytes of shadow
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool address_space_limited = false;
#else
constexpr bool address_space_limited = true;
#endif
#else
constexpr bool address_space_limited = true;
#endif
// Far more than a run needs, far less than the pictures an absurd size asked for.
constexpr rlim_t address_space = rlim_t{1} << 30;

// xterm's own answer as a VT420 with sixel: 37 bytes.
constexpr char long_attributes[] = "\x1b[?64;1;2;4;6;9;15;16;17;18;21;22;28c";

struct hostile_case {
  const char* what;
  unsigned short columns, rows, pixel_width, pixel_height;  // what the system says
  std::string answers;                                      // sent after the questions
};

struct run_result {
  bool ended = false;
  int status = -1;
  bool sixel_shown = false;
  std::chrono::milliseconds quit_took{-1};
  std::string output;
  std::size_t bytes = 0;
};

run_result run_with(const hostile_case& c) {
  run_result result;
  int master = -1, slave = -1;
  winsize size{};
  size.ws_col = c.columns;
  size.ws_row = c.rows;
  size.ws_xpixel = c.pixel_width;
  size.ws_ypixel = c.pixel_height;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) return result;
  const pid_t child = fork();
  if (child == 0) {
    if (address_space_limited) {
      const rlimit limit{address_space, address_space};
      setrlimit(RLIMIT_AS, &limit);
    }
    terminal_child::exec_still_fixture(fixture, master, slave);
  }
  close(slave);
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  const auto started = clock_type::now();
  bool answered = false;
  clock_type::time_point quit_sent{}, shown_at{};
  for (;;) {
    const auto now = clock_type::now();
    char bytes[65536];
    for (ssize_t got; (got = read(master, bytes, sizeof bytes)) > 0;) {
      // Only the start is kept: the questions, and whether a picture came.
      result.bytes += static_cast<std::size_t>(got);
      if (result.output.size() < 65536) result.output.append(bytes, static_cast<std::size_t>(got));
      if (std::string_view(bytes, static_cast<std::size_t>(got)).find("\x1bP") !=
          std::string_view::npos)
        result.sixel_shown = true;
    }
    if (!answered && result.output.find("\x1b[c") != std::string::npos) {
      answered = write(master, c.answers.data(), c.answers.size()) > 0;
    }
    // Ctrl+Q once the picture has come (or at the latest after a few seconds).
    if (result.sixel_shown && shown_at == clock_type::time_point{}) shown_at = now;
    const bool shown_a_while =
        shown_at != clock_type::time_point{} && now - shown_at > std::chrono::milliseconds(300);
    if (quit_sent == clock_type::time_point{} &&
        (shown_a_while || now - started > std::chrono::seconds(5))) {
      answered = true;
      if (write(master, "\x11", 1) == 1) quit_sent = now;
    }
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) {
      result.ended = true;
      result.status = status;
      if (quit_sent != clock_type::time_point{})
        result.quit_took = std::chrono::duration_cast<std::chrono::milliseconds>(now - quit_sent);
      break;
    }
    if (now - started > std::chrono::seconds(20)) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      break;
    }
    pollfd wait{master, POLLIN, 0};
    poll(&wait, 1, 5);
  }
  close(master);
  return result;
}

TEST(TerminalHostileAnswers, AbsurdSizesAreBoundedAndQuittingStaysAtOnce) {
  const std::string attributes = long_attributes;
  const hostile_case cases[] = {
      {"a cell of a million pixels", 80, 24, 0, 0, "\x1b[6;999999;999999t" + attributes},
      {"a text area of a million pixels", 80, 24, 0, 0, "\x1b[4;999999;999999t" + attributes},
      {"both", 80, 24, 0, 0, "\x1b[4;999999;999999t\x1b[6;999999;999999t" + attributes},
      {"a pane the system says is 65535 pixels square", 80, 24, 65535, 65535, attributes},
      {"three thousand columns of 65535 pixels", 3000, 1000, 65535, 65535, attributes},
      {"cells of 256x512 on 2000 columns", 2000, 1000, 0, 0, "\x1b[6;512;256t" + attributes},
  };
  for (const hostile_case& c : cases) {
    const run_result r = run_with(c);
    ASSERT_TRUE(r.ended) << c.what << ": the run did not end after Ctrl+Q";
    EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0)
        << c.what << ": status " << r.status;
    EXPECT_EQ(r.output.find("Out of memory"), std::string::npos) << c.what;
    // The long attributes were read: they name sixel, and a sixel picture came.
    EXPECT_TRUE(r.sixel_shown) << c.what << " (" << r.bytes << " bytes)";
    // Ctrl+Q answers at once; a second is the bound for a loaded machine.
    EXPECT_GE(r.quit_took.count(), 0) << c.what;
    EXPECT_LT(r.quit_took.count(), 1000) << c.what;
  }
}

}  // namespace
