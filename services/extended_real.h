#pragma once
// The 80-bit extended real format in software: a sign, a 15-bit biased exponent and a
// 64-bit significand with its leading bit. Every operation gives the bits the x87 unit
// gives with its exceptions masked, rounding to nearest with ties to even and precision
// control at 64 bits: subnormals, overflow to infinity, signed zeros and the unit's NaN
// rules included. Built from exact integer arithmetic (128-bit products and quotients,
// on two 64-bit words), never from a wider float rounded a second time. This is the working precision where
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

// ---- An unsigned 128-bit integer as two 64-bit words ------------------------------

// The operations below are written on two 64-bit words rather than on u128: where the
// host is 32-bit (WebAssembly) every variable shift, product and quotient of a 128-bit
// integer is a call into the compiler's runtime, and these are the steps of every
// operation. The results are those of the 128-bit arithmetic, bit for bit.
struct double_word {
  std::uint64_t high, low;
};

constexpr bool operator==(double_word a, double_word b) {
  return a.high == b.high && a.low == b.low;
}
constexpr double_word to_double_word(u128 m) {
  return {static_cast<std::uint64_t>(m >> 64), static_cast<std::uint64_t>(m)};
}
constexpr u128 to_u128(double_word m) { return (u128{m.high} << 64) | m.low; }

// The number of significant bits: 0 for 0.
constexpr int bit_length(double_word m) {
  return m.high != 0 ? 128 - std::countl_zero(m.high) : 64 - std::countl_zero(m.low);
}
// m << n and m >> n for n from 0 to 127.
constexpr double_word shifted_left(double_word m, int n) {
  if (n == 0) return m;
  if (n >= 64) return {m.low << (n - 64), 0};
  return {(m.high << n) | (m.low >> (64 - n)), m.low << n};
}
constexpr double_word shifted_right(double_word m, int n) {
  if (n == 0) return m;
  if (n >= 64) return {0, m.high >> (n - 64)};
  return {m.high >> n, (m.low >> n) | (m.high << (64 - n))};
}
// Bit n of m, n from 0 to 127.
constexpr bool bit_set(double_word m, int n) {
  return ((n >= 64 ? m.high >> (n - 64) : m.low >> n) & 1) != 0;
}
// Whether any of the bits below bit n is set, n from 0 to 128.
constexpr bool bits_below_set(double_word m, int n) {
  if (n <= 64) return n != 0 && (m.low << (64 - n)) != 0;
  return m.low != 0 || (m.high << (128 - n)) != 0;
}
constexpr double_word sum(double_word a, double_word b) {
  const std::uint64_t low = a.low + b.low;
  return {a.high + b.high + (low < a.low ? 1 : 0), low};
}
// a - b for a >= b.
constexpr double_word difference(double_word a, double_word b) {
  return {a.high - b.high - (a.low < b.low ? 1 : 0), a.low - b.low};
}

// a * b exactly. From four 32-bit products where the host has no 64 x 64 -> 128-bit
// product; x86-64 and ARM64 have one instruction for it.
constexpr double_word product_by_halves(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t a0 = a & 0xFFFFFFFF, a1 = a >> 32, b0 = b & 0xFFFFFFFF, b1 = b >> 32;
  const std::uint64_t low = a0 * b0, cross1 = a1 * b0, cross2 = a0 * b1, high = a1 * b1;
  // The middle column: no carry out of 64 bits (at most 3 (2^32 - 1)).
  const std::uint64_t middle = (low >> 32) + (cross1 & 0xFFFFFFFF) + (cross2 & 0xFFFFFFFF);
  return {high + (cross1 >> 32) + (cross2 >> 32) + (middle >> 32),
          (middle << 32) | (low & 0xFFFFFFFF)};
}
constexpr double_word product(std::uint64_t a, std::uint64_t b) {
#if defined(__x86_64__) || defined(__aarch64__)
  return to_double_word(u128{a} * b);
#else
  return product_by_halves(a, b);
#endif
}

// (high 2^64 + low) / divisor and its remainder, for a divisor with bit 63 set and
// high < divisor, so that the quotient has 64 bits: the schoolbook division in two
// 32-bit digits, each estimated from the divisor's top 32 bits and corrected at most
// twice (the divisor being normalised).
struct quotient {
  std::uint64_t value, remainder;
};
constexpr quotient divide_by_normalised(std::uint64_t high, std::uint64_t low,
                                        std::uint64_t divisor) {
  constexpr std::uint64_t digit = std::uint64_t{1} << 32;
  const std::uint64_t divisor1 = divisor >> 32, divisor0 = divisor & 0xFFFFFFFF;
  const std::uint64_t low1 = low >> 32, low0 = low & 0xFFFFFFFF;
  std::uint64_t q1 = high / divisor1, guess_rest = high - q1 * divisor1;
  while (q1 >= digit || q1 * divisor0 > ((guess_rest << 32) | low1)) {
    --q1;
    guess_rest += divisor1;
    if (guess_rest >= digit) break;
  }
  // The partial remainder is below the divisor: its value modulo 2^64 is the value.
  const std::uint64_t rest = (high << 32) + low1 - q1 * divisor;
  std::uint64_t q0 = rest / divisor1;
  guess_rest = rest - q0 * divisor1;
  while (q0 >= digit || q0 * divisor0 > ((guess_rest << 32) | low0)) {
    --q0;
    guess_rest += divisor1;
    if (guess_rest >= digit) break;
  }
  return {(q1 << 32) + q0, (rest << 32) + low0 - q0 * divisor};
}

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
constexpr rounded round_into(double_word m, int e, binary_format f) {
  const int leading = e + bit_length(m) - 1;
  const int lowest_kept = std::max(leading, 1 - f.bias) - (f.precision - 1);
  const int shift = lowest_kept - e;
  // What is kept has at most f.precision bits, so it fits in 64; with shift <= 0, m too.
  std::uint64_t kept = 0;
  int lowest = lowest_kept;
  if (shift <= 0) {
    kept = m.low << -shift;
  } else if (shift <= 128) {  // beyond, m is below half the lowest bit kept
    kept = shift == 128 ? 0 : shifted_right(m, shift).low;
    // Up when the first bit cut off is set and the bits below it or the lowest kept are.
    if (bit_set(m, shift - 1) && ((kept & 1) != 0 || bits_below_set(m, shift - 1))) {
      ++kept;
      const std::uint64_t next_power = f.precision == 64 ? 0 : std::uint64_t{1} << f.precision;
      if (kept == next_power) {  // rounded up to the next power of two
        kept = std::uint64_t{1} << (f.precision - 1);
        ++lowest;
      }
    }
  }
  const bool normal = (kept >> (f.precision - 1)) != 0;
  int biased = normal ? lowest + f.precision - 1 + f.bias : 0;
  if (biased > 2 * f.bias) biased = 2 * f.bias + 1;
  return {kept, biased};
}

// The extended real of sign and m * 2^e (m > 0), rounded.
constexpr real make(bool minus, double_word m, int e) {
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

// Whether the magnitude of a exceeds that of b, both finite: their encodings without the
// sign ordered as unsigned integers.
constexpr bool magnitude_greater(real a, real b) {
  return exponent_field(a) != exponent_field(b) ? exponent_field(a) > exponent_field(b)
                                                : a.significand > b.significand;
}

// a + b, or a - b with b's sign flipped, the general way: the exact sum rounded.
[[gnu::noinline]] constexpr real add_exactly_rounded(real a, real b, bool flip) {
  if (is_nan(a) || is_nan(b)) return nan_result(a, b);
  const bool a_minus = negative(a), b_minus = negative(b) != flip;
  if (is_infinite(a)) return is_infinite(b) && a_minus != b_minus ? indefinite : a;
  if (is_infinite(b)) return infinity(b_minus);
  if (is_zero(b)) return is_zero(a) ? zero(a_minus && b_minus) : a;
  if (is_zero(a)) return with_sign(b, b_minus);
  bool big_minus = a_minus;
  real big = a, small = b;
  if (magnitude_greater(b, a)) {
    big = b;
    small = a;
    big_minus = b_minus;
  }
  const int e = lowest_bit_exponent(big);
  const int distance = e - lowest_bit_exponent(small);
  // Both significands moved up by 63 bits: the small one keeps 63 guard bits.
  const double_word big_part{big.significand >> 1, big.significand << 63};
  const double_word small_full{small.significand >> 1, small.significand << 63};
  double_word small_part;
  if (distance < 64) {
    small_part = shifted_right(small_full, distance);  // exact
  } else if (distance < 128) {
    small_part = shifted_right(small_full, distance);
    if (bits_below_set(small_full, distance)) small_part.low |= 1;
  } else {
    small_part = {0, 1};
  }
  const double_word total =
      a_minus == b_minus ? sum(big_part, small_part) : difference(big_part, small_part);
  if (total == double_word{0, 0}) return zero(false);
  return make(big_minus, total, e - 63);
}

// a + b, or a - b with b's sign flipped. Two normal numbers whose sum or difference is
// exact in 64 bits, the usual case, are added here at once: an exact result is its own
// rounding, so the general way gives the same.
[[gnu::always_inline]] constexpr real add_signed(real a, real b, bool flip) {
  const int a_field = exponent_field(a), b_field = exponent_field(b);
  // Both normal: a field from 1 to the largest finite.
  if (static_cast<unsigned>(a_field - 1) < exponent_mask - 1 &&
      static_cast<unsigned>(b_field - 1) < exponent_mask - 1) {
    const bool b_bigger = magnitude_greater(b, a);
    const real big = b_bigger ? b : a, small = b_bigger ? a : b;
    const int field = b_bigger ? b_field : a_field;
    const int distance = field - (b_bigger ? a_field : b_field);
    // No bit of the smaller one cut off by its alignment.
    if (distance < 64 && (distance == 0 || (small.significand << (64 - distance)) == 0)) {
      const bool a_minus = negative(a), b_minus = negative(b) != flip;
      const std::uint16_t sign = (b_bigger ? b_minus : a_minus) ? sign_bit : 0;
      const std::uint64_t aligned = small.significand >> distance;
      if (a_minus == b_minus) {
        const std::uint64_t total = big.significand + aligned;
        if (total >= big.significand) return {total, static_cast<std::uint16_t>(sign | field)};
        if ((total & 1) == 0 && field + 1 < exponent_mask)  // a carry out, no bit lost
          return {leading_bit | (total >> 1), static_cast<std::uint16_t>(sign | (field + 1))};
      } else {
        const std::uint64_t total = big.significand - aligned;
        if (total == 0) return zero(false);
        const int shift = std::countl_zero(total);
        if (field - shift >= 1)
          return {total << shift, static_cast<std::uint16_t>(sign | (field - shift))};
      }
    }
  }
  return add_exactly_rounded(a, b, flip);
}

[[gnu::always_inline]] constexpr real add(real a, real b) { return add_signed(a, b, false); }
[[gnu::always_inline]] constexpr real subtract(real a, real b) { return add_signed(a, b, true); }

constexpr real multiply(real a, real b) {
  if (is_nan(a) || is_nan(b)) return nan_result(a, b);
  const bool minus = negative(a) != negative(b);
  if (is_infinite(a) || is_infinite(b))
    return is_zero(a) || is_zero(b) ? indefinite : infinity(minus);
  if (is_zero(a) || is_zero(b)) return zero(minus);
  return make(minus, product(a.significand, b.significand),
              lowest_bit_exponent(a) + lowest_bit_exponent(b));
}

real divide(real a, real b);

// The leading 128 bits of a multi-word integer (least significant word first, not all
// zero), the lowest of them set also when any bit below them is: the integer is m * 2^e
// but for those bits, and make() rounds it as it would the exact integer.
struct leading_part {
  double_word m;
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
  // A zero's encoding is the least magnitude.
  if (a.significand == b.significand && exponent_field(a) == exponent_field(b)) return 0;
  return magnitude_greater(b, a) != a_minus ? -1 : 1;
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

// Rounded into a binary32 or binary64 encoding, the general way.
[[gnu::noinline]] constexpr std::uint64_t narrow_rounded(real a, binary_format f) {
  const int fraction_bits = f.precision - 1;
  const int sign_position = fraction_bits + std::bit_width(static_cast<unsigned>(2 * f.bias + 1));
  const std::uint64_t sign = negative(a) ? std::uint64_t{1} << sign_position : 0;
  const std::uint64_t infinite = static_cast<std::uint64_t>(2 * f.bias + 1) << fraction_bits;
  if (is_nan(a))
    return sign | infinite | (std::uint64_t{1} << (fraction_bits - 1)) |
           ((a.significand << 1) >> (64 - fraction_bits));
  if (is_infinite(a)) return sign | infinite;
  if (is_zero(a)) return sign;
  const rounded r = round_into({0, a.significand}, lowest_bit_exponent(a), f);
  if (r.biased_exponent > 2 * f.bias) return sign | infinite;
  return sign | (static_cast<std::uint64_t>(r.biased_exponent) << fraction_bits) |
         (r.significand & ((std::uint64_t{1} << fraction_bits) - 1));
}

// Rounded into a binary32 or binary64 encoding; a NaN keeps the top of its significand
// and is quieted. A normal number of the format with no bit beyond its precision, the
// usual case, is its own rounding and is taken here at once.
constexpr std::uint64_t narrow(real a, binary_format f) {
  const int fraction_bits = f.precision - 1;
  const int unbiased = exponent_field(a) - bias;
  if (exponent_field(a) != 0 && unbiased >= 1 - f.bias && unbiased <= f.bias &&
      (a.significand << f.precision) == 0) {
    const int sign_position = fraction_bits + std::bit_width(static_cast<unsigned>(2 * f.bias + 1));
    const std::uint64_t sign = negative(a) ? std::uint64_t{1} << sign_position : 0;
    return sign | (static_cast<std::uint64_t>(unbiased + f.bias) << fraction_bits) |
           ((a.significand >> (64 - f.precision)) & ((std::uint64_t{1} << fraction_bits) - 1));
  }
  return narrow_rounded(a, f);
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
