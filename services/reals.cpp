#include "services/reals.h"

#include <cmath>

#include "machine/clock.h"
#include "machine/costs.h"
#include "services/errors.h"

namespace services {
namespace {

// Nearest integer, a half to the even neighbour (the FPU's rounding mode is never
// changed, so nearbyintl rounds that way).
working round_half_even(working value) { return std::nearbyintl(value); }

}  // namespace

std::int16_t to_int16(working value) {
  const working rounded = round_half_even(value);
  if (!(rounded >= -32768.0L && rounded <= 32767.0L)) raise_error(error_number::overflow);
  return static_cast<std::int16_t>(rounded);
}

std::int32_t to_int32(working value) {
  const working rounded = round_half_even(value);
  if (!(rounded >= -2147483648.0L && rounded <= 2147483647.0L)) raise_error(error_number::overflow);
  return static_cast<std::int32_t>(rounded);
}

void counting_pause(single& counter, working start, working limit) {
  counter = store(start);
  while (!(static_cast<working>(counter) > limit)) {
    counter = store(static_cast<working>(counter) + 1);
    machine::advance(machine::cost::pause_pass);
  }
}

}  // namespace services
