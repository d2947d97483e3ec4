#pragma once
// What the fuzz targets of the file readers share: a failed expectation stops the
// fuzzer, the services start as for one statement of a program under the trap, and the
// fuzzer's bytes become a file that the services open by name.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/runner.h"
#include "services/data_file.h"
#include "services/errors.h"

namespace fuzz_input {

inline void check(bool condition) {
  if (!condition) __builtin_trap();
}

inline void start() {
  platform::start_machine({"FUZZ    "});
  services::set_redirection(true, true);
  services::set_error_trap();
}

// The bytes as an in-memory file; returns its descriptor (the caller closes it).
inline int memory_file(const char* name, const std::uint8_t* data, std::size_t size) {
  const int fd = memfd_create(name, MFD_CLOEXEC);
  check(fd >= 0);
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = write(fd, data + done, size - done);
    check(n > 0);
    done += static_cast<std::size_t>(n);
  }
  return fd;
}

inline std::string path_of(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace fuzz_input
