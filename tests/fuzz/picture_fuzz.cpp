// Any bytes as a picture file. A load either stores exactly the header's length of data
// at its address inside the mode-13 window, or refuses an address outside it (5) with
// the window untouched, or stores what a short file gave and reports it (54). It never
// writes anywhere else and never leaves the file open.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "display/display.h"
#include "display/picture.h"
#include "machine/clock.h"
#include "services/data_file.h"
#include "services/errors.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

using fuzz_input::check;

std::array<std::uint8_t, display::mode13_window_size> before;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_input::start();
  display::set_screen_mode(13);

  const int fd = fuzz_input::memory_file("picture", data, size);
  auto& window = display::state().mode13_window;
  window.fill(0x5A);
  before = window;

  int error = 0;
  try {
    display::load_picture(fuzz_input::path_of(fd));
  } catch (const services::trapped_error& e) {
    error = e.number;
  }
  close(fd);

  if (size < 7) {
    check(error == 54 && window == before);
    return 0;
  }
  const std::size_t segment = data[1] | data[2] << 8;
  const std::size_t offset = data[3] | data[4] << 8;
  const std::size_t length = data[5] | data[6] << 8;
  const std::size_t address = segment * 16 + offset;
  if (address < 0xA0000 || address + length > 0xB0000) {
    check(error == 5 && window == before);
    return 0;
  }
  const std::size_t start = address - 0xA0000;
  const std::size_t stored = std::min(length, size - 7);
  check(error == (stored < length ? 54 : 0));
  check(std::memcmp(window.data() + start, data + 7, stored) == 0);
  check(std::memcmp(window.data(), before.data(), start) == 0);
  check(std::memcmp(window.data() + start + stored, before.data() + start + stored,
                    window.size() - start - stored) == 0);
  return 0;
}
