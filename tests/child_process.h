#pragma once
// Runs one of the built executables as a child process in a folder, with standard input
// from /dev/null, standard output as the test chooses and standard error collected, and
// without a display, so that no window opens and no terminal is taken over.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace child_process {

// The web build's tests run under Node.js in one process, which cannot start another
// (no fork): the tests that run one skip there, saying so.
#ifdef __EMSCRIPTEN__
constexpr bool available = false;
#else
constexpr bool available = true;
#endif
constexpr const char* why_unavailable = "needs another process, which this host cannot start";

enum class output {
  file,         // standard output into the file "stdout.txt" of the folder
  closed,       // no standard output at all (>&-)
  reader_gone,  // a pipe whose reading end is already closed
  full_device,  // /dev/full: every write fails for want of space
};

struct result {
  bool exited = false;
  int status = -1;  // the exit status, when exited
  int signal = 0;   // the signal that ended it, when not
  std::string error_output;
};

inline result run(const std::vector<std::string>& arguments, const std::string& folder, output out,
                  std::optional<rlim_t> file_size_limit = std::nullopt,
                  std::optional<rlim_t> address_space_limit = std::nullopt) {
  int errors[2];
  if (pipe(errors) != 0) return {};
  int no_reader[2] = {-1, -1};
  if (out == output::reader_gone) {
    if (pipe(no_reader) != 0) return {};
    close(no_reader[0]);  // before the child exists: nobody ever reads
  }
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(folder.c_str()) != 0) _exit(126);
    const int input = open("/dev/null", O_RDONLY);
    dup2(input, STDIN_FILENO);
    switch (out) {
      case output::file: {
        const int fd = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, STDOUT_FILENO);
        break;
      }
      case output::closed:
        close(STDOUT_FILENO);
        break;
      case output::reader_gone:
        dup2(no_reader[1], STDOUT_FILENO);
        break;
      case output::full_device: {
        const int fd = open("/dev/full", O_WRONLY);
        dup2(fd, STDOUT_FILENO);
        break;
      }
    }
    dup2(errors[1], STDERR_FILENO);
    if (file_size_limit) {
      const rlimit limit{*file_size_limit, *file_size_limit};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (address_space_limit) {
      const rlimit limit{*address_space_limit, *address_space_limit};
      setrlimit(RLIMIT_AS, &limit);
    }
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(errors[1]);
  if (no_reader[1] >= 0) close(no_reader[1]);
  result r;
  char chunk[4096];
  for (ssize_t n; (n = read(errors[0], chunk, sizeof chunk)) > 0;) r.error_output.append(chunk, n);
  close(errors[0]);
  int wait_status = 0;
  if (pid < 0 || waitpid(pid, &wait_status, 0) != pid) return r;
  r.exited = WIFEXITED(wait_status);
  r.status = r.exited ? WEXITSTATUS(wait_status) : -1;
  r.signal = WIFSIGNALED(wait_status) ? WTERMSIG(wait_status) : 0;
  return r;
}

}  // namespace child_process
