#include "services/extended_real.h"

#include <array>

namespace services::extended {

real divide(real a, real b) {
  if (is_nan(a) || is_nan(b)) return nan_result(a, b);
  const bool minus = negative(a) != negative(b);
  if (is_infinite(a)) return is_infinite(b) ? indefinite : infinity(minus);
  if (is_infinite(b)) return zero(minus);
  if (is_zero(b)) return is_zero(a) ? indefinite : infinity(minus);
  if (is_zero(a)) return zero(minus);
  // Both significands with their leading bit in bit 63.
  const int shift_a = std::countl_zero(a.significand), shift_b = std::countl_zero(b.significand);
  const std::uint64_t dividend = a.significand << shift_a, divisor = b.significand << shift_b;
  const int e = (lowest_bit_exponent(a) - shift_a) - (lowest_bit_exponent(b) - shift_b);
  // 64 or 65 quotient bits, then 62 more, then a sticky bit for the remainder, in 64-bit
  // steps: the 65th bit, 64 more, then 62 from the remainder moved up.
  const bool top = dividend >= divisor;
  const quotient high = divide_by_normalised(top ? dividend - divisor : dividend, 0, divisor);
  const quotient low = divide_by_normalised(high.remainder >> 2, high.remainder << 62, divisor);
  const double_word m{(top ? std::uint64_t{1} << 62 : 0) | (high.value >> 2),
                      (high.value << 62) | low.value | (low.remainder != 0 ? 1 : 0)};
  return make(minus, m, e - 64 - 62);
}

leading_part leading_bits(std::span<const std::uint64_t> words) {
  int top = static_cast<int>(words.size()) - 1;
  while (words[top] == 0) --top;
  const int lead = std::countl_zero(words[top]);
  const auto at = [&](int i) { return i >= 0 ? words[i] : 0; };
  const auto bits_from = [&](int i) {  // 64 bits from lead bits below the top of word i
    return lead == 0 ? at(i) : (at(i) << lead) | (at(i - 1) >> (64 - lead));
  };
  double_word m{bits_from(top), bits_from(top - 1)};
  bool below = (at(top - 2) << lead) != 0;
  for (int i = top - 3; i >= 0 && !below; --i) below = words[i] != 0;
  if (below) m.low |= 1;
  return {m, (top + 1) * 64 - lead - 128};
}

namespace {

// ---- A wider real for the sine and cosine: 128 significand bits ------------------

// value = m * 2^e with bit 127 of m set; or 0 when m is 0.
struct wide {
  u128 m;
  int e;
  bool minus;
};

// The high 128 bits of the 256-bit product, truncated.
u128 multiply_high(u128 a, u128 b) {
  const auto a1 = static_cast<std::uint64_t>(a >> 64), a0 = static_cast<std::uint64_t>(a);
  const auto b1 = static_cast<std::uint64_t>(b >> 64), b0 = static_cast<std::uint64_t>(b);
  const double_word low = product(a0, b0), cross1 = product(a0, b1), cross2 = product(a1, b0);
  const u128 middle = u128{low.high} + cross1.low + cross2.low;
  return to_u128(product(a1, b1)) + cross1.high + cross2.high + (middle >> 64);
}

// m / d for d below 2^32, in 32-bit steps of 64-bit quotients.
u128 divided_by_small(u128 m, std::uint64_t d) {
  const auto high = static_cast<std::uint64_t>(m >> 64), low = static_cast<std::uint64_t>(m);
  const std::uint64_t q2 = high / d, upper = ((high % d) << 32) | (low >> 32);
  const std::uint64_t q1 = upper / d, lower = ((upper % d) << 32) | (low & 0xFFFFFFFF);
  return (u128{q2} << 64) | ((q1 << 32) + lower / d);
}

int leading_zeros(u128 m) {
  const auto high = static_cast<std::uint64_t>(m >> 64);
  return high != 0 ? std::countl_zero(high) : 64 + std::countl_zero(static_cast<std::uint64_t>(m));
}

wide normalized(u128 m, int e, bool minus) {
  if (m == 0) return {0, 0, minus};
  const int shift = leading_zeros(m);
  return {to_u128(shifted_left(to_double_word(m), shift)), e - shift, minus};
}

wide times(const wide& a, const wide& b) {
  return normalized(multiply_high(a.m, b.m), a.e + b.e + 128, a.minus != b.minus);
}

// 2 / pi to 384 bits after the point, most significant word first.
constexpr std::array<std::uint64_t, 6> two_over_pi = {0xA2F9836E4E441529, 0xFC2757D1F534DDC0,
                                                      0xDB6295993C439041, 0xFE5163ABDEBBC561,
                                                      0xB7246E3A424DD2E0, 0x06492EEA09D1921C};
// pi / 2 to 128 bits, rounded: 1.5707963...
constexpr wide half_pi = {(u128{0xC90FDAA22168C234} << 64) | 0xC4C6628B80DC1CD1, -127, false};

// x (finite, nonzero, |x| < 2^63) as r + quadrant * pi / 2 with |r| <= pi / 4.
wide reduced(real x, int& quadrant) {
  const wide whole =
      normalized(u128{x.significand} << 64, lowest_bit_exponent(x) - 64, negative(x));
  // |x| below pi / 4 (0.785...) is its own remainder.
  if (exponent_field(x) < bias - 1 ||
      (exponent_field(x) == bias - 1 && x.significand < 0xC90FDAA22168C234)) {
    quadrant = 0;
    return whole;
  }
  // x * 2 / pi exactly to 448 bits: the significand times the six words, as seven words
  // of which word 0 is the least significant.
  constexpr int words = 7;
  std::array<std::uint64_t, words> product{};
  u128 carry = 0;
  for (int i = 5; i >= 0; --i) {
    const u128 p = to_u128(extended::product(x.significand, two_over_pi[i])) + carry;
    product[5 - i] = static_cast<std::uint64_t>(p);
    carry = p >> 64;
  }
  product[6] = static_cast<std::uint64_t>(carry);
  // The product is x * 2/pi * 2^(384 - e); its fraction has 384 - e bits, e from -64 to 0.
  const int e = lowest_bit_exponent(x);
  const int fraction_bits = 384 - e;
  const int shift = 448 - fraction_bits;  // 0 to 64: the integer part's width
  // The integer part's lowest two bits.
  const auto bit_at = [&](int i) {
    return i >= 448 ? 0 : static_cast<int>((product[i / 64] >> (i % 64)) & 1);
  };
  int integer_low = bit_at(fraction_bits) + 2 * bit_at(fraction_bits + 1);
  // The fraction, moved up to fill all 448 bits.
  std::array<std::uint64_t, words> fraction{};
  for (int i = 0; i < words; ++i) {
    const std::uint64_t below = i > 0 ? product[i - 1] : 0;
    if (shift == 0)
      fraction[i] = product[i];
    else if (shift == 64)
      fraction[i] = below;
    else
      fraction[i] = (product[i] << shift) | (below >> (64 - shift));
  }
  bool minus = negative(x);
  // At a half or more, the nearer quadrant is the next one and the remainder negative.
  if ((fraction[words - 1] >> 63) != 0) {
    ++integer_low;
    std::uint64_t borrow = 1;
    for (int i = 0; i < words; ++i) {  // two's complement: 2^448 - fraction
      const std::uint64_t inverted = ~fraction[i];
      fraction[i] = inverted + borrow;
      borrow = borrow != 0 && fraction[i] == 0 ? 1 : 0;
    }
    minus = !minus;
  }
  quadrant = (negative(x) ? -integer_low : integer_low) & 3;
  // Never all zero: pi is not rational.
  const leading_part top = leading_bits(fraction);
  const wide f = normalized(to_u128(top.m), top.e - 448, minus);
  return times(f, half_pi);
}

// Fixed point with 127 bits after the point: 1 is 2^127.
constexpr u128 one = u128{1} << 127;

// r^2 with 128 bits after the point (r below 1).
u128 square_fixed(const wide& r) {
  const u128 high = multiply_high(r.m, r.m);  // r^2 = high * 2^(2e + 128)
  const int right = -(2 * r.e + 128 + 128);
  if (right >= 128) return 0;
  return right <= 0 ? high : to_u128(shifted_right(to_double_word(high), right));
}

// 1 - z / (d1) (1 - z / (d2) (1 - ...)) by Horner, with divisors (a)(a+1), a stepping by 2
// from first_factor: for the sine's series 2 3, 4 5, ...; for the cosine's 1 2, 3 4, ...
u128 series(u128 z, int first_factor) {
  constexpr int terms = 18;
  u128 t = one;
  for (int k = terms - 1; k >= 0; --k) {
    const std::uint64_t a = static_cast<std::uint64_t>(first_factor + 2 * k);
    t = one - divided_by_small(multiply_high(z, t), a * (a + 1));
  }
  return t;
}

// sin r and cos r for |r| <= pi / 4.
wide sine_of_reduced(const wide& r) {
  if (r.m == 0) return r;
  const u128 s = series(square_fixed(r), 2);
  return normalized(multiply_high(r.m, s), r.e + 1, r.minus);
}
wide cosine_of_reduced(const wide& r) {
  const u128 c = r.m == 0 ? one : series(square_fixed(r), 1);
  return normalized(c, -127, false);
}

real rounded_result(const wide& w) {
  if (w.m == 0) return zero(w.minus);
  return make(w.minus, to_double_word(w.m), w.e);
}

wide negated(wide w) {
  w.minus = !w.minus;
  return w;
}

// sin (x + quadrant pi / 2) from the reduced argument.
real sine_in_quadrant(const wide& r, int quadrant) {
  switch (quadrant) {
    case 0:
      return rounded_result(sine_of_reduced(r));
    case 1:
      return rounded_result(cosine_of_reduced(r));
    case 2:
      return rounded_result(negated(sine_of_reduced(r)));
    default:
      return rounded_result(negated(cosine_of_reduced(r)));
  }
}

bool beyond_range(real x) { return exponent_field(x) >= bias + 63; }

}  // namespace

real sine(real x) {
  if (is_nan(x)) return quieted(x);
  if (is_infinite(x) || beyond_range(x)) return indefinite;
  if (is_zero(x)) return x;
  int quadrant = 0;
  const wide r = reduced(x, quadrant);
  return sine_in_quadrant(r, quadrant);
}

real cosine(real x) {
  if (is_nan(x)) return quieted(x);
  if (is_infinite(x) || beyond_range(x)) return indefinite;
  if (is_zero(x)) return from_integer(1);
  int quadrant = 0;
  const wide r = reduced(x, quadrant);
  return sine_in_quadrant(r, (quadrant + 1) & 3);
}

}  // namespace services::extended
