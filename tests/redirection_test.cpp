// What counts as a redirection of standard input and of standard output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <cstdio>

#include "fixtures.h"
#include "platform/play.h"

namespace {

// Opens one descriptor of each kind and asks both questions of it. The two answers part only at
// /dev/null, which counts as redirected output but not as redirected input.
TEST(Redirection, InputIsRedirectedByFilesAndPipesOutputByAnythingButATerminal) {
  fixtures::scratch_folder folder;
  fixtures::write_file("file", "x");
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  int terminal = -1, pty_slave = -1;
  // The slave end is what a program sees as its terminal, so that end goes into the table. The
  // master must stay open while the cases run, since closing it hangs up the slave.
  ASSERT_EQ(openpty(&terminal, &pty_slave, nullptr, nullptr, nullptr), 0);
  const int null_device = open("/dev/null", O_RDWR);
  const int file = open("file", O_RDWR);
  const struct {
    const char* what;
    int fd;
    bool input, output;
  } cases[] = {
      {"a regular file", file, true, true},
      {"a pipe", pipe_ends[0], true, true},
      {"/dev/null", null_device, false, true},
      {"a terminal", pty_slave, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::counts_as_redirected_input(c.fd), c.input) << c.what;
    EXPECT_EQ(platform::counts_as_redirected_output(c.fd), c.output) << c.what;
  }
  for (int fd : {pipe_ends[0], pipe_ends[1], terminal, pty_slave, null_device, file}) close(fd);
}

}  // namespace
