#pragma once
// Files the capture tool writes: each is written under a temporary name in its own
// folder and renamed to its final name only when it is complete, so a failed run (a
// full disk, a killed process) never leaves a half-written file under the final name.
// Standard output ("-") and devices or pipes are written directly.
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace tools {

// A write that could not be done: the message names the file and the reason.
struct output_failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class output_file {
 public:
  // Creates NAME.tmp-XXXXXX next to NAME, or takes standard output for "-".
  explicit output_file(std::string path);
  output_file(const output_file&) = delete;
  output_file& operator=(const output_file&) = delete;
  // Removes the temporary file unless commit() has succeeded.
  ~output_file();

  void write(const void* bytes, std::size_t count);
  void write(std::span<const std::uint8_t> bytes) { write(bytes.data(), bytes.size()); }
  void write(const std::string& text) { write(text.data(), text.size()); }
  // Flushes, closes and renames to the final name.
  void commit();

  const std::string& path() const { return final_path; }

 private:
  void flush();
  [[noreturn]] void fail(const char* what, int error);

  std::string final_path, temporary_path;
  int fd = -1;
  bool to_standard_output = false, direct = false, committed = false;
  std::vector<std::uint8_t> buffer;
};

// Writes a whole file atomically.
void write_whole_file(const std::string& path, std::span<const std::uint8_t> bytes);

// A folder to write frames into: created when missing, checked for writing.
void prepare_folder(const std::string& path);

// PATH made absolute against the current directory (the run changes directory).
std::string absolute_path(const std::string& path);

}  // namespace tools
