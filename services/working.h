#pragma once
// The working precision: every expression of the programs is evaluated with a 64-bit
// significand and the exponent range of the x87 extended format, rounding to nearest
// with ties to even after each operation. It is the host's long double where that is
// the x87 format; elsewhere (and with KORVAN_SOFT_WORKING) it is the software format of
// extended_real.h, which gives the same bits for every operation.
//
// A working value converts from integers, floats and doubles exactly and into nothing
// implicitly: it becomes a single by a store (services::single), a double or an integer
// only through the named conversions.
#include <concepts>
#include <cstdint>
#include <cstring>

#include "services/extended_real.h"

#if defined(KORVAN_SOFT_WORKING) || !defined(__LDBL_MANT_DIG__) || __LDBL_MANT_DIG__ != 64
#define KORVAN_WORKING_IN_SOFTWARE 1
#else
#define KORVAN_WORKING_IN_SOFTWARE 0
#endif

namespace services {

class working {
 public:
#if KORVAN_WORKING_IN_SOFTWARE
  using representation = extended::real;
#else
  using representation = long double;
#endif

  working() = default;
  template <std::integral I>
  requires(!std::same_as<I, bool>) constexpr working(I value) : value_(from_integer(value)) {}
  constexpr working(float value) : value_(from_float(value)) {}
  constexpr working(double value) : value_(from_double(value)) {}
  // A long double is the working format on some hosts only: write a double or a single.
  working(long double) = delete;

  static constexpr working from_representation(representation r) {
    working w;
    w.value_ = r;
    return w;
  }
  constexpr representation raw() const { return value_; }

 private:
  template <std::integral I>
  static constexpr representation from_integer(I value) {
#if KORVAN_WORKING_IN_SOFTWARE
    if constexpr (std::is_signed_v<I>)
      return extended::from_integer(value);
    else
      return extended::from_unsigned(false, value);
#else
    return static_cast<long double>(value);
#endif
  }
  static constexpr representation from_float(float value) {
#if KORVAN_WORKING_IN_SOFTWARE
    return extended::from_float(value);
#else
    return value;
#endif
  }
  static constexpr representation from_double(double value) {
#if KORVAN_WORKING_IN_SOFTWARE
    return extended::from_double(value);
#else
    return value;
#endif
  }

  representation value_;
};

// ---- Arithmetic: each operation rounded once ----------------------------------------

#if KORVAN_WORKING_IN_SOFTWARE
#define KORVAN_WORKING_OPERATION(op, soft, hard)                 \
  inline working operator op(working a, working b) {             \
    return working::from_representation(soft(a.raw(), b.raw())); \
  }
#define KORVAN_WORKING_TEST(op, soft, hard) \
  inline bool operator op(working a, working b) { return soft; }
#else
#define KORVAN_WORKING_OPERATION(op, soft, hard)               \
  inline working operator op(working a, working b) {           \
    return working::from_representation(a.raw() hard b.raw()); \
  }
#define KORVAN_WORKING_TEST(op, soft, hard) \
  inline bool operator op(working a, working b) { return a.raw() hard b.raw(); }
#endif

KORVAN_WORKING_OPERATION(+, extended::add, +)
KORVAN_WORKING_OPERATION(-, extended::subtract, -)
KORVAN_WORKING_OPERATION(*, extended::multiply, *)
KORVAN_WORKING_OPERATION(/, extended::divide, /)

// Exact comparisons; a NaN compares unequal to everything, itself included.
KORVAN_WORKING_TEST(==, extended::equal(a.raw(), b.raw()), ==)
KORVAN_WORKING_TEST(!=, !extended::equal(a.raw(), b.raw()), !=)
KORVAN_WORKING_TEST(<, extended::less(a.raw(), b.raw()), <)
KORVAN_WORKING_TEST(<=, extended::less_equal(a.raw(), b.raw()), <=)
KORVAN_WORKING_TEST(>, extended::less(b.raw(), a.raw()), >)
KORVAN_WORKING_TEST(>=, extended::less_equal(b.raw(), a.raw()), >=)

#undef KORVAN_WORKING_OPERATION
#undef KORVAN_WORKING_TEST

inline working operator-(working a) {
#if KORVAN_WORKING_IN_SOFTWARE
  return working::from_representation(extended::negate(a.raw()));
#else
  return working::from_representation(-a.raw());
#endif
}

// ---- Conversions out of the working precision --------------------------------------

// Rounded to nearest, ties to even.
constexpr float to_float(working a) {
#if KORVAN_WORKING_IN_SOFTWARE
  return extended::to_float(a.raw());
#else
  return static_cast<float>(a.raw());
#endif
}
constexpr double to_double(working a) {
#if KORVAN_WORKING_IN_SOFTWARE
  return extended::to_double(a.raw());
#else
  return static_cast<double>(a.raw());
#endif
}

// The nearest integer, a half to the even neighbour; INT64_MIN when it lies outside the
// 64-bit range or the value is not a number (as the x87 unit's integer store gives it).
inline std::int64_t nearest_integer(working a) {
#if KORVAN_WORKING_IN_SOFTWARE
  std::int64_t n;
  return extended::to_nearest_integer(a.raw(), n) ? n : INT64_MIN;
#elif defined(__x86_64__) || defined(__i386__)
  // The integer store rounds by the unit's rounding mode, which is never changed from
  // nearest-even.
  std::int64_t n;
  asm("fistpll %0" : "=m"(n) : "t"(a.raw()) : "st");
  return n;
#else
  return __builtin_llrintl(a.raw());
#endif
}

// The 80-bit format of a working value, and back: for the software sine and cosine on
// either kind of working value, and for tests.
inline extended::real to_extended(working a) {
#if KORVAN_WORKING_IN_SOFTWARE
  return a.raw();
#else
  const long double value = a.raw();
  extended::real r;
  std::memcpy(&r.significand, &value, 8);
  std::memcpy(&r.sign_exponent, reinterpret_cast<const unsigned char*>(&value) + 8, 2);
  return r;
#endif
}
inline working from_extended(extended::real r) {
#if KORVAN_WORKING_IN_SOFTWARE
  return working::from_representation(r);
#else
  long double value = 0;
  std::memcpy(&value, &r.significand, 8);
  std::memcpy(reinterpret_cast<unsigned char*>(&value) + 8, &r.sign_exponent, 2);
  return working::from_representation(value);
#endif
}

}  // namespace services
