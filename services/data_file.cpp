#include "services/data_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <string>

#include "platform/clock.h"
#include "platform/costs.h"
#include "services/errors.h"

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
platform::dots pending_cost = 0;

void settle() {
  const platform::dots cost = pending_cost;
  pending_cost = 0;
  platform::advance(cost);
}

[[noreturn]] void fail(int number) {
  settle();
  raise_error(number);
}

open_file& open_entry(int file_number) {
  if (file_number < 1 || file_number > highest_file_number || !files[file_number].open) fail(52);
  return files[file_number];
}

// The next byte of the data, or end_of_data. The end mark stays where it is, so every
// later read meets the end again.
int next_byte(open_file& f) {
  if (!f.more_data) return end_of_data;
  if (f.position == f.count) {
    pending_cost += platform::cost::buffer_refill;
    const block_read got = read_block(f.file, f.buffer);
    if (got.error != 0) fail(got.error);
    if (got.count == 0) {
      f.more_data = false;
      return end_of_data;
    }
    f.count = got.count;
    f.position = 0;
  }
  pending_cost += platform::cost::file_byte;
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

bool is_blank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

int digit_value(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

// 10^k for k from 0 to 27 is exact in the 64-bit significand (5^27 < 2^64).
long double power_of_ten(int k) {
  if (k <= 27) {
    long double p = 1.0L;
    for (int i = 0; i < k; ++i) p *= 10.0L;
    return p;
  }
  return std::pow(10.0L, static_cast<long double>(k));
}

// The number scan of one field, fed byte by byte as the field streams in, so a field of
// any length costs constant memory.
struct number_scan {
  enum class phase {
    start,            // blanks, a sign, '&', digits, '.', an exponent letter
    ampersand,        // after '&': 'H', 'O' or the first octal digit
    radix_digits,     // hexadecimal or octal digits
    mantissa,         // after a sign or a digit
    exponent_start,   // after 'E' or 'D': a sign or digits
    exponent_digits,  // after the exponent's sign or a digit
    stopped,
  };
  phase at = phase::start;
  bool blank_before = false;  // the previous byte was a skipped blank
  int error = 0;              // set when a type mark contradicts the number

  // Decimal: up to 18 significant digits, the power of ten they are scaled by, and the
  // written exponent (saturated far beyond the clamp).
  std::uint64_t mantissa = 0;
  int significant = 0;
  std::int64_t scale = 0;
  bool negative = false, point = false, exponent_letter = false, exponent_negative = false;
  std::int64_t exponent = 0;
  bool digits = false;

  // "&H" and "&O" integers: accumulated in 32 bits; too_big once beyond 65535.
  int radix = 8;
  std::uint32_t integer = 0;
  bool radix_number = false, too_big = false;

  void feed(int c) {
    switch (at) {
      case phase::stopped:
        return;
      case phase::ampersand:
        if (c == 'h' || c == 'H') {
          radix = 16;
          at = phase::radix_digits;
          return;
        }
        at = phase::radix_digits;
        if (c == 'o' || c == 'O') return;
        [[fallthrough]];
      case phase::radix_digits:
        if (digit_value(c) < radix) {
          digits = true;
          integer = integer * static_cast<std::uint32_t>(radix) +
                    static_cast<std::uint32_t>(digit_value(c));
          if (integer > 0xFFFF) {
            too_big = true;
            integer &= 0xFFFF;
          }
        } else {
          stop(c, true);
        }
        return;
      default:
        break;
    }
    if (is_blank(c)) {
      blank_before = true;
      return;
    }
    const bool directly = !blank_before;
    blank_before = false;
    const int value = digit_value(c);
    switch (at) {
      case phase::start:
        if (c == '&') {
          radix_number = true;
          at = phase::ampersand;
          return;
        }
        if (c == '+' || c == '-') {
          negative = c == '-';
          at = phase::mantissa;
          return;
        }
        at = phase::mantissa;
        [[fallthrough]];
      case phase::mantissa:
        if (value < 10) {
          take_mantissa_digit(value);
        } else if (c == '.' && !point) {
          point = true;
        } else if (c == 'e' || c == 'E' || c == 'd' || c == 'D') {
          exponent_letter = true;
          at = phase::exponent_start;
        } else {
          stop(c, directly);
        }
        return;
      case phase::exponent_start:
        if (c == '+' || c == '-') {
          exponent_negative = c == '-';
          at = phase::exponent_digits;
          return;
        }
        at = phase::exponent_digits;
        [[fallthrough]];
      case phase::exponent_digits:
        if (value < 10) {
          if (exponent < 1'000'000'000) exponent = exponent * 10 + value;
        } else {
          stop(c, directly);
        }
        return;
      default:
        return;
    }
  }

  void take_mantissa_digit(int value) {
    digits = true;
    if (mantissa == 0 && value == 0) {
      if (point) --scale;  // a leading zero after the point still moves the digits down
    } else if (significant < 18) {
      mantissa = mantissa * 10 + static_cast<std::uint64_t>(value);
      ++significant;
      if (point) --scale;
    } else if (!point) {
      ++scale;  // digits past the 18th only scale the value by tens
    }
    // Saturate: an endless run of digits must not overflow the count.
    if (scale > 1'000'000'000) scale = 1'000'000'000;
    if (scale < -1'000'000'000) scale = -1'000'000'000;
  }

  // The scan ends at c. A type mark directly after the number is checked.
  void stop(int c, bool directly) {
    at = phase::stopped;
    if (!directly) return;
    const bool written_as_real = !radix_number && (point || exponent_letter);
    if (c == '%') {
      if (written_as_real)
        error = 13;
      else if (!radix_number && digits) {
        const long double v = decimal_value();
        if (v < -32768.0L || v > 32767.0L) error = 13;
      }
    } else if (c == '&') {
      if (written_as_real) error = 13;
    }
  }

  long double decimal_value() const {
    if (mantissa == 0) return 0.0L;
    std::int64_t k = scale + (exponent_negative ? -exponent : exponent);
    if (k < -346) k = -346;
    if (k > 314) k = 314;
    long double v = static_cast<long double>(mantissa);
    v = k >= 0 ? v * power_of_ten(static_cast<int>(k)) : v / power_of_ten(static_cast<int>(-k));
    return negative ? -v : v;
  }

  // The single the field reads as, or raises 13 (type mark) or 6 (overflow).
  single finish() {
    if (error != 0) fail(error);
    if (!digits) return 0.0f;
    if (radix_number) {
      if (too_big) fail(6);
      return static_cast<single>(static_cast<std::int16_t>(static_cast<std::uint16_t>(integer)));
    }
    const double as_double = static_cast<double>(decimal_value());
    if (std::isinf(as_double)) fail(6);
    const single as_single = static_cast<single>(as_double);
    if (std::isinf(as_single)) fail(6);
    return as_single;
  }
};

enum class field_end { comma, space, carriage_return, data_end };

// A carriage return takes a line feed that follows it directly; anything else is left
// for the next field.
void take_line_feed(open_file& f) {
  const int next = next_byte(f);
  if (next != end_of_data && next != '\n') put_back(f);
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

int open_error_number(int error, const std::string& name) {
  switch (error) {
    case ENOENT:
      return directory_part_exists(name) ? 53 : 76;
    case ENOTDIR:
      return 76;
    case EACCES:
    case EPERM:
    case EISDIR:
      return 75;
    // Another process holds the file: a sharing or lock conflict.
    case ETXTBSY:
    case EAGAIN:
    case EBUSY:
      return 70;
    case ENAMETOOLONG:
      return 64;
    default:
      return 53;
  }
}

void check_name(std::string_view name) {
  if (name.empty()) fail(52);
  if (name.find('\0') != std::string_view::npos || name.size() >= PATH_MAX) fail(64);
}

// Closes the platform file of an entry and frees the entry; the error number of a
// failed close, or 0.
int close_entry(open_file& f) {
  const int result = std::fclose(f.file);
  const int error = errno;
  f = open_file{};
  if (result == 0) return 0;
  return error == EAGAIN ? 70 : 75;
}

// At the end of a program and at start-up: a file opened for reading loses nothing on
// close, so a failing close is not reported here.
void close_every_file() {
  for (open_file& f : files)
    if (f.open) close_entry(f);
}

void reset_pending_read() { pending_read = 0; }

}  // namespace

block_read read_block(std::FILE* file, std::span<std::uint8_t> buffer) {
  for (;;) {
    ++reads_made;
    const ssize_t got = ::read(fileno(file), buffer.data(), buffer.size());
    if (got >= 0) return {static_cast<std::size_t>(got), 0};
    if (errno == EINTR) continue;
    return {0, errno == EAGAIN ? 70 : 75};
  }
}

std::uint64_t platform_reads() { return reads_made; }

std::FILE* open_for_reading(std::string_view file_name) {
  check_name(file_name);
  const std::string name(file_name);
  int fd;
  do {
    // Without O_NONBLOCK a named pipe with no writer would hold the open for ever.
    fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) fail(open_error_number(errno, name));
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // A directory opens for reading on Linux; it is not a file to read.
  struct stat st {};
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    fail(75);
  }
  std::FILE* file = fdopen(fd, "rb");
  if (file == nullptr) {
    ::close(fd);
    fail(75);
  }
  // Every read goes through the caller's 512-byte buffer, straight from the descriptor.
  std::setvbuf(file, nullptr, _IONBF, 0);
  return file;
}

void open_input(std::string_view mode, int file_number, std::string_view file_name,
                int /*record_length*/) {
  pending_cost += platform::cost::service_call;
  const char letter =
      mode.empty() ? '\0' : static_cast<char>(std::toupper(static_cast<unsigned char>(mode[0])));
  if (letter != 'I' && letter != 'O' && letter != 'R' && letter != 'A' && letter != 'B') fail(54);
  check_name(file_name);
  if (file_number < 1 || file_number > highest_file_number) fail(52);
  if (files[file_number].open) fail(55);
  // Output, random, append and binary files are not part of this system.
  if (letter != 'I') fail(54);
  settle();
  std::FILE* file = open_for_reading(file_name);
  open_file& f = files[file_number];
  f = open_file{};
  f.open = true;
  f.file = file;
  f.more_data = true;
}

void read_number(int file_number, single& target) {
  pending_cost += platform::cost::service_call;
  open_file& f = open_entry(file_number);
  pending_read = file_number;

  int byte;
  do byte = next_byte(f);
  while (byte == ' ');
  if (byte == end_of_data) fail(62);

  number_scan scan;
  field_end ending = field_end::data_end;
  bool after_line_feed = false;
  for (;; byte = next_byte(f)) {
    if (byte == end_of_data) {
      ending = field_end::data_end;
      break;
    }
    if (byte == ',') {
      ending = field_end::comma;
      break;
    }
    if (byte == ' ') {
      ending = field_end::space;
      break;
    }
    if (byte == '\r') {
      if (after_line_feed) {
        after_line_feed = false;
        continue;
      }
      take_line_feed(f);
      ending = field_end::carriage_return;
      break;
    }
    if (byte == 0) continue;
    after_line_feed = byte == '\n';
    scan.feed(byte);
  }

  if (ending == field_end::space) {
    do byte = next_byte(f);
    while (byte == ' ');
    if (byte == '\r')
      take_line_feed(f);
    else if (byte != ',' && byte != end_of_data)
      put_back(f);
  }

  pending_cost += platform::cost::field_scan;
  target = scan.finish();
  pending_read = 0;
  settle();
}

std::int16_t at_end_of_file(int file_number) {
  pending_cost += platform::cost::service_call;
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
  pending_cost += platform::cost::service_call;
  int failure = 0;
  auto close_one = [&failure](open_file& f) {
    if (!f.open) return;
    const int error = close_entry(f);
    if (failure == 0) failure = error;
  };
  if (file_numbers.size() == 0) {
    for (open_file& f : files) close_one(f);
  } else {
    for (int number : file_numbers)
      if (number >= 1 && number <= highest_file_number) close_one(files[number]);
  }
  if (failure != 0) fail(failure);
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
