#include "platform/terminal/terminal_presenter.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "machine/keyboard_queue.h"
#include "platform/frame_render.h"
#include "platform/pacer.h"
#include "platform/terminal/terminal_diff.h"
#include "platform/terminal/terminal_keys.h"
#include "services/errors.h"

namespace platform {
namespace {

using seconds = std::chrono::duration<double>;

// No more frames than a terminal can sensibly show; a frame is also held back while the
// previous one still waits in the terminal's output queue.
constexpr seconds frame_interval{1.0 / 30};
// An Esc with nothing after it for this long was the Esc key, not a sequence's start.
constexpr seconds lone_escape_wait{0.05};

// Alternate screen, cursor hidden, no automatic wrap, cleared.
constexpr char enter_sequence[] = "\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[0m\x1b[H\x1b[2J";
// Cancel of a sequence cut off by a signal, end of a synchronised frame, colours reset,
// wrap and cursor back, alternate screen left.
constexpr char leave_sequence[] = "\x18\x1b[?2026l\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";
constexpr char frame_begin[] = "\x1b[?2026h";
constexpr char frame_end[] = "\x1b[?2026l";

// What is needed to give the terminal back, kept where a signal handler can reach it.
struct held_terminal {
  int output_fd = -1;
  termios output_modes{};
  int output_flags = 0;  // the file status flags, which a frame's write changes briefly
  int key_fd = -1;       // a second terminal read for keys, when it is not the output's
  termios key_modes{};
  volatile sig_atomic_t held = 0;
};
held_terminal terminal;
volatile sig_atomic_t size_changed = 0;

// Async-signal-safe: only write and tcsetattr.
void write_raw(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t done = ::write(fd, bytes, size);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return;
    bytes += done;
    size -= static_cast<std::size_t>(done);
  }
}

void give_back_terminal() {
  if (!terminal.held) return;
  terminal.held = 0;
  fcntl(terminal.output_fd, F_SETFL, terminal.output_flags);
  write_raw(terminal.output_fd, leave_sequence, sizeof leave_sequence - 1);
  tcsetattr(terminal.output_fd, TCSANOW, &terminal.output_modes);
  if (terminal.key_fd >= 0) tcsetattr(terminal.key_fd, TCSANOW, &terminal.key_modes);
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

bool keys_on_output_terminal(int key_fd) { return key_fd >= 0 && terminal.key_fd < 0; }

void take_terminal(int key_fd) {
  termios raw = raw_modes(terminal.output_modes, keys_on_output_terminal(key_fd));
  tcsetattr(terminal.output_fd, TCSANOW, &raw);
  if (terminal.key_fd >= 0) {
    termios raw_keys = raw_modes(terminal.key_modes, true);
    tcsetattr(terminal.key_fd, TCSANOW, &raw_keys);
  }
  write_raw(terminal.output_fd, enter_sequence, sizeof enter_sequence - 1);
  terminal.held = 1;
}

int key_source = -1;

// Signals that end the process: the terminal is given back, then the signal takes its
// ordinary course.
constexpr int ending_signals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV,
                                  SIGBUS,  SIGFPE, SIGILL, SIGABRT};

void on_ending_signal(int number) {
  give_back_terminal();
  signal(number, SIG_DFL);
  raise(number);
}

// Ctrl+Z from outside: give the terminal back while stopped, take it again after.
void on_stop_signal(int) {
  const int saved_errno = errno;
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
  take_terminal(key_source);
  size_changed = 1;  // the screen must be drawn whole again
  errno = saved_errno;
}

void on_size_change(int) { size_changed = 1; }

struct installed_signal {
  int number;
  struct sigaction previous;
};

std::vector<installed_signal> install_signal_handlers() {
  std::vector<installed_signal> previous;
  auto install = [&](int number, void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    installed_signal entry{number, {}};
    sigaction(number, &action, &entry.previous);
    previous.push_back(entry);
  };
  for (int number : ending_signals) install(number, on_ending_signal, SA_RESETHAND);
  install(SIGTSTP, on_stop_signal, 0);
  install(SIGWINCH, on_size_change, SA_RESTART);
  return previous;
}

void give_back_at_exit() { give_back_terminal(); }

// Standard output while the alternate screen is up: kept, and printed after it.
std::string held_output;
void hold_output(std::string_view text) { held_output += text; }

using file_status = struct stat;

bool same_terminal(int a, int b) {
  file_status first{}, second{};
  return fstat(a, &first) == 0 && fstat(b, &second) == 0 && first.st_rdev == second.st_rdev;
}

class terminal_presenter final : public presenter {
 public:
  terminal_presenter(int output_fd, int key_fd, bool key_fd_owned)
      : output_fd_(output_fd), key_fd_(key_fd), key_fd_owned_(key_fd_owned) {
    previous_signals_ = install_signal_handlers();
    static bool at_exit_registered = false;
    if (!at_exit_registered) std::atexit(give_back_at_exit);
    at_exit_registered = true;
    key_source = key_fd_;
    take_terminal(key_fd_);
    held_output.clear();
    services::set_standard_output_sink(hold_output);
    read_size();
  }

  ~terminal_presenter() override {
    leave(nullptr);
    for (auto it = previous_signals_.rbegin(); it != previous_signals_.rend(); ++it)
      sigaction(it->number, &it->previous, nullptr);
    if (key_fd_owned_) close(key_fd_);
    key_source = -1;
  }

  void present(const display::display_state& state, machine::dots refresh_time) override {
    keep_pace(pace_, refresh_time);
    if (!terminal.held || lost_) return;
    if (size_changed) {
      size_changed = 0;
      read_size();
      shown_ = cell_grid{};  // drawn whole at the next frame
    }
    const auto now = wall_clock::now();
    if (now < next_frame_) return;
    if (!flush_output() || output_backed_up()) return;

    const bool text = state.mode->width == 0;
    const bool blink_on = blink_phase_on(refresh_time);
    const signature current{state.visible_changes, text && blink_on, state.cursor_row,
                            state.cursor_column, state.cursor_visible};
    if (drawn_ && current == drawn_signature_ && shown_.columns == columns_ && shown_.rows == rows_)
      return;

    cell_grid next = text ? text_grid(state, blink_on, columns_, rows_)
                          : graphics_grid(render_native(state, refresh_time), columns_, rows_);
    const std::string changes = frame_changes(shown_, next);
    shown_ = std::move(next);
    drawn_ = true;
    drawn_signature_ = current;
    if (changes.empty()) return;
    unsent_ = std::string(frame_begin) + changes + frame_end;
    flush_output();
    next_frame_ =
        std::max(next_frame_ + std::chrono::duration_cast<wall_clock::duration>(frame_interval),
                 now + std::chrono::duration_cast<wall_clock::duration>(frame_interval / 2));
  }

  void pump() override {
    if (key_fd_ < 0 || !terminal.held) return;
    char bytes[256];
    for (;;) {
      const ssize_t got = ::read(key_fd_, bytes, sizeof bytes);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      feed_terminal_bytes(decoder_, std::string_view(bytes, static_cast<std::size_t>(got)), keys_);
      pending_since_ = wall_clock::now();
    }
    if (has_pending(decoder_) && wall_clock::now() - pending_since_ >= lone_escape_wait)
      expire_pending(decoder_, keys_);
    if (keys_.empty()) return;
    std::vector<terminal_key> arrived;
    arrived.swap(keys_);
    for (const terminal_key& key : arrived) {
      if (key.kind == terminal_key::interrupt) services::end_program();
      machine::push_key(key.key_string);  // a full queue drops the key, as the PC's did
    }
  }

  void finish(const display::display_state& state) override { leave(&state); }

 private:
  struct signature {
    std::uint64_t changes;
    bool blink;
    int cursor_row, cursor_column;
    bool cursor_visible;
    friend bool operator==(const signature&, const signature&) = default;
  };

  void read_size() {
    winsize size{};
    if (ioctl(output_fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
      columns_ = size.ws_col;
      rows_ = size.ws_row;
    } else {
      columns_ = 80;
      rows_ = 24;
    }
  }

  bool output_backed_up() const {
    int queued = 0;
    return ioctl(output_fd_, TIOCOUTQ, &queued) == 0 && queued > 0;
  }

  // Writes what the terminal takes without waiting; the rest goes out at the next
  // refreshes, and no new frame is made until it has. True when all is out.
  bool flush_output() {
    if (unsent_.empty() || lost_) return true;
    const int flags = terminal.output_flags;
    fcntl(output_fd_, F_SETFL, flags | O_NONBLOCK);
    while (sent_ < unsent_.size()) {
      const ssize_t done = ::write(output_fd_, unsent_.data() + sent_, unsent_.size() - sent_);
      if (done < 0 && errno == EINTR) continue;
      if (done < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      if (done <= 0) {
        lost_ = true;  // the terminal has gone; the program runs on unseen
        break;
      }
      sent_ += static_cast<std::size_t>(done);
    }
    fcntl(output_fd_, F_SETFL, flags);
    if (sent_ < unsent_.size() && !lost_) return false;
    unsent_.clear();
    sent_ = 0;
    return true;
  }

  // Gives the terminal back; then what the last text screen showed and what the program
  // wrote to standard output go to the normal screen.
  void leave(const display::display_state* last) {
    const bool was_held = terminal.held;
    // The rest of a frame under way is not worth waiting for: the alternate screen is
    // about to go, and the leaving sequence cancels a sequence cut off.
    unsent_.clear();
    sent_ = 0;
    give_back_terminal();
    services::set_standard_output_sink(nullptr);
    if (!was_held) return;
    std::string after = last ? text_screen_lines(*last) : std::string();
    after += held_output;
    held_output.clear();
    if (!lost_) write_raw(output_fd_, after.data(), after.size());
  }

  int output_fd_;
  int key_fd_;
  bool key_fd_owned_;
  std::vector<installed_signal> previous_signals_;
  int columns_ = 80, rows_ = 24;
  cell_grid shown_;
  bool drawn_ = false;
  signature drawn_signature_{};
  bool lost_ = false;
  pace pace_;
  wall_clock::time_point next_frame_{}, pending_since_{};
  terminal_key_decoder decoder_;
  std::vector<terminal_key> keys_;
  std::string unsent_;  // the frame being written
  std::size_t sent_ = 0;
};

}  // namespace

std::unique_ptr<presenter> make_terminal_presenter(std::string& why_not) {
  const int output_fd = STDOUT_FILENO;
  if (!isatty(output_fd)) {
    why_not = "standard output is not a terminal";
    return nullptr;
  }
  if (terminal.held) {
    why_not = "the terminal is already in use";
    return nullptr;
  }
  terminal = held_terminal{};
  terminal.output_fd = output_fd;
  terminal.output_flags = fcntl(output_fd, F_GETFL);
  if (tcgetattr(output_fd, &terminal.output_modes) != 0 || terminal.output_flags < 0) {
    why_not = "the terminal's modes cannot be read";
    return nullptr;
  }

  // Keys come from standard input when it is a terminal; from the controlling terminal
  // when standard input is no redirection but no terminal either (/dev/null); never when
  // it is redirected, for then the key poll reads it.
  int key_fd = -1;
  bool owned = false;
  if (isatty(STDIN_FILENO)) {
    key_fd = STDIN_FILENO;
  } else if (!services::input_redirected()) {
    key_fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    owned = key_fd >= 0;
  }
  if (key_fd >= 0 && !same_terminal(key_fd, output_fd)) {
    if (tcgetattr(key_fd, &terminal.key_modes) == 0) terminal.key_fd = key_fd;
  }
  return std::make_unique<terminal_presenter>(output_fd, key_fd, owned);
}

}  // namespace platform
