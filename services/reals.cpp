/*
 * Prints reals, supplies the powers of ten that number reading scales by, and runs the empty
 * counting loop that passes virtual time. The powers are tabled once and shared by later calls;
 * the pause advances the clock by one charge per pass.
 */
#include "services/reals.h"

#include <array>
#include <bit>
#include <ostream>

#include "machine/clock.h"
#include "machine/costs.h"
#include "services/errors.h"

namespace services {

void raise_overflow() { raise_error(error_number::overflow); }

std::ostream& operator<<(std::ostream& out, single value) { return out << as_float(value); }

std::ostream& operator<<(std::ostream& out, working value) {
  const extended::real r = to_extended(value);
  return out << to_double(value) << " (" << std::hex << r.sign_exponent << ':' << r.significand
             << std::dec << ')';
}

namespace {

// Host: 10^k as a multi-word integer, least significant word first, rounded from it into
// the working precision: exact, so every host gives the same bits.
struct powers_of_ten {
  std::array<working, 401> value;
  powers_of_ten() {
    std::array<std::uint64_t, 24> words{};  // 10^400 < 2^1329
    words[0] = 1;
    for (int k = 0; k <= 400; ++k) {
      if (k > 0) {
        std::uint64_t carry = 0;
        for (std::uint64_t& w : words) {
          // Low words come first so that each carry reaches the next word; a sum smaller than
          // p.low has wrapped and adds one to that carry.
          const extended::double_word p = extended::product(w, 10);
          w = p.low + carry;
          carry = p.high + (w < p.low ? 1 : 0);
        }
      }
      const extended::leading_part top = extended::leading_bits(words);
      value[k] = from_extended(extended::make(false, top.m, top.e));
    }
  }
};

}  // namespace

working power_of_ten(int k) {
  // Built on the first call; k indexes it directly, so it must lie in range.
  static const powers_of_ten table;
  return table.value[k];
}

void counting_pause(single& counter, working start, working limit) {
  counter = start;
  if (is_single_value(limit)) {  // as in counting_loop
    const float single_limit = to_float(limit);
    // From 1 to 3 makes three passes and leaves the counter at 4; a start above the limit makes
    // none.
    while (!(as_float(counter) > single_limit)) {
      counter = sum_of_singles(counter, 1.0f);
      machine::advance(machine::cost::pause_pass);
    }
    return;
  }
  while (!(counter > limit)) {
    counter = counter + 1;
    machine::advance(machine::cost::pause_pass);
  }
}

}  // namespace services
