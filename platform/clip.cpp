/*
 * Makes a video clip of the last seconds of a run by running korvan-record as a child process.
 * clip_now works out the range and its keys, and start_clip turns them into arguments, a pipe and
 * a fork; the clip_job it returns holds the child's id, the pipe's read end and the texts to tell.
 * poll then has to be called repeatedly: each call drains the pipe and looks for the child's end
 * without waiting, and the call that finds it returns the line and empties the job, which lets
 * another clip start.
 */
#include "platform/clip.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "platform/build_info.h"
#include "platform/user_folders.h"

namespace platform {
namespace {

constexpr machine::dots default_clip_length = 10 * machine::dots_per_second;
constexpr machine::dots longest_clip = 3600 * machine::dots_per_second;

std::string seconds_text(machine::dots t) {
  // Nine decimals: a dot is 40 ns, so the time reads back as the same dot.
  char text[40];
  std::snprintf(text, sizeof text, "%.9f", machine::to_seconds(t));
  return text;
}

// A key string as --key's code: three decimal digits for a character (so that "8" is
// not read as the character 8), or 0,SCAN for an extended key.
std::string key_code(const std::string& key) {
  char text[16];
  // The bytes 0 and 72 become 0,72, while the character 8, code 56, takes the other branch and
  // becomes 056. The casts keep codes above 127 from coming out negative.
  if (key.size() == 2 && key[0] == '\0') {
    std::snprintf(text, sizeof text, "0,%d", static_cast<unsigned char>(key[1]));
  } else {
    std::snprintf(text, sizeof text, "%03d", key.empty() ? 0 : static_cast<unsigned char>(key[0]));
  }
  return text;
}

// A folder can pass the X_OK test too, so the file type is tested as well.
bool executable(const std::filesystem::path& file) {
  struct stat st {};
  return stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(file.c_str(), X_OK) == 0;
}

std::filesystem::path folder_of_executable() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : self.parent_path();
}

// What the child said, cut to its last line, for the one line a viewer reads.
std::string last_line(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  const std::size_t newline = text.rfind('\n');
  return newline == std::string::npos ? text : text.substr(newline + 1);
}

// Reads until the pipe gives nothing more: 0 once every writer has closed it, or an error, which
// on the non-blocking end from start_clip includes a pipe that is empty for now. Past the limit it
// still reads but drops the bytes, so that a talkative child does not stall on a full pipe. The
// limit is tested before the append, so said can reach 8191 + 512 = 8703 bytes.
void read_messages(clip_job& job) {
  char buffer[512];
  for (;;) {
    const ssize_t n = read(job.messages, buffer, sizeof buffer);
    if (n <= 0) return;
    // Enough to tell why; a child that talks on and on is not kept word for word.
    if (job.said.size() < 8192) job.said.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace

machine::dots clip_length() {
  const char* set = std::getenv(clip_seconds_variable);
  if (!set || !*set) return default_clip_length;
  const std::optional<machine::dots> asked = seconds_of(set);
  if (asked && *asked > 0 && *asked <= longest_clip) return *asked;
  static bool said = false;
  if (!said) {
    std::fprintf(stderr,
                 "%s=%s is not a number of seconds above 0 and at most 3600: clips "
                 "last 10 seconds\n",
                 clip_seconds_variable, set);
    said = true;
  }
  return default_clip_length;
}

// A moment of 25 s with a length of 10 s gives the range 15 s to 25 s. A key logged exactly at the
// moment is left out, because the range ends there.
clip_range clip_of_moment(const std::string& program, const std::filesystem::path& data_folder,
                          machine::dots moment, machine::dots length, const key_log& keys) {
  clip_range range{program, data_folder, std::max<machine::dots>(0, moment - length), moment, {}};
  for (const logged_key& k : keys) {
    if (k.time < moment) range.keys.push_back(k);
  }
  return range;
}

std::vector<std::string> clip_arguments(const clip_range& range,
                                        const std::filesystem::path& file) {
  std::vector<std::string> words = {range.program,
                                    "--data",
                                    range.data_folder.string(),
                                    "--from",
                                    seconds_text(range.from),
                                    "--until",
                                    seconds_text(range.until)};
  for (const logged_key& k : range.keys) {
    words.push_back("--key");
    // The character 8 typed at 1.5 s becomes 1.500000000:056.
    words.push_back(seconds_text(k.time) + ":" + key_code(k.key));
  }
  words.push_back("--video");
  words.push_back(file.string());
  return words;
}

std::string shell_command(const std::filesystem::path& recorder,
                          const std::vector<std::string>& arguments) {
  auto quoted = [](const std::string& word) {
    const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
             std::strchr("-_./:,=+@%", c);
    });
    if (plain) return word;
    // Within single quotes a shell takes everything literally but the quote itself, so each quote
    // closes the text, adds an escaped one and opens it again: it's becomes 'it'\''s'. An empty
    // word comes here too and becomes '', as it would otherwise vanish from the command.
    std::string text = "'";
    for (char c : word) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return text + "'";
  };
  std::string command = quoted(recorder.string());
  for (const std::string& word : arguments) command += " " + quoted(word);
  return command;
}

std::optional<std::filesystem::path> find_recorder() {
  const std::filesystem::path beside = folder_of_executable() / "korvan-record";
  // With an empty folder, beside is the bare relative name korvan-record, which would be looked up
  // in the current folder; the first test rules that out.
  if (!folder_of_executable().empty() && executable(beside)) return beside;
  if (const char* path = std::getenv("PATH")) {
    std::string folders = path;
    std::size_t at = 0;
    // For /usr/bin:/bin, 13 characters long, the colon at 8 ends the first entry and the second
    // runs from 9 to 13; at then becomes 14 and the loop ends. The min stands in for the colon
    // that the last entry lacks.
    while (at <= folders.size()) {
      const std::size_t colon = std::min(folders.find(':', at), folders.size());
      const std::string folder = folders.substr(at, colon - at);
      // Host: an empty or relative entry of PATH would run a korvan-record of the
      // current folder, the programs' data folder: only absolute folders are searched.
      if (!folder.empty() && folder[0] == '/') {
        const std::filesystem::path candidate = std::filesystem::path(folder) / "korvan-record";
        if (executable(candidate)) return candidate;
      }
      at = colon + 1;
    }
  }
  const std::filesystem::path installed =
      std::filesystem::path(build_info::installed_bin_folder) / "korvan-record";
  if (executable(installed)) return installed;
  return std::nullopt;
}

std::optional<clip_job> start_clip(const clip_range& range, std::string& why_not) {
  const std::optional<std::filesystem::path> recorder = find_recorder();
  if (!recorder) {
    why_not = std::string("No clip: korvan-record is not next to this program, on PATH or in ") +
              build_info::installed_bin_folder;
    return std::nullopt;
  }
  const std::filesystem::path folder = user_folder("VIDEOS", "Videos");
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    why_not =
        "No clip: the videos folder " + folder.string() + " cannot be made: " + error.message();
    return std::nullopt;
  }
  clip_job job;
  job.file = dated_file_name(folder, range.program, ".mp4");
  const std::vector<std::string> arguments = clip_arguments(range, job.file);
  job.command = shell_command(*recorder, arguments);

  std::vector<std::string> words = {recorder->string()};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // argv points into the strings of words, so words must not grow or change from here until the
  // exec. Both are built before the fork because the child should not allocate memory.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  int pipe_ends[2];
  // O_CLOEXEC closes both original ends in the child at exec. The copy that dup2 puts on standard
  // error does not inherit the flag, so it stays open for korvan-record.
  if (pipe2(pipe_ends, O_CLOEXEC) != 0) {
    why_not = std::string("No clip: ") + std::strerror(errno);
    return std::nullopt;
  }
  const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  const pid_t child = fork();
  if (child == 0) {
    // Only calls safe between fork and exec. Lower priority, so that the run on screen
    // keeps its pace on a machine with few cores.
    setpriority(PRIO_PROCESS, 0, 10);
    if (null_fd >= 0) {
      dup2(null_fd, STDIN_FILENO);
      dup2(null_fd, STDOUT_FILENO);
    }
    dup2(pipe_ends[1], STDERR_FILENO);
    // The viewer's signals (Ctrl+C in the terminal) are the run's, not the clip's.
    setpgid(0, 0);
    execv(argv[0], argv.data());
    // Reached only when execv fails. clip_outcome reads 127 as "could not be started"; _exit skips
    // the exit handlers and stdio buffers copied from the parent.
    _exit(127);
  }
  // While the parent held its own write end, the pipe would never report its end, even after the
  // child was gone.
  close(pipe_ends[1]);
  if (null_fd >= 0) close(null_fd);
  if (child < 0) {
    close(pipe_ends[0]);
    why_not = std::string("No clip: ") + std::strerror(errno);
    return std::nullopt;
  }
  // Only the read end is made non-blocking: read_messages can then return at once from an empty
  // pipe, while the child's writes behave as usual.
  fcntl(pipe_ends[0], F_SETFL, fcntl(pipe_ends[0], F_GETFL) | O_NONBLOCK);
  job.child = child;
  job.messages = pipe_ends[0];
  return job;
}

// Once this returns a line, the pipe is closed and both ids are -1, so the job must not be passed
// in again; poll drops it at that point.
std::optional<std::string> clip_outcome(clip_job& job) {
  read_messages(job);
  int status = 0;
  const pid_t done = waitpid(job.child, &status, WNOHANG);
  if (done == 0) return std::nullopt;
  // The child may have written more between the first read and its end, and its last words are
  // usually the reason for a failure.
  read_messages(job);
  close(job.messages);
  job.messages = -1;
  job.child = -1;
  if (done > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
      std::filesystem::exists(job.file)) {
    return "Clip saved as " + job.file.string() + "; made again by: " + job.command;
  }
  std::string why = last_line(job.said);
  if (why.empty()) {
    why =
        done > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 127
            ? "korvan-record could not be started"
            : "korvan-record ended with status " +
                  std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  }
  return "No clip was made: " + why;
}

std::string clip_maker::clip_now() {
  if (job) return "A clip is being made already";
  const program* on_view = program_on_timeline();
  if (!on_view) return "No clip: this run keeps no key log";
  std::error_code error;
  const std::filesystem::path data = std::filesystem::current_path(error);
  if (error) return "No clip: the data folder is gone";
  const clip_range range =
      clip_of_moment(on_view->name, data, moment_on_view(), clip_length(), logged_keys());
  if (range.until <= range.from) return "No clip: nothing has been shown yet";
  std::string why_not;
  // A failed start leaves job empty, so the next key press can try again.
  job = start_clip(range, why_not);
  if (!job) return why_not;
  return "Making a clip of " + clock_text(range.from) + " to " + clock_text(range.until);
}

std::optional<std::string> clip_maker::poll() {
  if (!job) return std::nullopt;
  std::optional<std::string> outcome = clip_outcome(*job);
  if (outcome) job.reset();
  return outcome;
}

std::string clip_note(const std::string& line) {
  // This text has to match the one clip_outcome puts into its line. "Clip saved as a.mp4; made
  // again by: ..." is cut to "Clip saved as a.mp4"; a line without it is returned whole.
  const std::size_t cut = line.find("; made again by:");
  return cut == std::string::npos ? line : line.substr(0, cut);
}

clip_maker::~clip_maker() {
  // A clip under way when the run ends is waited for, so that its line is told.
  if (!job) return;
  int status = 0;
  // A signal can interrupt the wait before the child has ended, and status is not filled in then.
  while (waitpid(job->child, &status, 0) < 0 && errno == EINTR) {
  }
  read_messages(*job);
  close(job->messages);
  const bool saved =
      WIFEXITED(status) && WEXITSTATUS(status) == 0 && std::filesystem::exists(job->file);
  if (saved) {
    std::fprintf(stderr, "Clip saved as %s; made again by: %s\n", job->file.c_str(),
                 job->command.c_str());
  } else {
    std::fprintf(stderr, "No clip was made: %s\n", last_line(job->said).c_str());
  }
}

}  // namespace platform
