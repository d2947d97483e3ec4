#pragma once
// The terminal held for a run: its modes raw, the alternate screen, the cursor hidden, and
// given back at every ending: the session's end, an ending signal, a stop (Ctrl+Z) until
// `fg`, the process's exit. One session at a time, for the signal handlers reach it
// through one place; what they do calls only async-signal-safe functions.
#include <signal.h>
#include <termios.h>

#include <cstddef>
#include <optional>
#include <vector>

namespace platform {

// The terminal as found, to be given back as it was.
struct found_terminal {
  int output_fd = -1;
  termios output_modes{};
  int output_flags = 0;  // the file status flags, which a frame's write changes briefly
  int key_fd = -1;       // a second terminal read for keys, when it is not the output's
  termios key_modes{};
};

// The terminal of output_fd as found; nullopt when its modes cannot be read.
std::optional<found_terminal> find_terminal(int output_fd);
// Keys read from key_fd (-1: none): when that is another terminal than the output's, its
// modes too are kept to be given back.
void add_key_terminal(found_terminal& found, int key_fd);

// Takes the terminal found, keys read from key_fd, and installs the handlers of the
// ending signals, Ctrl+Z, the change of size and the give-back at exit; the end of the
// session puts back the handlers it found and closes key_fd when key_fd_owned.
class terminal_session {
 public:
  terminal_session(const found_terminal& found, int key_fd, bool key_fd_owned);
  ~terminal_session();
  terminal_session(const terminal_session&) = delete;
  terminal_session& operator=(const terminal_session&) = delete;

 private:
  struct installed_signal {
    int number;
    struct sigaction previous;
  };
  std::vector<installed_signal> previous_signals_;
  int key_fd_;
  bool key_fd_owned_;
};

// Whether a session holds the terminal now (not before it, after it, or while stopped).
bool terminal_held();
// Gives the terminal back now, if it is held; it stays given back.
void give_back_terminal();
// Whether keys are read from the output's own terminal (so its answers come there too).
bool keys_on_output_terminal();
// The sequences that set up and put back the graphics chosen, for every later taking and
// giving back (at most 31 and 63 bytes).
void set_mode_sequences(const char* enter, const char* leave);
// Where answers to a question still due would come in (-1: none due): they are discarded
// when the terminal is given back, rather than reaching the shell as typed text.
void expect_answers_on(int fd);
// The output's file status flags as found.
int terminal_output_flags();

// Ctrl+C where the terminal keeps it a signal (keys not read here): true once after it,
// while the terminal is held.
bool take_interrupt();
// A change of size, or the terminal taken again after a stop: true once after it.
bool take_size_change();
// Asks for the screen to be drawn whole, as after a change of size.
void note_size_change();
// Stops the process group as the terminal's Ctrl+Z would: the terminal is given back
// while stopped and taken again on `fg`, which is a change of size.
void stop_as_terminal_would();

// The whole of bytes to fd, going on after an interruption. Async-signal-safe.
void write_raw(int fd, const char* bytes, std::size_t size);
// The modes of a held terminal: raw, reads that never wait; Ctrl+C and Ctrl+Z stay
// signals unless keys are read from it.
termios raw_modes(termios modes, bool keys_read_here);

}  // namespace platform
