#pragma once
// Real numbers as the programs hold them. Every variable is a single; every expression
// is evaluated in the working precision (working.h) and rounded to single once, when it
// is stored or passed to a service as a real. The types hold that rule: arithmetic on
// singles yields a working value, a single is made from a working value only by
// rounding it, and neither turns into a float, a double or an integer on its own.
// Conversions to integers round to nearest, a half to the even neighbour.
#include <concepts>
#include <cstdint>
#include <iosfwd>
#include <limits>

#include "machine/clock.h"
#include "machine/costs.h"
#include "services/errors.h"
#include "services/working.h"

namespace services {

static_assert(sizeof(float) == 4 && std::numeric_limits<float>::is_iec559);

class single {
 public:
  single() = default;
  // A store: rounded to single, to nearest with ties to even.
  single(working value) : value_(to_float(value)) {}
  constexpr single(float value) : value_(value) {}
  constexpr single(double value) : value_(static_cast<float>(value)) {}
  template <std::integral I>
  requires(!std::same_as<I, bool>) constexpr single(I value) : value_(static_cast<float>(value)) {}
  // A long double is the working format on some hosts only.
  single(long double) = delete;

  // Loaded into an expression: exact.
  constexpr operator working() const { return working(value_); }

  // The IEEE binary32 value it holds, for the display's pixel rounding and for tests.
  friend constexpr float as_float(single s) { return s.value_; }

 private:
  float value_;
};
static_assert(sizeof(single) == 4);
constexpr float as_float(single s);
// A working value has no float of its own: it becomes one by a store, or by to_float.
float as_float(working) = delete;

// For test reports.
std::ostream& operator<<(std::ostream& out, single value);
std::ostream& operator<<(std::ostream& out, working value);

// ---- Real to integer ------------------------------------------------------------------

[[noreturn]] void raise_overflow();

// Real to 16-bit and 32-bit integers: nearest, half to even; error 6 when out of range.
inline std::int16_t to_int16(working value) {
  const std::int64_t n = nearest_integer(value);
  if (n < -32768 || n > 32767) raise_overflow();
  return static_cast<std::int16_t>(n);
}
// A single that holds a whole number of the 16-bit range, the loop counters above all,
// converts without the working precision's rounding; the result is the same.
template <std::same_as<single> Single>
inline std::int16_t to_int16(Single value) {
  const float f = as_float(value);
  if (f >= -32768.0f && f <= 32767.0f) {
    const auto whole = static_cast<std::int32_t>(f);
    if (static_cast<float>(whole) == f) return static_cast<std::int16_t>(whole);
  }
  return to_int16(working(value));
}
inline std::int32_t to_int32(working value) {
  const std::int64_t n = nearest_integer(value);
  if (n < INT32_MIN || n > INT32_MAX) raise_overflow();
  return static_cast<std::int32_t>(n);
}

// 10^k nearest in the working precision, for k from 0 to 400.
working power_of_ten(int k);

// ---- Counting loops -------------------------------------------------------------------

// The counting loop of both programs: store the start; test counter > limit before
// every pass; run the body (which may assign the counter); add the step with the
// working precision and store the sum. Each step charges a loop step.
template <typename Body>
void counting_loop(single& counter, working start, working limit, working step, Body body);

// The counting loop with an empty body: the programs' only wait. Each pass charges
// one pause pass to the virtual clock.
void counting_pause(single& counter, working start, working limit);

inline void charge_loop_step() { machine::advance(machine::cost::loop_step); }

// Whether a working value is a single's value, exactly.
inline bool is_single_value(working value) { return working(to_float(value)) == value; }

// The sum of two singles rounded once from the working precision is their sum rounded
// in single precision (a significand of 64 bits holds more than twice 24 + 2 bits), so
// a loop whose step and limit are singles, as every loop of the programs is, steps and
// tests in single arithmetic with the same results.
inline single sum_of_singles(single a, float b) { return as_float(a) + b; }

template <typename Body>
void counting_loop(single& counter, working start, working limit, working step, Body body) {
  counter = start;
  if (is_single_value(step) && is_single_value(limit)) {
    const float single_step = to_float(step), single_limit = to_float(limit);
    while (!(as_float(counter) > single_limit)) {
      body();
      counter = sum_of_singles(counter, single_step);
      charge_loop_step();
    }
    return;
  }
  while (!(counter > limit)) {
    body();
    counter = counter + step;
    charge_loop_step();
  }
}

}  // namespace services
