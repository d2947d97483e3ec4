// Faults around the process: a standard output that is closed, a pipe nobody reads, a
// full device, and a capture that the disk cannot hold. The run still ends as the
// programs define it, and nothing half-written is left behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <limits>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "display/display.h"
#include "korvan4/korvan4.h"
#include "korvan5/korvan5.h"
#include "machine/clock.h"
#include "platform/play.h"
#include "platform/presenter.h"
#include "platform/runner.h"
#include "services/data_file.h"
#include "services/errors.h"
#include "tests/child_process.h"
#include "tests/fixtures.h"

namespace fs = std::filesystem;

namespace {

const std::string build_dir = KORVAN_BUILD_DIR;

std::string read_text(const fs::path& path) { return fixtures::read_file(path); }

// korvan5 in a folder that holds only its scroll text (an empty one would play the
// bundled data): the first picture is missing, so the run ends with the error report,
// which goes to standard output.
void copy_scroll_text_only(const fs::path& folder) {
  fs::copy_file(build_dir + "/data/korvan5.scr", folder / "korvan5.scr");
}

TEST(StandardOutputFaults, Korvan5EndsNormallyWhateverStandardOutputIs) {
  fixtures::scratch_folder folder;
  copy_scroll_text_only(folder.path);
  const std::string program = build_dir + "/korvan5";

  const child_process::result to_file =
      child_process::run({program}, folder.path, child_process::output::file);
  ASSERT_TRUE(to_file.exited) << "signal " << to_file.signal;
  EXPECT_EQ(to_file.status, 0);
  EXPECT_TRUE(read_text(folder.path / "stdout.txt")
                  .starts_with("\r\nFile not found in module KORVAN5  at address "));

  for (const child_process::output out :
       {child_process::output::closed, child_process::output::reader_gone,
        child_process::output::full_device}) {
    SCOPED_TRACE(static_cast<int>(out));
    const child_process::result r = child_process::run({program}, folder.path, out);
    EXPECT_TRUE(r.exited) << "ended by signal " << r.signal;
    EXPECT_EQ(r.status, 0);
    // The line that names the missing files, and without a display or a terminal the one
    // line that says nothing shows the run.
    const std::string lacks = "korvan5: " + fs::canonical(folder.path).string() +
                              " lacks ovntro1.pic, ovntro.pic, descene1.pic, loading.pic;";
    EXPECT_TRUE(r.error_output.starts_with(lacks)) << r.error_output;
    EXPECT_NE(r.error_output.find("\nkorvan5: nothing shows this run ("), std::string::npos)
        << r.error_output;
    EXPECT_EQ(std::count(r.error_output.begin(), r.error_output.end(), '\n'), 2) << r.error_output;
  }
}

// korvan5 without its pictures under ever larger limits on its memory, from the least at
// which its libraries load: first too little for the run, which ends with the fatal
// start-up report "Out of memory", then enough for the error report of the missing
// picture. Every run ends with status 0, none by a signal.
TEST(MemoryFaults, TooLittleMemoryEndsWithTheOutOfMemoryReport) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than any limit allows";
#endif
  fixtures::scratch_folder folder;
  copy_scroll_text_only(folder.path);
  const std::string program = build_dir + "/korvan5";
  auto run_within = [&](rlim_t kilobytes) {
    return child_process::run({program}, folder.path, child_process::output::file, std::nullopt,
                              kilobytes * 1024);
  };
  // 127: the program could not be executed or its libraries could not be loaded. Just
  // above that limit the dynamic loader itself may crash while it maps the last library
  // (no output, a signal), before any of our code runs; the search counts only a run that
  // ends by its own exit as started, and every run above that one must end so.
  auto started = [](const child_process::result& r) { return r.exited && r.status != 127; };
  rlim_t too_little = 4096, enough = 1024 * 1024;
  ASSERT_FALSE(started(run_within(too_little)));
  ASSERT_TRUE(started(run_within(enough)));
  while (enough - too_little > 4) {
    const rlim_t middle = (too_little + enough) / 2;
    (started(run_within(middle)) ? enough : too_little) = middle;
  }
  int out_of_memory = 0;
  bool reported = false;
  for (rlim_t kilobytes = enough; kilobytes < enough + 8192 && !reported; kilobytes += 8) {
    SCOPED_TRACE(std::to_string(kilobytes) + " KB");
    const child_process::result r = run_within(kilobytes);
    ASSERT_TRUE(r.exited) << "ended by signal " << r.signal << ": " << r.error_output;
    ASSERT_EQ(r.status, 0) << r.error_output;
    const std::string shown = read_text(folder.path / "stdout.txt");
    if (shown == "\r\nOut of memory\r\n") {
      ++out_of_memory;
      continue;
    }
    EXPECT_TRUE(shown.starts_with("\r\nFile not found in module KORVAN5  at address ")) << shown;
    reported = true;
  }
  EXPECT_GT(out_of_memory, 0);
  EXPECT_TRUE(reported);
}

// Memory that runs out once the run is under way ends it the same way.
TEST(MemoryFaults, MemoryRunningOutLaterEndsWithTheOutOfMemoryReport) {
  fixtures::scratch_folder folder;
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  const platform::program starved{"starved", "starved", {"STARVED "}, [] {
                                    display::set_screen_mode(13);
                                    throw std::bad_alloc();
                                  }};
  std::fflush(stdout);
  const int kept = dup(STDOUT_FILENO);
  const int file = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(file, STDOUT_FILENO);
  close(file);
  const int status = platform::run_program(starved, 0, nullptr);
  dup2(kept, STDOUT_FILENO);
  close(kept);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(read_text("stdout.txt"), "\r\nOut of memory\r\n");
}

// The capture tool under a file-size limit of 32 KB: the GIF and the video stream of a
// whole run outgrow it. The tool says why and leaves no file under the name, nor a
// temporary one beside it.
TEST(CaptureFaults, AFileTooLargeForTheDiskLeavesNoPartialFile) {
  fixtures::scratch_folder folder;
  fs::create_directory("data");
  for (const char* name : {"ovntro1.pic", "ovntro.pic", "descene1.pic", "loading.pic"}) {
    std::vector<std::uint8_t> pixels(64000);
    for (std::size_t k = 0; k < pixels.size(); ++k)
      pixels[k] = static_cast<std::uint8_t>(k * 7 / 5);
    fixtures::write_file(std::string("data/") + name, fixtures::picture_file(pixels));
  }
  fixtures::write_file("data/korvan5.scr", fixtures::numbers_file(std::vector<int>(24, 3)));

  for (const char* output : {"--gif", "--y4m"}) {
    SCOPED_TRACE(output);
    const child_process::result r = child_process::run(
        {build_dir + "/korvan-record", "korvan5", "--data", "data", output, "run.out"}, folder.path,
        child_process::output::file, 32 * 1024);
    ASSERT_TRUE(r.exited) << "ended by signal " << r.signal;
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.error_output.find("korvan-record: cannot write"), std::string::npos)
        << r.error_output;
    EXPECT_NE(r.error_output.find("File too large"), std::string::npos) << r.error_output;
    for (const auto& entry : fs::directory_iterator(folder.path))
      EXPECT_EQ(entry.path().filename().string().find("run.out"), std::string::npos)
          << entry.path();
  }
}

// The viewer ends the program from the presenter's pump at the first refresh at or
// after a chosen time, as the window does for its close button and for Ctrl+C.
struct closing_presenter : platform::presenter {
  machine::dots close_at = 0;
  bool closed = false;
  void present(const display::display_state&, machine::dots) override {}
  void pump() override {
    if (closed || machine::virtual_now() < close_at) return;
    closed = true;
    services::end_program();
  }
};

struct closed_run {
  int status;
  bool closed;
  machine::dots length;
};

closed_run run_closing_at(const platform::program& program, machine::dots close_at) {
  fixtures::start(program.identity);
  closing_presenter viewer;
  viewer.close_at = close_at;
  int status = -1;
  try {
    status = platform::run_presented(program, &viewer);
  } catch (...) {
    ADD_FAILURE() << "a run closed at " << close_at << " ended by another exception";
  }
  return {status, viewer.closed, machine::virtual_now()};
}

// Closed at the first refreshes and then at 40 points across the whole run, so that
// every phase is cut short somewhere: each time the run ends with status 0, the
// start-up screen back, nothing reported and file number 1 free again.
void expect_clean_close_in_every_phase(const platform::program& program,
                                       const std::string& data_file) {
  const closed_run whole = run_closing_at(program, std::numeric_limits<machine::dots>::max());
  ASSERT_EQ(whole.status, 0);
  ASSERT_FALSE(whole.closed);
  std::vector<machine::dots> times;
  for (int k = 0; k < 8; ++k) times.push_back(k * machine::dots_per_refresh);
  for (int k = 1; k < 40; ++k) times.push_back(whole.length * k / 40);
  for (const machine::dots at : times) {
    SCOPED_TRACE("closed at " + std::to_string(machine::to_seconds(at)) + " s");
    const closed_run r = run_closing_at(program, at);
    EXPECT_TRUE(r.closed);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(fixtures::captured_output, "");
    const display::display_state& s = display::view();
    EXPECT_TRUE(s.mode->mode == 0 && s.mode->text_columns == 80);
    EXPECT_NO_THROW({
      services::open_input("i", 1, data_file);
      services::close_file({1});
    });
  }
}

TEST(ViewerCloses, Korvan5EndsCleanlyInEveryPhase) {
  fixtures::scratch_folder folder;
  for (const char* name : {"ovntro1.pic", "ovntro.pic", "descene1.pic", "loading.pic"})
    fixtures::write_file(name, fixtures::full_picture(40));
  fixtures::write_file("korvan5.scr", fixtures::numbers_file(std::vector<int>(36, 7)));
  expect_clean_close_in_every_phase({"korvan5", "korvan5", korvan5::identity(), korvan5::run},
                                    "korvan5.scr");
}

TEST(ViewerCloses, Korvan4EndsCleanlyInEveryPhase) {
  fixtures::scratch_folder folder;
  std::vector<int> map;
  for (int k = 0; k < 255 * 3; ++k) map.push_back(k % 64 * 4);
  fixtures::write_file("ice.map", fixtures::numbers_file(map));
  fixtures::write_file("scape.pic", fixtures::full_picture(60));
  fixtures::write_file("later.pic", fixtures::full_picture(61));
  fixtures::write_file("korvan4.txt", fixtures::numbers_file(std::vector<int>(120, 9)));
  expect_clean_close_in_every_phase({"korvan4", "korvan4", korvan4::identity(), korvan4::run},
                                    "korvan4.txt");
}

// ---- Ctrl+C on the terminal while a read never ends ------------------------------------

using wall_clock = std::chrono::steady_clock;

struct terminal_run {
  pid_t pid = -1;
  int terminal = -1;  // the pty's controlling side: what the viewer types and sees
  std::string shown;
  std::optional<int> wait_status;
};

// Starts a built program in a folder on a pty of 80x25, as from a terminal emulator, so
// that the terminal presenter shows it and reads its keys.
// With keys_from, standard input is that descriptor instead of the terminal.
terminal_run start_on_terminal(const std::string& program, const fs::path& folder,
                               int keys_from = -1) {
  terminal_run run;
  winsize size{25, 80, 0, 0};
  run.pid = forkpty(&run.terminal, nullptr, nullptr, &size);
  if (run.pid == 0) {
    if (keys_from >= 0 && dup2(keys_from, STDIN_FILENO) < 0) _exit(126);
    if (chdir(folder.c_str()) != 0) _exit(126);
    setenv("TERM", "xterm-256color", 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return run;
}

// Reads what the program shows until `done` holds, it ends, or the time is up.
template <typename Done>
void watch(terminal_run& run, wall_clock::duration limit, Done done) {
  const auto until = wall_clock::now() + limit;
  while (!run.wait_status && !done() && wall_clock::now() < until) {
    pollfd shown{run.terminal, POLLIN, 0};
    if (poll(&shown, 1, 10) > 0) {
      char bytes[4096];
      const ssize_t got = read(run.terminal, bytes, sizeof bytes);
      if (got > 0) run.shown.append(bytes, static_cast<std::size_t>(got));
    }
    int status = 0;
    if (waitpid(run.pid, &status, WNOHANG) == run.pid) run.wait_status = status;
  }
}

// korvan4's first read is of "ice.map": here a device that gives zeros for ever (one
// field that never ends) or a pipe whose writer stays silent. Ctrl+C typed on the
// terminal ends the run within a second, with status 0, every time: also when standard
// input is redirected, so that the terminal keeps Ctrl+C a signal.
TEST(ViewerQuits, CtrlCEndsARunWhoseReadNeverEnds) {
  fixtures::scratch_folder folder;
  const std::string program = build_dir + "/korvan4";
  const struct {
    bool endless_field, input_redirected;
  } cases[] = {{true, false}, {false, false}, {true, true}};
  for (const auto [endless_field, input_redirected] : cases) {
    SCOPED_TRACE(std::string(endless_field ? "endless field" : "silent pipe") +
                 (input_redirected ? ", standard input a pipe" : ""));
    int keys[2] = {-1, -1};
    if (input_redirected) {
      ASSERT_EQ(pipe(keys), 0);
    }
    fs::remove("ice.map");
    int silent_writer = -1;
    if (endless_field) {
      fs::create_symlink("/dev/zero", "ice.map");
    } else {
      ASSERT_EQ(mkfifo("ice.map", 0600), 0);
      silent_writer = open("ice.map", O_RDWR | O_NONBLOCK);
      ASSERT_GE(silent_writer, 0);
    }
    terminal_run run = start_on_terminal(program, folder.path, keys[0]);
    ASSERT_GT(run.pid, 0);
    // The terminal taken (the alternate screen), then time to be well inside the read.
    watch(run, std::chrono::seconds(10),
          [&] { return run.shown.find("\x1b[?1049h") != std::string::npos; });
    watch(run, std::chrono::milliseconds(500), [] { return false; });
    EXPECT_FALSE(run.wait_status) << "the run ended before Ctrl+C";
    ASSERT_EQ(write(run.terminal, "\x03", 1), 1);
    watch(run, std::chrono::seconds(1), [] { return false; });
    if (!run.wait_status) {
      ADD_FAILURE() << "Ctrl+C did not end the run within a second";
      kill(run.pid, SIGKILL);
      int status = 0;
      waitpid(run.pid, &status, 0);
    } else {
      EXPECT_TRUE(WIFEXITED(*run.wait_status)) << "signal " << WTERMSIG(*run.wait_status);
      EXPECT_EQ(WEXITSTATUS(*run.wait_status), 0);
    }
    close(run.terminal);
    if (silent_writer >= 0) close(silent_writer);
    for (int end : keys)
      if (end >= 0) close(end);
  }
}

}  // namespace
