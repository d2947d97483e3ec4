#include "platform/output_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace platform {
namespace {

constexpr std::size_t buffer_limit = 1 << 16;

std::string reason(int error) { return std::strerror(error); }

// The names of the temporaries not yet renamed or removed, where a signal handler can
// read them: fixed slots, each free (0), being filled (1) or holding a name (2). There are
// more than can be in flight at once: a file per worker (at most 256) and the few of the
// main thread.
constexpr int temporary_slots = 1024;
constexpr std::size_t longest_temporary_name = 4096;
struct temporary_slot {
  std::atomic<int> state;
  char path[longest_temporary_name];
};
temporary_slot temporaries[temporary_slots];
// Set by an ending signal's handler: from then on no temporary is created.
std::atomic<bool> ending{false};

// The ordinary signals whose default is to end the process (those that mean a fault of
// the process itself, SIGSEGV and the like, aside).
constexpr int ordinary_ending_signals[] = {SIGINT,  SIGTERM, SIGHUP, SIGQUIT,   SIGXCPU, SIGALRM,
                                           SIGUSR1, SIGUSR2, SIGPWR, SIGVTALRM, SIGPROF, SIGIO};

sigset_t ending_signal_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int number : ordinary_ending_signals) sigaddset(&set, number);
  return set;
}

// The ending signals held off in this thread while a temporary is created and named, so
// that a handler never interrupts the thread that holds a slot being filled.
struct ending_signals_held {
  sigset_t previous;
  ending_signals_held() {
    const sigset_t set = ending_signal_set();
    pthread_sigmask(SIG_BLOCK, &set, &previous);
  }
  ~ending_signals_held() { pthread_sigmask(SIG_SETMASK, &previous, nullptr); }
  ending_signals_held(const ending_signals_held&) = delete;
  ending_signals_held& operator=(const ending_signals_held&) = delete;
};

const char* ending_message = "";

// Read once before main, while one thread runs: reading it means setting it.
const mode_t process_umask = [] {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}();

int claim_slot() {
  for (int i = 0; i < temporary_slots; ++i) {
    int free = 0;
    if (temporaries[i].state.compare_exchange_strong(free, 1)) return i;
  }
  return -1;
}

}  // namespace

// Host: the file a write to PATH lands in is PATH itself, or the end of its chain of
// symbolic links (which need not exist yet, as a shell's redirection would create it).
std::string written_target(const std::string& path) {
  std::string target = path;
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st {};
    if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
    std::string link(longest_temporary_name, '\0');
    const ssize_t n = readlink(target.c_str(), link.data(), link.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= link.size())
      throw output_failure("cannot write " + path + ": " + reason(n < 0 ? errno : ENAMETOOLONG));
    link.resize(static_cast<std::size_t>(n));
    if (link.front() != '/') {
      const std::size_t slash = target.rfind('/');
      if (slash != std::string::npos) link = target.substr(0, slash + 1) + link;
    }
    target = link;
  }
  throw output_failure("cannot write " + path + ": " + reason(ELOOP));
}

void remove_temporaries() {
  ending.store(true);
  // A temporary another thread is creating now is named within moments: wait for it (at
  // most a second), so that it is removed too.
  for (int waited = 0; waited < 1000; ++waited) {
    bool filling = false;
    for (temporary_slot& slot : temporaries) filling = filling || slot.state.load() == 1;
    if (!filling) break;
    const timespec millisecond{0, 1000000};
    nanosleep(&millisecond, nullptr);
  }
  for (temporary_slot& slot : temporaries)
    if (slot.state.load(std::memory_order_acquire) == 2) unlink(slot.path);
}

extern "C" void remove_temporaries_and_end(int number) {
  remove_temporaries();
  [[maybe_unused]] const ssize_t written =
      write(STDERR_FILENO, ending_message, std::strlen(ending_message));
  _exit(128 + number);
}

void end_on_ending_signals(const char* message) {
  ending_message = message;
  struct sigaction action {};
  action.sa_handler = remove_temporaries_and_end;
  action.sa_mask = ending_signal_set();
  for (int number : ordinary_ending_signals) sigaction(number, &action, nullptr);
}

output_file::output_file(std::string path) : final_path(std::move(path)) {
  if (final_path == "-") {
    to_standard_output = true;
    fd = STDOUT_FILENO;
    return;
  }
  const std::string target = written_target(final_path);
  // Host: a device or a pipe (/dev/null, a named pipe) is written as it is: renaming a
  // file over it would replace it.
  struct stat st {};
  if (stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    if (S_ISDIR(st.st_mode)) throw output_failure("cannot write " + final_path + ": a folder");
    fd = open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) throw output_failure("cannot write " + final_path + ": " + reason(errno));
    target_path = target;
    direct = true;
    return;
  }
  temporary_path = target + ".tmp-XXXXXX";
  const ending_signals_held held;
  // Mended: a temporary is made only where a signal's handler can find it to remove it,
  // and none once the handler has begun (before, workers made new ones while it removed
  // the others, and past 64 at once they were not tracked at all).
  temporary_slot = temporary_path.size() < longest_temporary_name ? claim_slot() : -1;
  if (temporary_slot < 0 || ending.load()) {
    if (temporary_slot >= 0) temporaries[temporary_slot].state.store(0);
    throw output_failure("cannot write " + final_path + ": " +
                         (temporary_slot < 0 ? "too many files at once" : "the tool is ending"));
  }
  {
    // mkstemp fills in the slot's own copy, so a signal finds the name as created.
    char* name = temporaries[temporary_slot].path;
    std::memcpy(name, temporary_path.c_str(), temporary_path.size() + 1);
    fd = mkstemp(name);
    if (fd >= 0) {
      temporary_path = name;
      temporaries[temporary_slot].state.store(2, std::memory_order_release);
    }
  }
  if (fd < 0) {
    const int error = errno;
    if (temporary_slot >= 0) temporaries[temporary_slot].state.store(0);
    throw output_failure("cannot write " + final_path + ": " + reason(error));
  }
  // The rename at the end replaces the target, not the link that names it.
  target_path = target;
  // mkstemp makes the file private; an output is an ordinary file.
  fchmod(fd, 0666 & ~process_umask);
}

output_file::~output_file() {
  if (committed || to_standard_output) return;
  if (fd >= 0) close(fd);
  if (direct) return;
  unlink(temporary_path.c_str());
  if (temporary_slot >= 0) temporaries[temporary_slot].state.store(0, std::memory_order_release);
}

void output_file::fail(const char* what, int error) {
  throw output_failure(std::string(what) + " " +
                       (to_standard_output ? "standard output" : final_path) + ": " +
                       reason(error));
}

void output_file::flush() {
  std::size_t done = 0;
  while (done < buffer.size()) {
    const ssize_t n = ::write(fd, buffer.data() + done, buffer.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      buffer.clear();
      fail("cannot write", errno);
    }
    done += static_cast<std::size_t>(n);
  }
  buffer.clear();
}

void output_file::write(const void* bytes, std::size_t count) {
  const auto* p = static_cast<const std::uint8_t*>(bytes);
  if (buffer.size() + count > buffer_limit) {
    flush();
    // A large piece goes out as it is, without a copy into the buffer.
    if (count >= buffer_limit) {
      std::size_t done = 0;
      while (done < count) {
        const ssize_t n = ::write(fd, p + done, count - done);
        if (n < 0) {
          if (errno == EINTR) continue;
          fail("cannot write", errno);
        }
        done += static_cast<std::size_t>(n);
      }
      return;
    }
  }
  buffer.insert(buffer.end(), p, p + count);
}

std::int64_t output_file::seek(std::int64_t offset, int whence) {
  flush();
  const off_t at = lseek(fd, offset, whence);
  if (at < 0) fail("cannot seek in", errno);
  return at;
}

std::size_t output_file::read(void* bytes, std::size_t count) {
  flush();
  for (;;) {
    const ssize_t n = ::read(fd, bytes, count);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) fail("cannot read back", errno);
  }
}

void output_file::commit() {
  flush();
  if (to_standard_output) {
    committed = true;
    return;
  }
  const int descriptor = fd;
  fd = -1;
  if (close(descriptor) != 0) fail("cannot write", errno);
  if (direct) {
    committed = true;
    return;
  }
  if (rename(temporary_path.c_str(), target_path.c_str()) != 0) fail("cannot rename to", errno);
  if (temporary_slot >= 0) temporaries[temporary_slot].state.store(0, std::memory_order_release);
  committed = true;
}

void write_whole_file(const std::string& path, std::span<const std::uint8_t> bytes) {
  output_file file(path);
  file.write(bytes);
  file.commit();
}

}  // namespace platform
