// Any bytes as a numeric data file: every number is read until the data runs out. The
// reader may only ever report overflow (6), a contradicting type mark (13) and the end
// of the data (62); it must end within one read per byte, read the file once per 512
// bytes, and give finite singles.
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "display/display.h"
#include "machine/clock.h"
#include "services/data_file.h"
#include "services/errors.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

using fuzz_input::check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_input::start();

  const int fd = fuzz_input::memory_file("fields", data, size);
  const std::uint64_t reads_before = services::platform_reads();
  services::open_input("i", 1, fuzz_input::path_of(fd));

  // Every read takes at least one byte, so size + 1 reads reach the end.
  bool ended = false;
  for (std::size_t i = 0; i <= size + 1 && !ended; ++i) {
    const std::int16_t at_end = services::at_end_of_file(1);
    check(at_end == 0 || at_end == -1);
    services::single value = 12345.0f;
    try {
      services::read_number(1, value);
      check(at_end == 0);
      check(std::isfinite(services::as_float(value)));
    } catch (const services::trapped_error& e) {
      check(e.number == 6 || e.number == 13 || e.number == 62);
      check(value == 12345.0f);  // a failed read stores nothing
      if (e.number == 62) ended = true;
    }
  }
  check(ended);
  check(services::at_end_of_file(1) == -1);
  check(services::platform_reads() - reads_before <= size / 512 + 2);
  services::close_file({1});
  close(fd);
  return 0;
}
