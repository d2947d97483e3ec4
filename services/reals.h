#pragma once
// Real numbers as the programs hold them: every variable is a single; expressions are
// evaluated with a 64-bit significand (long double is the x87 format on x86-64) and
// rounded to single when stored or passed. Conversions to integers round to nearest,
// a half to the even neighbour.
#include <cstdint>

#include "machine/clock.h"
#include "machine/costs.h"

namespace services {

using single = float;
using working = long double;
static_assert(sizeof(single) == 4);
static_assert(__LDBL_MANT_DIG__ == 64, "the working precision needs a 64-bit significand");

// Rounds to single precision, to nearest with ties to even: what a store does.
inline single store(working value) { return static_cast<single>(value); }

// Real to 16-bit and 32-bit integers: nearest, half to even; error 6 when out of range.
std::int16_t to_int16(working value);
std::int32_t to_int32(working value);

// The counting loop of both programs: store the start; test counter > limit before
// every pass; run the body (which may assign the counter); add the step with the
// working precision and store the sum. Each step charges a loop step.
template <typename Body>
void counting_loop(single& counter, working start, working limit, working step, Body body);

// The counting loop with an empty body: the programs' only wait. Each pass charges
// one pause pass to the virtual clock.
void counting_pause(single& counter, working start, working limit);

inline void charge_loop_step() { machine::advance(machine::cost::loop_step); }

template <typename Body>
void counting_loop(single& counter, working start, working limit, working step, Body body) {
  counter = store(start);
  while (!(static_cast<working>(counter) > limit)) {
    body();
    counter = store(static_cast<working>(counter) + step);
    charge_loop_step();
  }
}

}  // namespace services
