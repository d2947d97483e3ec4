#include "services/keys.h"

#include <unistd.h>

#include <cmath>

#include "machine/clock.h"
#include "machine/costs.h"
#include "machine/keyboard_queue.h"
#include "services/data_file.h"
#include "services/errors.h"

namespace services {
namespace {

// The 24-bit state of the random sequence; its start value is part of the demo's look.
constexpr std::uint32_t random_start = 327680;
std::uint32_t random_state = random_start;

}  // namespace

std::string poll_key() {
  machine::advance(machine::cost::service_call);
  if (input_redirected()) {
    std::uint8_t byte;
    if (read_block(STDIN_FILENO, {&byte, 1}).count != 1) end_program();
    return std::string(1, static_cast<char>(byte));
  }
  machine::pump_keys();
  std::optional<std::string> key = machine::take_key();
  if (!key) return {};
  // The enhanced keyboard's separate cursor block gives 224 or 240 with its scan code.
  if (key->size() == 2 && (static_cast<unsigned char>((*key)[0]) == 224 ||
                           static_cast<unsigned char>((*key)[0]) == 240))
    (*key)[0] = '\0';
  return *key;
}

std::string character_string(int code) {
  if (code < 0 || code > 255) raise_error(error_number::illegal_function_call);
  return std::string(1, static_cast<char>(code));
}

void reset_random() { random_state = random_start; }

single next_random() {
  random_state = (random_state * 16598013u + 12820163u) & 0xFFFFFFu;
  machine::advance(machine::cost::service_call + machine::cost::random_step);
  // Exact in any precision: a 24-bit integer over 2^24.
  return static_cast<float>(random_state) / 16777216.0f;
}

namespace {
void check_angle(working x) {
  if (!(x <= 2147483648.0 && x >= -2147483648.0)) raise_error(error_number::illegal_function_call);
}
}  // namespace

// Host: our own sine and cosine on every host, correctly rounded in the working precision, so
// every build draws the same outline; the C library's long double sine is off by one
// unit in the last place for some of the outline's angles.
working sine(working x) {
  check_angle(x);
  machine::advance(machine::cost::service_call + machine::cost::trigonometry);
  return from_extended(extended::sine(to_extended(x)));
}

working cosine(working x) {
  check_angle(x);
  machine::advance(machine::cost::service_call + machine::cost::trigonometry);
  return from_extended(extended::cosine(to_extended(x)));
}

}  // namespace services
