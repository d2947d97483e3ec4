#include "platform/terminal/terminal_session.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

// Alternate screen, cursor hidden, no automatic wrap, keys reported unambiguously where
// the terminal can (so that it sends Pause), cleared.
constexpr char enter_sequence[] = "\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[>1u\x1b[0m\x1b[H\x1b[2J";
// Cancel of a sequence or image cut off by a signal, end of a synchronised frame,
// colours reset, the keys' reports back as they were, wrap and cursor back, alternate
// screen left.
constexpr char leave_start[] = "\x18\x1b\\\x1b[?2026l\x1b[0m\x1b[<u";
constexpr char leave_end[] = "\x1b[?7h\x1b[?25h\x1b[?1049l";

// What is needed to give the terminal back, kept where a signal handler can reach it.
// The ending signals are blocked while it changes, so a handler sees it whole.
struct held_terminal {
  int output_fd = -1;
  termios output_modes{};
  int output_flags = 0;
  int key_fd = -1;
  termios key_modes{};
  int answers_fd = -1;
  char mode_enter[32] = {};
  char mode_leave[64] = {};
  volatile sig_atomic_t held = 0;
};
held_terminal terminal;
volatile sig_atomic_t size_changed = 0;
// Where keys are read (-1: nowhere), for the taking again after a stop.
int key_source = -1;

// Signals that end the process: the terminal is given back, then the signal takes its
// ordinary course.
constexpr int ending_signals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV,
                                  SIGBUS,  SIGFPE, SIGILL, SIGABRT};

// The ending signals and Ctrl+Z held off while the terminal is taken or given back: a
// signal in the middle would find it half taken.
struct signals_held {
  sigset_t previous;
  signals_held() {
    sigset_t block;
    sigemptyset(&block);
    for (int number : ending_signals) sigaddset(&block, number);
    sigaddset(&block, SIGTSTP);
    sigprocmask(SIG_BLOCK, &block, &previous);
  }
  ~signals_held() { sigprocmask(SIG_SETMASK, &previous, nullptr); }
  signals_held(const signals_held&) = delete;
  signals_held& operator=(const signals_held&) = delete;
};

void write_text(int fd, const char* text) { write_raw(fd, text, std::strlen(text)); }

bool keys_on_output(int key_fd) { return key_fd >= 0 && terminal.key_fd < 0; }

// Host: marked as held before anything changes, with the ending signals held off, so
// that a signal at any moment finds the terminal to give back.
void take_terminal(int key_fd) {
  const signals_held hold;
  terminal.held = 1;
  termios raw = raw_modes(terminal.output_modes, keys_on_output(key_fd));
  tcsetattr(terminal.output_fd, TCSANOW, &raw);
  if (terminal.key_fd >= 0) {
    termios raw_keys = raw_modes(terminal.key_modes, true);
    tcsetattr(terminal.key_fd, TCSANOW, &raw_keys);
  }
  write_raw(terminal.output_fd, enter_sequence, sizeof enter_sequence - 1);
  write_text(terminal.output_fd, terminal.mode_enter);
}

void on_ending_signal(int number) {
  give_back_terminal();
  signal(number, SIG_DFL);
  raise(number);
}

// Ctrl+C where the terminal keeps it a signal (standard input is redirected, so keys are
// not read here): the run ends as the key would end it, through end_program at the next
// pump, with status 0. A second Ctrl+C before that pump ends the process at once.
volatile sig_atomic_t interrupted = 0;
void on_interrupt(int number) {
  if (interrupted || !terminal.held) {
    on_ending_signal(number);
    return;
  }
  interrupted = 1;
}

// Ctrl+Z from outside: give the terminal back while stopped, take it again after.
// Mended: taken again only when it was held at the stop; a stop that comes as the
// presenter gives the terminal back would otherwise leave it raw after `fg`.
void on_stop_signal(int) {
  const int saved_errno = errno;
  const bool was_held = terminal.held != 0;
  give_back_terminal();
  signal(SIGTSTP, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  raise(SIGTSTP);
  // Continued.
  struct sigaction again {};
  again.sa_handler = on_stop_signal;
  sigemptyset(&again.sa_mask);
  sigaction(SIGTSTP, &again, nullptr);
  if (was_held) {
    take_terminal(key_source);
    size_changed = 1;  // the screen must be drawn whole again
  }
  errno = saved_errno;
}

void on_size_change(int) { size_changed = 1; }

void give_back_at_exit() { give_back_terminal(); }

using file_status = struct stat;

bool same_terminal(int a, int b) {
  file_status first{}, second{};
  return fstat(a, &first) == 0 && fstat(b, &second) == 0 && first.st_rdev == second.st_rdev;
}

}  // namespace

// Async-signal-safe: only write.
void write_raw(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t done = ::write(fd, bytes, size);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return;
    bytes += done;
    size -= static_cast<std::size_t>(done);
  }
}

termios raw_modes(termios modes, bool keys_read_here) {
  modes.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  // Ctrl+C is a key when keys are read here; otherwise it stays the interrupt signal.
  if (keys_read_here) modes.c_lflag &= ~static_cast<tcflag_t>(ISIG);
  modes.c_cflag = (modes.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8;
  modes.c_cc[VMIN] = 0;  // reads never wait
  modes.c_cc[VTIME] = 0;
  return modes;
}

std::optional<found_terminal> find_terminal(int output_fd) {
  found_terminal found;
  found.output_fd = output_fd;
  found.output_flags = fcntl(output_fd, F_GETFL);
  if (tcgetattr(output_fd, &found.output_modes) != 0 || found.output_flags < 0) return std::nullopt;
  return found;
}

void add_key_terminal(found_terminal& found, int key_fd) {
  if (key_fd >= 0 && !same_terminal(key_fd, found.output_fd)) {
    if (tcgetattr(key_fd, &found.key_modes) == 0) found.key_fd = key_fd;
  }
}

terminal_session::terminal_session(const found_terminal& found, int key_fd, bool key_fd_owned)
    : key_fd_(key_fd), key_fd_owned_(key_fd_owned) {
  terminal = held_terminal{};
  terminal.output_fd = found.output_fd;
  terminal.output_modes = found.output_modes;
  terminal.output_flags = found.output_flags;
  terminal.key_fd = found.key_fd;
  terminal.key_modes = found.key_modes;
  interrupted = 0;
  auto install = [&](int number, void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    installed_signal entry{number, {}};
    sigaction(number, &action, &entry.previous);
    previous_signals_.push_back(entry);
  };
  for (int number : ending_signals)
    if (number != SIGINT) install(number, on_ending_signal, SA_RESETHAND);
  install(SIGINT, on_interrupt, 0);
  install(SIGTSTP, on_stop_signal, 0);
  install(SIGWINCH, on_size_change, SA_RESTART);
  static bool at_exit_registered = false;
  if (!at_exit_registered) std::atexit(give_back_at_exit);
  at_exit_registered = true;
  key_source = key_fd_;
  set_mode_sequences("", "");
  take_terminal(key_fd_);
}

terminal_session::~terminal_session() {
  give_back_terminal();
  {
    const signals_held hold;
    for (auto it = previous_signals_.rbegin(); it != previous_signals_.rend(); ++it)
      sigaction(it->number, &it->previous, nullptr);
  }
  if (key_fd_owned_) close(key_fd_);
  key_source = -1;
}

bool terminal_held() { return terminal.held != 0; }

void give_back_terminal() {
  const signals_held hold;
  if (!terminal.held) return;
  terminal.held = 0;
  fcntl(terminal.output_fd, F_SETFL, terminal.output_flags);
  write_text(terminal.output_fd, leave_start);
  write_text(terminal.output_fd, terminal.mode_leave);
  write_text(terminal.output_fd, leave_end);
  tcsetattr(terminal.output_fd, TCSANOW, &terminal.output_modes);
  if (terminal.key_fd >= 0) tcsetattr(terminal.key_fd, TCSANOW, &terminal.key_modes);
  // Answers still on their way would reach the shell as typed text.
  if (terminal.answers_fd >= 0) tcflush(terminal.answers_fd, TCIFLUSH);
}

bool keys_on_output_terminal() { return keys_on_output(key_source); }

void set_mode_sequences(const char* enter, const char* leave) {
  const signals_held hold;
  std::strncpy(terminal.mode_enter, enter, sizeof terminal.mode_enter - 1);
  std::strncpy(terminal.mode_leave, leave, sizeof terminal.mode_leave - 1);
}

void expect_answers_on(int fd) { terminal.answers_fd = fd; }

int terminal_output_flags() { return terminal.output_flags; }

bool take_interrupt() {
  if (!interrupted || !terminal.held) return false;
  interrupted = 0;
  return true;
}

bool take_size_change() {
  if (!size_changed) return false;
  size_changed = 0;
  return true;
}

void note_size_change() { size_changed = 1; }

void stop_as_terminal_would() { kill(0, SIGTSTP); }

}  // namespace platform
