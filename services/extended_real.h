#pragma once
// The 80-bit extended real format in software: a sign, a 15-bit biased exponent and a
// 64-bit significand with its leading bit. Every operation gives the bits the x87 unit
// gives with its exceptions masked, rounding to nearest with ties to even and precision
// control at 64 bits: subnormals, overflow to infinity, signed zeros and the unit's NaN
// rules included. Built from exact integer arithmetic (128-bit products and quotients),
// never from a wider float rounded a second time. This is the working precision where
// the host's long double is another format.
//
// Operands are the encodings these functions produce: zeros, subnormals, normals,
// infinities and NaNs. Pseudo-denormals read as the value the unit gives them;
// unnormals and the other encodings with a clear leading bit never arise.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <span>

namespace services::extended {

// The bits of one type read as another of the same size. The C++ library of Debian's
// emscripten lacks std::bit_cast; the compilers' builtin serves on every host.
template <typename To, typename From>
constexpr To bits_as(const From& from) {
  static_assert(sizeof(To) == sizeof(From));
  return __builtin_bit_cast(To, from);
}

__extension__ using u128 = unsigned __int128;

struct real {
  std::uint64_t significand;    // bit 63 is the leading bit; clear only in subnormals and 0
  std::uint16_t sign_exponent;  // bit 15 the sign, bits 0-14 the exponent biased by 16383
};

constexpr int bias = 16383;
constexpr std::uint16_t exponent_mask = 0x7FFF;
constexpr std::uint16_t sign_bit = 0x8000;
constexpr std::uint64_t leading_bit = std::uint64_t{1} << 63;
constexpr std::uint64_t quiet_bit = std::uint64_t{1} << 62;
// The NaN that an invalid operation gives: the unit's "real indefinite".
constexpr real indefinite{leading_bit | quiet_bit, sign_bit | exponent_mask};

constexpr bool negative(real a) { return (a.sign_exponent & sign_bit) != 0; }
constexpr int exponent_field(real a) { return a.sign_exponent & exponent_mask; }
constexpr bool is_nan(real a) {
  return exponent_field(a) == exponent_mask && (a.significand << 1) != 0;
}
constexpr bool is_infinite(real a) {
  return exponent_field(a) == exponent_mask && (a.significand << 1) == 0;
}
constexpr bool is_zero(real a) { return exponent_field(a) == 0 && a.significand == 0; }
constexpr real infinity(bool minus) {
  return {leading_bit, static_cast<std::uint16_t>((minus ? sign_bit : 0) | exponent_mask)};
}
constexpr real zero(bool minus) { return {0, minus ? sign_bit : std::uint16_t{0}}; }
constexpr real with_sign(real a, bool minus) {
  return {a.significand,
          static_cast<std::uint16_t>((a.sign_exponent & exponent_mask) | (minus ? sign_bit : 0))};
}
constexpr real negate(real a) {
  return {a.significand, static_cast<std::uint16_t>(a.sign_exponent ^ sign_bit)};
}

// ---- Rounding an exact value into a binary format ---------------------------------

// A binary format: significand bits with the leading one, and the exponent bias; the
// largest biased exponent of a finite number is 2 bias.
struct binary_format {
  int precision;
  int bias;
};
constexpr binary_format extended_format{64, bias};
constexpr binary_format single_format{24, 127};
constexpr binary_format double_format{53, 1023};

// A rounded magnitude: the significand (the leading one in bit precision - 1 for normal
// numbers) and the biased exponent, 0 for subnormals and zero, 2 bias + 1 for infinity.
struct rounded {
  std::uint64_t significand;
  int biased_exponent;
};

// m * 2^e, m > 0, rounded to nearest with ties to even into the format. The lowest bit
// of m may stand for bits that were cut off (a sticky bit) when m has at least two more
// bits than the format keeps.
constexpr rounded round_into(u128 m, int e, binary_format f) {
  const int length = 128 - (static_cast<std::uint64_t>(m >> 64) != 0
                                ? std::countl_zero(static_cast<std::uint64_t>(m >> 64))
                                : 64 + std::countl_zero(static_cast<std::uint64_t>(m)));
  const int leading = e + length - 1;
  const int lowest_kept = std::max(leading, 1 - f.bias) - (f.precision - 1);
  const int shift = lowest_kept - e;
  u128 kept;
  if (shift <= 0) {
    kept = m << -shift;
  } else if (shift > 128) {
    kept = 0;
  } else {
    kept = shift == 128 ? 0 : m >> shift;
    const u128 rest = shift == 128 ? m : m & ((u128{1} << shift) - 1);
    const u128 half = u128{1} << (shift - 1);
    if (rest > half || (rest == half && (kept & 1) != 0)) ++kept;
  }
  int lowest = lowest_kept;
  if ((kept >> f.precision) != 0) {  // rounded up to the next power of two
    kept >>= 1;
    ++lowest;
  }
  const auto significand = static_cast<std::uint64_t>(kept);
  const bool normal = (significand >> (f.precision - 1)) != 0;
  int biased = normal ? lowest + f.precision - 1 + f.bias : 0;
  if (biased > 2 * f.bias) biased = 2 * f.bias + 1;
  return {significand, biased};
}

// The extended real of sign and m * 2^e (m > 0), rounded.
constexpr real make(bool minus, u128 m, int e) {
  const rounded r = round_into(m, e, extended_format);
  if (r.biased_exponent > 2 * bias) return infinity(minus);
  return {r.significand, static_cast<std::uint16_t>((minus ? sign_bit : 0) | r.biased_exponent)};
}

// The exponent of the lowest significand bit of a finite number: value = significand * 2^e.
constexpr int lowest_bit_exponent(real a) {
  const int field = exponent_field(a);
  return (field == 0 ? 1 : field) - bias - 63;
}

// ---- NaNs -------------------------------------------------------------------------

constexpr real quieted(real a) { return {a.significand | quiet_bit, a.sign_exponent}; }

// The unit's rule for an operation on a NaN: of a quiet and a signalling NaN the quiet
// one; of two of a kind the one with the larger significand; else the NaN operand;
// quieted either way.
constexpr real nan_result(real a, real b) {
  if (is_nan(a) && is_nan(b)) {
    const bool a_quiet = (a.significand & quiet_bit) != 0,
               b_quiet = (b.significand & quiet_bit) != 0;
    if (a_quiet != b_quiet) return quieted(a_quiet ? a : b);
    if (a.significand != b.significand) return quieted(a.significand > b.significand ? a : b);
    // Equal significands: the positive one.
    return quieted(negative(a) ? b : a);
  }
  return quieted(is_nan(a) ? a : b);
}

// ---- Arithmetic -------------------------------------------------------------------

// The magnitudes of two finite numbers ordered as unsigned integers.
constexpr u128 magnitude_key(real a) {
  return (u128{static_cast<std::uint64_t>(exponent_field(a))} << 64) | a.significand;
}

// a + b, or a - b with b_sign flipped.
constexpr real add_signed(real a, real b, bool flip) {
  if (is_nan(a) || is_nan(b)) return nan_result(a, b);
  const bool a_minus = negative(a), b_minus = negative(b) != flip;
  if (is_infinite(a)) return is_infinite(b) && a_minus != b_minus ? indefinite : a;
  if (is_infinite(b)) return infinity(b_minus);
  if (is_zero(b)) return is_zero(a) ? zero(a_minus && b_minus) : a;
  if (is_zero(a)) return with_sign(b, b_minus);
  bool big_minus = a_minus;
  real big = a, small = b;
  if (magnitude_key(b) > magnitude_key(a)) {
    big = b;
    small = a;
    big_minus = b_minus;
  }
  const int e = lowest_bit_exponent(big);
  const int distance = e - lowest_bit_exponent(small);
  const u128 big_part = u128{big.significand} << 63;
  const u128 small_full = u128{small.significand} << 63;
  u128 small_part;
  if (distance < 64) {
    small_part = small_full >> distance;  // exact: 63 guard bits
  } else if (distance < 128) {
    const bool cut = (small_full & ((u128{1} << distance) - 1)) != 0;
    small_part = (small_full >> distance) | (cut ? 1 : 0);
  } else {
    small_part = 1;
  }
  const u128 sum = a_minus == b_minus ? big_part + small_part : big_part - small_part;
  if (sum == 0) return zero(false);
  return make(big_minus, sum, e - 63);
}

constexpr real add(real a, real b) { return add_signed(a, b, false); }
constexpr real subtract(real a, real b) { return add_signed(a, b, true); }

constexpr real multiply(real a, real b) {
  if (is_nan(a) || is_nan(b)) return nan_result(a, b);
  const bool minus = negative(a) != negative(b);
  if (is_infinite(a) || is_infinite(b))
    return is_zero(a) || is_zero(b) ? indefinite : infinity(minus);
  if (is_zero(a) || is_zero(b)) return zero(minus);
  return make(minus, u128{a.significand} * b.significand,
              lowest_bit_exponent(a) + lowest_bit_exponent(b));
}

real divide(real a, real b);

// The leading 128 bits of a multi-word integer (least significant word first, not all
// zero), the lowest of them set also when any bit below them is: the integer is m * 2^e
// but for those bits, and make() rounds it as it would the exact integer.
struct leading_part {
  u128 m;
  int e;
};
leading_part leading_bits(std::span<const std::uint64_t> words);

// ---- Comparison: exact, a NaN unordered with everything --------------------------

// -1, 0 or 1 for a < b, a == b, a > b; both ordered (no NaN).
constexpr int compare_ordered(real a, real b) {
  const bool a_zero = is_zero(a), b_zero = is_zero(b);
  if (a_zero && b_zero) return 0;
  const bool a_minus = negative(a) && !a_zero, b_minus = negative(b) && !b_zero;
  if (a_minus != b_minus) return a_minus ? -1 : 1;
  const u128 ka = a_zero ? 0 : magnitude_key(a), kb = b_zero ? 0 : magnitude_key(b);
  if (ka == kb) return 0;
  return (ka < kb) != a_minus ? -1 : 1;
}
constexpr bool unordered(real a, real b) { return is_nan(a) || is_nan(b); }
constexpr bool equal(real a, real b) { return !unordered(a, b) && compare_ordered(a, b) == 0; }
constexpr bool less(real a, real b) { return !unordered(a, b) && compare_ordered(a, b) < 0; }
constexpr bool less_equal(real a, real b) { return !unordered(a, b) && compare_ordered(a, b) <= 0; }

// ---- Conversions ------------------------------------------------------------------

constexpr real from_unsigned(bool minus, std::uint64_t magnitude) {
  if (magnitude == 0) return zero(minus);
  const int shift = std::countl_zero(magnitude);
  return {magnitude << shift,
          static_cast<std::uint16_t>((minus ? sign_bit : 0) | (63 - shift + bias))};
}

// Exact for every 64-bit integer.
constexpr real from_integer(std::int64_t value) {
  const bool minus = value < 0;
  const std::uint64_t magnitude = minus ? std::uint64_t{0} - static_cast<std::uint64_t>(value)
                                        : static_cast<std::uint64_t>(value);
  return value == 0 ? zero(false) : from_unsigned(minus, magnitude);
}

// A binary32 or binary64 encoding widened, exactly; a NaN is quieted as the unit loads it.
constexpr real widen(std::uint64_t bits, int fraction_bits, int exponent_bits) {
  const bool minus = (bits >> (fraction_bits + exponent_bits)) != 0;
  const int max_field = (1 << exponent_bits) - 1;
  const int field = static_cast<int>(bits >> fraction_bits) & max_field;
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << fraction_bits) - 1);
  const int format_bias = max_field >> 1;
  if (field == max_field) {
    if (fraction == 0) return infinity(minus);
    return {leading_bit | quiet_bit | (fraction << (63 - fraction_bits)),
            static_cast<std::uint16_t>((minus ? sign_bit : 0) | exponent_mask)};
  }
  if (field == 0) {
    if (fraction == 0) return zero(minus);
    const int shift = std::countl_zero(fraction);
    return {fraction << shift,
            static_cast<std::uint16_t>((minus ? sign_bit : 0) |
                                       (63 - shift + 1 - format_bias - fraction_bits + bias))};
  }
  return {leading_bit | (fraction << (63 - fraction_bits)),
          static_cast<std::uint16_t>((minus ? sign_bit : 0) | (field - format_bias + bias))};
}

constexpr real from_float(float value) { return widen(bits_as<std::uint32_t>(value), 23, 8); }
constexpr real from_double(double value) { return widen(bits_as<std::uint64_t>(value), 52, 11); }

// Rounded into a binary32 or binary64 encoding; a NaN keeps the top of its significand
// and is quieted.
constexpr std::uint64_t narrow(real a, binary_format f) {
  const int fraction_bits = f.precision - 1;
  const int sign_position = fraction_bits + std::bit_width(static_cast<unsigned>(2 * f.bias + 1));
  const std::uint64_t sign = negative(a) ? std::uint64_t{1} << sign_position : 0;
  const std::uint64_t infinite = static_cast<std::uint64_t>(2 * f.bias + 1) << fraction_bits;
  if (is_nan(a))
    return sign | infinite | (std::uint64_t{1} << (fraction_bits - 1)) |
           ((a.significand << 1) >> (64 - fraction_bits));
  if (is_infinite(a)) return sign | infinite;
  if (is_zero(a)) return sign;
  const rounded r = round_into(a.significand, lowest_bit_exponent(a), f);
  if (r.biased_exponent > 2 * f.bias) return sign | infinite;
  return sign | (static_cast<std::uint64_t>(r.biased_exponent) << fraction_bits) |
         (r.significand & ((std::uint64_t{1} << fraction_bits) - 1));
}

constexpr float to_float(real a) {
  return bits_as<float>(static_cast<std::uint32_t>(narrow(a, single_format)));
}
constexpr double to_double(real a) { return bits_as<double>(narrow(a, double_format)); }

// ---- Rounding to an integer -------------------------------------------------------

// The nearest integer, a half to the even neighbour, as an extended real (the unit's
// round to integer): the sign kept, so -0.5 gives -0; NaNs quieted.
constexpr real round_to_integer(real a) {
  if (is_nan(a)) return quieted(a);
  if (is_infinite(a) || is_zero(a)) return a;
  const int e = lowest_bit_exponent(a);
  if (e >= 0) return a;
  const int shift = -e;
  if (shift > 64) return zero(negative(a));  // below one half
  std::uint64_t kept = shift == 64 ? 0 : a.significand >> shift;
  const std::uint64_t rest =
      shift == 64 ? a.significand : a.significand & ((std::uint64_t{1} << shift) - 1);
  const std::uint64_t half = std::uint64_t{1} << (shift - 1);
  if (rest > half || (rest == half && (kept & 1) != 0)) ++kept;
  return from_unsigned(negative(a), kept);
}

// The nearest integer, a half to the even neighbour, when it lies in the 64-bit range.
constexpr bool to_nearest_integer(real a, std::int64_t& result) {
  const real r = round_to_integer(a);
  if (is_nan(r) || is_infinite(r)) return false;
  if (is_zero(r)) {
    result = 0;
    return true;
  }
  const int e = lowest_bit_exponent(r);
  if (e > 0) return false;  // 2^64 and beyond
  const std::uint64_t magnitude = r.significand >> -e;
  if (negative(r) ? magnitude > (std::uint64_t{1} << 63) : magnitude >= (std::uint64_t{1} << 63))
    return false;
  result = negative(r) ? static_cast<std::int64_t>(std::uint64_t{0} - magnitude)
                       : static_cast<std::int64_t>(magnitude);
  return true;
}

// ---- Sine and cosine --------------------------------------------------------------

// For |x| up to 2^31 and beyond, with the reduction by pi / 2 done in exact arithmetic
// to over 200 bits; the result is the nearest extended real to the true value but for
// values within 2^-120 of a rounding boundary.
real sine(real x);
real cosine(real x);

}  // namespace services::extended
