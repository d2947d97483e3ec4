#include "services/data_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <string>

#include "machine/clock.h"
#include "machine/costs.h"
#include "machine/keyboard_queue.h"
#include "services/errors.h"
#include "services/number_scan.h"

namespace services {
namespace {

constexpr int highest_file_number = 255;
constexpr std::size_t buffer_size = 512;
constexpr int end_of_data = -1;
constexpr std::uint8_t end_of_data_mark = 26;

struct open_file {
  bool open = false;
  std::FILE* file = nullptr;
  std::array<std::uint8_t, buffer_size> buffer{};
  std::size_t count = 0, position = 0;
  // Cleared for good when the file gives no further byte or the end mark is met.
  bool more_data = false;
};

// Index = file number; entry 0 is never opened.
std::array<open_file, highest_file_number + 1> files;
// The file number the read in progress reads from; 0 when none.
int pending_read = 0;
std::uint64_t reads_made = 0;
// The cost of the operation in progress, charged when it finishes or before it raises.
machine::dots pending_cost = 0;

inline void settle() {
  const machine::dots cost = pending_cost;
  pending_cost = 0;
  machine::advance(cost);
}

// Charges work as it is done.
// Host: a field has no length limit and may never end (a device that gives bytes for
// ever), so the clock reaches every refresh while it is scanned: the refresh shows the
// screen and reads the viewer's events. An ordinary field still pays its whole cost at
// once, when it ends.
inline void charge(machine::dots cost) {
  pending_cost += cost;
  if (machine::virtual_now() + pending_cost >= machine::next_refresh()) settle();
}

[[noreturn]] void fail(error_number number) {
  settle();
  raise_error(number);
}

open_file& open_entry(int file_number) {
  if (file_number < 1 || file_number > highest_file_number || !files[file_number].open)
    fail(error_number::bad_file_name_or_number);
  return files[file_number];
}

// The next 512 bytes into the buffer, once it is used up; false at the end of the data.
[[gnu::noinline]] bool refill(open_file& f) {
  charge(machine::cost::buffer_refill);
  const block_read got = read_block(f.file, f.buffer);
  if (got.error != error_number::none) fail(got.error);
  if (got.count == 0) {
    f.more_data = false;
    return false;
  }
  f.count = got.count;
  f.position = 0;
  return true;
}

// The next byte of the data, or end_of_data. The end mark stays where it is, so every
// later read meets the end again. Inline, the refill and the refresh out of line: in
// WebAssembly a call that may reach a refresh costs the caller a check of the unwinding
// state after it, for every byte.
inline int next_byte(open_file& f) {
  if (!f.more_data) return end_of_data;
  if (f.position == f.count && !refill(f)) return end_of_data;
  charge(machine::cost::file_byte);
  const std::uint8_t byte = f.buffer[f.position++];
  if (byte == end_of_data_mark) {
    --f.position;
    f.more_data = false;
    return end_of_data;
  }
  return byte;
}

// Only ever right after next_byte gave a byte, so that byte is still in the buffer.
void put_back(open_file& f) { --f.position; }

// Where the bytes of a field come from: the file itself, refilled and charged as it goes,
// reaching refreshes.
struct file_bytes {
  open_file& f;
  int next() { return next_byte(f); }
  void back() { put_back(f); }
};

// Or only the bytes the buffer holds whose charges stay short of the next refresh, with
// no call that may reach one: in WebAssembly each such call costs a check of the
// unwinding state after it, for every byte. End of data where they run out (or the end
// mark comes): short is then set and what was read counts for nothing.
struct buffered_bytes {
  open_file& f;
  machine::dots room;  // to the next refresh
  bool short_of_bytes = false;
  int next() {
    if (f.position == f.count || pending_cost + machine::cost::file_byte >= room ||
        f.buffer[f.position] == end_of_data_mark) {
      short_of_bytes = true;
      return end_of_data;
    }
    pending_cost += machine::cost::file_byte;
    return f.buffer[f.position++];
  }
  void back() { --f.position; }
};

// One field into the scan, and what ends it: false when the data ends before it starts.
template <typename Bytes>
bool scan_field(Bytes& bytes, number_scan& scan) {
  int byte;
  do byte = bytes.next();
  while (byte == ' ');
  if (byte == end_of_data) return false;

  // A carriage return takes a line feed that follows it directly; anything else is left
  // for the next field.
  const auto take_line_feed = [&bytes] {
    const int next = bytes.next();
    if (next != end_of_data && next != '\n') bytes.back();
  };
  bool after_line_feed = false;
  for (;; byte = bytes.next()) {
    if (byte == end_of_data || byte == ',') return true;
    if (byte == ' ') break;
    if (byte == '\r') {
      if (after_line_feed) {
        after_line_feed = false;
        continue;
      }
      take_line_feed();
      return true;
    }
    if (byte == 0) continue;
    // Kept: a line feed does not end a field ("12 LF 34" reads as 1234), as on the PC.
    after_line_feed = byte == '\n';
    scan.feed(byte);
  }
  // Ended by a space: the spaces after it, and a comma or a carriage return after them.
  do byte = bytes.next();
  while (byte == ' ');
  if (byte == '\r')
    take_line_feed();
  else if (byte != ',' && byte != end_of_data)
    bytes.back();
  return true;
}

// The usual field, whole in the buffer and short of the next refresh, read without a
// call that may reach a refresh; false, with nothing changed, where it is not.
[[gnu::noinline]] bool scan_buffered_field(open_file& f, number_scan& scan) {
  if (!f.more_data) return false;
  const std::size_t position = f.position;
  const machine::dots cost = pending_cost;
  buffered_bytes bytes{f, machine::next_refresh() - machine::virtual_now()};
  if (scan_field(bytes, scan) && !bytes.short_of_bytes) return true;
  f.position = position;
  pending_cost = cost;
  scan = number_scan{};
  return false;
}

// The directory part of a name exists as a directory (no directory part: the current
// directory).
bool directory_part_exists(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  if (slash == std::string::npos) return true;
  const std::string directory = slash == 0 ? std::string("/") : name.substr(0, slash);
  struct stat st {};
  return stat(directory.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

error_number open_error_number(int error, const std::string& name) {
  switch (error) {
    case ENOENT:
      return directory_part_exists(name) ? error_number::file_not_found
                                         : error_number::path_not_found;
    case ENOTDIR:
      return error_number::path_not_found;
    case EACCES:
    case EPERM:
    case EISDIR:
      return error_number::path_file_access_error;
    // Another process holds the file: a sharing or lock conflict.
    case ETXTBSY:
    case EAGAIN:
    case EBUSY:
      return error_number::permission_denied;
    case ENAMETOOLONG:
      return error_number::bad_file_name;
    default:
      return error_number::file_not_found;
  }
}

void check_name(std::string_view name) {
  if (name.empty()) fail(error_number::bad_file_name_or_number);
  if (name.find('\0') != std::string_view::npos || name.size() >= PATH_MAX)
    fail(error_number::bad_file_name);
  // Host: a part of the name longer than a file name may be is refused here (64), not by
  // the host: not every file system says so (the browser's says the file is not found).
  for (std::size_t start = 0; start <= name.size();) {
    const std::size_t end = std::min(name.find('/', start), name.size());
    if (end - start > NAME_MAX) fail(error_number::bad_file_name);
    start = end + 1;
  }
}

// Closes the platform file of an entry and frees the entry; the error number of a
// failed close, or none.
error_number close_entry(open_file& f) {
  const int result = std::fclose(f.file);
  const int error = errno;
  f = open_file{};
  if (result == 0) return error_number::none;
  return error == EAGAIN ? error_number::permission_denied : error_number::path_file_access_error;
}

// At the end of a program and at start-up: a file opened for reading loses nothing on
// close, so a failing close is not reported here.
void close_every_file() {
  for (open_file& f : files)
    if (f.open) close_entry(f);
}

void reset_pending_read() { pending_read = 0; }

// How often the viewer's events are read while a read waits for its data.
constexpr int event_interval_ms = 10;

// Host: a pipe whose writer stays silent holds a read for as long as it likes; while it
// waits, the viewer's events are read, so that closing the window or Ctrl+C ends the run.
void wait_until_readable(int descriptor) {
  if (!machine::has_key_pump()) return;
  pollfd waiting{descriptor, POLLIN, 0};
  for (;;) {
    const int ready = ::poll(&waiting, 1, event_interval_ms);
    // Readable, at its end or failed: the read itself tells which.
    if (ready > 0 || (ready < 0 && errno != EINTR)) return;
    machine::pump_keys();
  }
}

}  // namespace

block_read read_block(std::FILE* file, std::span<std::uint8_t> buffer) {
  return read_block(fileno(file), buffer);
}

block_read read_block(int descriptor, std::span<std::uint8_t> buffer) {
  for (;;) {
    wait_until_readable(descriptor);
    ++reads_made;
    const ssize_t got = ::read(descriptor, buffer.data(), buffer.size());
    if (got >= 0) return {static_cast<std::size_t>(got), error_number::none};
    if (errno == EINTR) continue;
    return {0, errno == EAGAIN ? error_number::permission_denied
                               : error_number::path_file_access_error};
  }
}

std::uint64_t platform_reads() { return reads_made; }

std::FILE* open_for_reading(std::string_view file_name) {
  check_name(file_name);
  const std::string name(file_name);
  int fd;
  do {
    // Host: without O_NONBLOCK a named pipe with no writer would hold the open for ever.
    fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) fail(open_error_number(errno, name));
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // Host: a directory opens for reading on Linux; it is not a file to read (error 75).
  struct stat st {};
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    fail(error_number::path_file_access_error);
  }
  std::FILE* file = fdopen(fd, "rb");
  if (file == nullptr) {
    ::close(fd);
    fail(error_number::path_file_access_error);
  }
  // Every read goes through the caller's 512-byte buffer, straight from the descriptor.
  std::setvbuf(file, nullptr, _IONBF, 0);
  return file;
}

void open_input(std::string_view mode, int file_number, std::string_view file_name,
                int /*record_length*/) {
  pending_cost += machine::cost::service_call;
  const char letter =
      mode.empty() ? '\0' : static_cast<char>(std::toupper(static_cast<unsigned char>(mode[0])));
  if (letter != 'I' && letter != 'O' && letter != 'R' && letter != 'A' && letter != 'B')
    fail(error_number::bad_file_mode);
  check_name(file_name);
  if (file_number < 1 || file_number > highest_file_number)
    fail(error_number::bad_file_name_or_number);
  if (files[file_number].open) fail(error_number::file_already_open);
  // Mended: output, random, append and binary files would create or truncate a file;
  // this system reads files only.
  if (letter != 'I') fail(error_number::bad_file_mode);
  settle();
  std::FILE* file = open_for_reading(file_name);
  open_file& f = files[file_number];
  f = open_file{};
  f.open = true;
  f.file = file;
  f.more_data = true;
}

void read_number(int file_number, single& target) {
  pending_cost += machine::cost::service_call;
  open_file& f = open_entry(file_number);
  pending_read = file_number;

  number_scan scan;
  if (!scan_buffered_field(f, scan)) {
    file_bytes bytes{f};
    if (!scan_field(bytes, scan)) fail(error_number::input_past_end_of_file);
  }

  pending_cost += machine::cost::field_scan;
  const number_reading reading = scan.finish();
  if (reading.error != error_number::none) fail(reading.error);
  target = reading.value;
  pending_read = 0;
  settle();
}

std::int16_t at_end_of_file(int file_number) {
  pending_cost += machine::cost::service_call;
  open_file& f = open_entry(file_number);
  std::int16_t result = -1;
  if (f.more_data && next_byte(f) != end_of_data) {
    put_back(f);
    result = 0;
  }
  settle();
  return result;
}

void close_file(std::initializer_list<int> file_numbers) {
  pending_cost += machine::cost::service_call;
  error_number failure = error_number::none;
  auto close_one = [&failure](open_file& f) {
    if (!f.open) return;
    const error_number error = close_entry(f);
    if (failure == error_number::none) failure = error;
  };
  if (file_numbers.size() == 0) {
    for (open_file& f : files) close_one(f);
  } else {
    for (int number : file_numbers)
      if (number >= 1 && number <= highest_file_number) close_one(files[number]);
  }
  if (failure != error_number::none) fail(failure);
  settle();
}

void start_files() {
  close_every_file();
  pending_read = 0;
  pending_cost = 0;
  register_close_hook(close_every_file);
  register_error_reset(reset_pending_read);
}

}  // namespace services
