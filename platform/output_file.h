#pragma once
// Files written whole or not at all. Each is written under a temporary name in its own
// folder and renamed to its final name only when it is complete, so a failed write (a
// full disk, a killed process) never leaves a half-written file under the final name.
// The window's screenshots and every output of the capture tool are written this way.
// Standard output ("-") and devices or pipes are written directly. A final name that is
// a symbolic link is written through: the link stays, its target gets the new file.
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

// A write that could not be done: the message names the file and the reason.
struct output_failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class output_file {
 public:
  // Creates NAME.tmp-XXXXXX next to NAME (next to the target when NAME is a symbolic
  // link), or takes standard output for "-".
  explicit output_file(std::string path);
  output_file(const output_file&) = delete;
  output_file& operator=(const output_file&) = delete;
  // Removes the temporary file unless commit() has succeeded.
  ~output_file();

  void write(const void* bytes, std::size_t count);
  void write(std::span<const std::uint8_t> bytes) { write(bytes.data(), bytes.size()); }
  void write(const std::string& text) { write(text.data(), text.size()); }
  // For formats that go back to fill in what they learn at the end: moves the write
  // position as lseek does and returns it; reads back what was written.
  std::int64_t seek(std::int64_t offset, int whence);
  std::size_t read(void* bytes, std::size_t count);
  // Flushes, closes and renames to the final name.
  void commit();

  const std::string& path() const { return final_path; }
  // The name the bytes go to before commit(): the temporary file, or the device or pipe
  // written directly (for libraries that open the file by name themselves).
  const std::string& writing_path() const { return direct ? target_path : temporary_path; }

 private:
  void flush();
  [[noreturn]] void fail(const char* what, int error);

  std::string final_path, target_path, temporary_path;
  int fd = -1;
  int temporary_slot = -1;
  bool to_standard_output = false, direct = false, committed = false;
  std::vector<std::uint8_t> buffer;
};

// The file a write to PATH lands in: PATH itself, or the end of its chain of symbolic
// links (which need not exist yet).
std::string written_target(const std::string& path);

// Writes a whole file atomically.
void write_whole_file(const std::string& path, std::span<const std::uint8_t> bytes);

// Removes every temporary file not yet committed or removed, and from then on refuses to
// create one. Async-signal-safe: an ending signal's handler calls it before the process
// exits.
void remove_temporaries();

// The ordinary ending signals (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXCPU, SIGALRM, SIGUSR1,
// SIGUSR2, SIGPWR, SIGVTALRM, SIGPROF, SIGIO), whichever thread takes them, remove the
// temporaries, write `message` to standard error and end the process with status 128 +
// the signal's number. `message` must live for ever.
void end_on_ending_signals(const char* message);

}  // namespace platform
