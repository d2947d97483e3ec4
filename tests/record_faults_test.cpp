// Faults around a recording: the tool killed by each ending signal, its readers gone,
// too little memory, a disk too small, the current folder deleted under it, and the
// window's screenshot on a disk that fills up. Each ends with a clear status and no
// temporary or half-written file anywhere.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/window/screenshot.h"
#include "tests/child_process.h"
#include "tests/fixtures.h"

namespace fs = std::filesystem;

namespace {

const std::string tool = std::string(KORVAN_BUILD_DIR) + "/korvan-record";

std::string read_text(const fs::path& path) { return fixtures::read_file(path); }

// Every file under the folder whose name says it is a temporary.
std::vector<fs::path> temporaries_under(const fs::path& folder) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.path().filename().string().find(".tmp-") != std::string::npos)
      found.push_back(entry.path());
  return found;
}

// korvan5's data: four pictures of noise (large GIF frames) and a long scroller.
void write_korvan5_data(const fs::path& folder) {
  fs::create_directories(folder);
  std::mt19937 random(5);
  for (const char* name : {"ovntro1.pic", "ovntro.pic", "descene1.pic", "loading.pic"}) {
    std::vector<std::uint8_t> pixels(64000);
    for (std::uint8_t& p : pixels) p = static_cast<std::uint8_t>(random());
    fixtures::write_file((folder / name).string(), fixtures::picture_file(pixels));
  }
  fixtures::write_file((folder / "korvan5.scr").string(),
                       fixtures::numbers_file(std::vector<int>(12 * 400, 3)));
}

// Starts the tool in the current folder with standard output and error into files; with
// cpu_seconds, under that soft limit of processor time (SIGXCPU when it is reached).
pid_t start_tool(const std::vector<std::string>& arguments, rlim_t cpu_seconds = 0) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (cpu_seconds > 0) {
      const rlimit limit{cpu_seconds, RLIM_INFINITY};
      setrlimit(RLIMIT_CPU, &limit);
    }
    const int input = open("/dev/null", O_RDONLY);
    const int output = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int errors = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(input, STDIN_FILENO);
    dup2(output, STDOUT_FILENO);
    dup2(errors, STDERR_FILENO);
    std::vector<char*> argv{const_cast<char*>(tool.c_str())};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

// Killed at any moment by an ordinary ending signal, the tool removes every
// temporary file it holds (the GIF, the y4m stream, the video, PNGs being written) and
// ends with 128 + the signal's number.
TEST(RecordingFaults, AnEndingSignalRemovesEveryTemporary) {
  fixtures::scratch_folder folder;
  write_korvan5_data("data");
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGPWR,
                           SIGVTALRM, SIGPROF, SIGIO}) {
    SCOPED_TRACE("signal " + std::to_string(signal));
    fs::remove_all("out");
    fs::create_directory("out");
    // Paced to the wall clock, so that the run is surely going on when the signal comes.
    std::vector<std::string> arguments = {"korvan5", "--data",    "data",   "--realtime",
                                          "--gif",   "out/a.gif", "--y4m",  "out/a.y4m",
                                          "--png",   "out/png",   "--size", "320x240"};
    if (KORVAN_VIDEO_FILES) arguments.insert(arguments.end(), {"--video", "out/a.mp4"});
    const pid_t pid = start_tool(arguments);
    ASSERT_GT(pid, 0);
    // Wait until the temporaries are there and frames are being written.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline &&
           (temporaries_under("out").size() < 3 || !fs::exists("out/png/000020.png")))
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GE(temporaries_under("out").size(), 3u);
    kill(pid, signal);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
    EXPECT_EQ(temporaries_under("out"), std::vector<fs::path>{});
    EXPECT_FALSE(fs::exists("out/a.gif"));
    EXPECT_NE(read_text("stderr.txt").find("unfinished files removed"), std::string::npos);
  }
}

// An unpaced --png run with 256 threads, where workers make temporaries as fast as they
// can: SIGINT at any moment of the writing, or SIGXCPU when a limit of processor time is
// reached, leaves no temporary, in every one of several trials.
TEST(RecordingFaults, ASignalAmongManyWorkersLeavesNoTemporary) {
  fixtures::scratch_folder folder;
  write_korvan5_data("data");
  std::mt19937 random(26);
  std::uniform_int_distribution<int> extra_ms(0, 60);
  const std::vector<std::string> arguments = {"korvan5", "--data",    "data", "--png",
                                              "out/png", "--threads", "256"};
  for (int trial = 0; trial < 8; ++trial) {
    const bool by_limit = trial % 4 == 3;
    const int signal = by_limit ? SIGXCPU : SIGINT;
    SCOPED_TRACE("trial " + std::to_string(trial) + ", signal " + std::to_string(signal));
    fs::remove_all("out");
    fs::create_directory("out");
    const pid_t pid = start_tool(arguments, by_limit ? 1 : 0);
    ASSERT_GT(pid, 0);
    if (!by_limit) {
      // Once the frames are being written, after a moment of its own in each trial.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (std::chrono::steady_clock::now() < deadline && !fs::exists("out/png/000040.png"))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      std::this_thread::sleep_for(std::chrono::milliseconds(extra_ms(random)));
      kill(pid, signal);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    if (WEXITSTATUS(status) == 0) continue;  // ended before the signal came: nothing to see
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
    EXPECT_EQ(temporaries_under("out"), std::vector<fs::path>{});
  }
}

// A video writer whose file cannot be written (a full device, a pipe where the container
// must seek) fails with status 2 and frees what it made: under AddressSanitizer a leak
// would make the status 1.
TEST(RecordingFaults, AVideoThatCannotBeWrittenFreesTheEncoder) {
  if (!KORVAN_VIDEO_FILES) GTEST_SKIP() << "built without FFmpeg";
  fixtures::scratch_folder folder;
  write_korvan5_data("data");
  fs::create_symlink("/dev/full", "full.mp4");
  fs::create_symlink("/dev/full", "full.mkv");
  ASSERT_EQ(mkfifo("pipe.mp4", 0600), 0);
  // The pipe's reader takes whatever comes, until the tool closes it.
  std::thread reader([] {
    const int fd = open("pipe.mp4", O_RDONLY);
    char bytes[65536];
    while (fd >= 0 && read(fd, bytes, sizeof bytes) > 0) {
    }
    if (fd >= 0) close(fd);
  });
  for (const char* video : {"full.mp4", "full.mkv", "pipe.mp4"}) {
    const pid_t pid = start_tool({"korvan5", "--data", "data", "--until", "2", "--video", video});
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << video;
    EXPECT_EQ(WEXITSTATUS(status), 2) << video << ": " << read_text("stderr.txt");
    EXPECT_NE(read_text("stderr.txt").find("cannot write"), std::string::npos) << video;
  }
  // The pipe's reader ends when no writer is left; one more opening ends a reader still
  // waiting for its first writer.
  const int unblock = open("pipe.mp4", O_WRONLY | O_NONBLOCK);
  if (unblock >= 0) close(unblock);
  reader.join();
  EXPECT_EQ(temporaries_under("."), std::vector<fs::path>{});
}

// --y4m - with standard output a terminal is refused before the run, as compressors
// refuse: nothing of the stream reaches the terminal.
TEST(RecordingFaults, TheStreamIsNeverWrittenOntoATerminal) {
  fixtures::scratch_folder folder;
  write_korvan5_data("data");
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    close(master);
    const int errors = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    dup2(errors, STDERR_FILENO);
    execl(tool.c_str(), tool.c_str(), "korvan5", "--data", "data", "--until", "1", "--y4m", "-",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(slave);
  // What reaches the terminal is read as it comes, so a stream written there never
  // blocks the tool; ten seconds at most.
  fcntl(master, F_SETFL, O_NONBLOCK);
  std::string shown;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    char bytes[65536];
    for (ssize_t got; (got = read(master, bytes, sizeof bytes)) > 0;)
      if (shown.size() < 65536) shown.append(bytes, static_cast<std::size_t>(got));
    if (waitpid(pid, &status, WNOHANG) == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  close(master);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_NE(read_text("stderr.txt").find("onto the terminal"), std::string::npos)
      << read_text("stderr.txt");
  EXPECT_EQ(shown.find("YUV4MPEG2"), std::string::npos);
}

// A reader of the program's report that goes away is no failed recording: the GIF is
// written and the program's status stands. A reader of the y4m stream that goes away is
// an output that cannot be written: status 2, never death by SIGPIPE.
TEST(RecordingFaults, ABrokenPipeIsAFailedOutputOnlyForTheStream) {
  fixtures::scratch_folder folder;
  fs::create_directory("empty");
  const child_process::result report =
      child_process::run({tool, "korvan5", "--data", "empty", "--gif", "a.gif"},
                         folder.path.string(), child_process::output::reader_gone);
  ASSERT_TRUE(report.exited) << "killed by signal " << report.signal;
  EXPECT_EQ(report.status, 0) << report.error_output;
  EXPECT_TRUE(fs::exists("a.gif"));

  write_korvan5_data("data");
  const child_process::result stream = child_process::run(
      {tool, "korvan5", "--data", "data", "--until", "2", "--y4m", "-", "--gif", "b.gif"},
      folder.path.string(), child_process::output::reader_gone);
  ASSERT_TRUE(stream.exited) << "killed by signal " << stream.signal;
  EXPECT_EQ(stream.status, 2);
  EXPECT_NE(stream.error_output.find("cannot write standard output: Broken pipe"),
            std::string::npos)
      << stream.error_output;
  EXPECT_FALSE(fs::exists("b.gif"));
  EXPECT_EQ(temporaries_under("."), std::vector<fs::path>{});
}

// Sizes beyond the stated maximum are refused before anything starts; within it, too
// little memory is a message and status 2 with nothing left behind.
TEST(RecordingFaults, TooLittleMemoryIsAMessageAndNoTemporary) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#else
  fixtures::scratch_folder folder;
  write_korvan5_data("data");
  std::size_t megabytes = 0;
  const auto limited = [&](const std::string& arguments) {
    const std::string command = "ulimit -v " + std::to_string(megabytes * 1024) + "; exec " + tool +
                                " korvan5 --data data " + arguments +
                                " >out.txt 2>err.txt </dev/null";
    const int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  };
  // The smallest address space, in steps of 25 MB, in which an ordinary recording runs
  // (the libraries alone take most of it) ...
  for (megabytes = 50; megabytes <= 2000; megabytes += 25)
    if (limited("--until 0.5 --gif small.gif") == 0) break;
  ASSERT_LE(megabytes, 2000u) << read_text("err.txt");
  // ... and 50 MB more leave too little for the pictures of the largest size (each of the
  // GIF's two pictures in flight takes 50 MB).
  megabytes += 50;
  EXPECT_EQ(limited("--until 0.5 --gif big.gif --size 4096x4096"), 2);
  EXPECT_NE(read_text("err.txt").find("korvan-record: out of memory"), std::string::npos)
      << read_text("err.txt");
  // The encoder's own allocations fail inside FFmpeg, which says so in its words.
  if (KORVAN_VIDEO_FILES) {
    EXPECT_EQ(limited("--until 0.5 --video big.mp4 --size 4096x4096"), 2) << read_text("err.txt");
  }
  for (const char* name : {"big.gif", "big.mp4"}) EXPECT_FALSE(fs::exists(name));
  EXPECT_EQ(temporaries_under("."), std::vector<fs::path>{});
  EXPECT_EQ(limited("--until 0.5 --gif big.gif --size 4097x3000"), 2);
  EXPECT_NE(read_text("err.txt").find("bad width (2 to 4096)"), std::string::npos);
#endif
}

// A video file larger than the file-size limit: the tool says why, and neither the file
// nor its temporary stays.
TEST(RecordingFaults, AVideoTooLargeForTheDiskLeavesNoPartialFile) {
  if (!KORVAN_VIDEO_FILES) GTEST_SKIP() << "this build writes no video files";
  fixtures::scratch_folder folder;
  write_korvan5_data("data");
  const child_process::result r =
      child_process::run({tool, "korvan5", "--data", "data", "--until", "3", "--video", "run.mkv"},
                         folder.path.string(), child_process::output::file, 64 * 1024);
  ASSERT_TRUE(r.exited) << "ended by signal " << r.signal;
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.error_output.find("File too large"), std::string::npos) << r.error_output;
  EXPECT_FALSE(fs::exists("run.mkv"));
  EXPECT_EQ(temporaries_under("."), std::vector<fs::path>{});
}

// With the current folder deleted, a relative output has nowhere to be resolved: the
// tool refuses, and writes nothing into the data folder it would have entered.
TEST(RecordingFaults, ADeletedCurrentFolderIsRefused) {
  fixtures::scratch_folder folder;
  write_korvan5_data("data");
  fs::create_directory("gone");
  const std::string command = "cd gone && rmdir ../gone && exec " + tool + " korvan5 --data " +
                              (folder.path / "data").string() +
                              " --until 1 --gif out.gif --png frames >../out.txt 2>../err.txt";
  const int raw = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 2);
  EXPECT_NE(read_text("err.txt").find("the current folder is gone"), std::string::npos)
      << read_text("err.txt");
  for (const char* name : {"out.gif", "frames"}) EXPECT_FALSE(fs::exists(fs::path("data") / name));
}

// The window's screenshot on a disk that fills up: an error, and no truncated PNG under
// the picture's name, nor a temporary beside it.
TEST(RecordingFaults, AFailedScreenshotLeavesNoTruncatedPicture) {
  fixtures::scratch_folder folder;
  std::vector<platform::rgb8> noise(640 * 480);
  std::mt19937 random(9);
  for (platform::rgb8& c : noise)
    c = {static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
         static_cast<std::uint8_t>(random())};
  rlimit before{};
  getrlimit(RLIMIT_FSIZE, &before);
  const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
  const rlimit small{8192, before.rlim_max};
  setrlimit(RLIMIT_FSIZE, &small);
  EXPECT_THROW(platform::write_rgb_png("shot.png", noise, 640, 480), std::runtime_error);
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, previous_handler);
  EXPECT_TRUE(fs::is_empty(".")) << fs::directory_iterator(".")->path();
  // With room enough the same picture is written whole.
  platform::write_rgb_png("shot.png", noise, 640, 480);
  EXPECT_GT(fs::file_size("shot.png"), 640u * 480 * 3);
}

}  // namespace
