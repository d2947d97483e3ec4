// The software extended format against the x87 unit, bit for bit: a million operands
// and more for every operation, drawn from a fixed seed with the edge cases over-weighted
// (halfway cases, subnormals of every format, overflow, signed zeros, NaNs). Where the
// host's long double is not the x87 format, the same operands are checked against the
// digest of the unit's results recorded here.
#include "services/extended_real.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "fixtures.h"
#include "services/keys.h"
#include "services/reals.h"

namespace {

namespace extended = services::extended;
using extended::real;

#if defined(__LDBL_MANT_DIG__) && __LDBL_MANT_DIG__ == 64
constexpr bool host_has_x87_format = true;
real bits_of(long double v) {
  real r{};
  std::memcpy(&r.significand, &v, 8);
  std::memcpy(&r.sign_exponent, reinterpret_cast<const unsigned char*>(&v) + 8, 2);
  return r;
}
long double value_of(real r) {
  long double v = 0;
  std::memcpy(&v, &r.significand, 8);
  std::memcpy(reinterpret_cast<unsigned char*>(&v) + 8, &r.sign_exponent, 2);
  return v;
}
// The unit's result of an expression, where the host has the unit.
#define UNIT(expression) bits_of(expression)
#else
constexpr bool host_has_x87_format = false;
#define UNIT(expression) \
  real {}
#endif

bool same(real a, real b) {
  return a.significand == b.significand && a.sign_exponent == b.sign_exponent;
}

std::string shown(real r) {
  char text[40];
  std::snprintf(text, sizeof text, "%04x:%016llx", r.sign_exponent,
                static_cast<unsigned long long>(r.significand));
  return text;
}

// FNV-1a over the results, for hosts without the unit.
struct digest {
  std::uint64_t h = 14695981039346656037ull;
  void add(std::uint64_t v) {
    for (int i = 0; i < 8; ++i, v >>= 8) h = (h ^ (v & 0xFF)) * 1099511628211ull;
  }
  void add(real r) {
    add(r.significand);
    add(r.sign_exponent);
  }
};

// ---- Operands ---------------------------------------------------------------------

constexpr real special_values[] = {
    {0, 0x0000},                   // +0
    {0, 0x8000},                   // -0
    {1ull << 63, 0x7FFF},          // +infinity
    {1ull << 63, 0xFFFF},          // -infinity
    {0xC000000000000000, 0x7FFF},  // quiet NaN
    {0xC000000000000000, 0xFFFF},  // the indefinite NaN
    {0xC000000000001234, 0xFFFF},  // quiet NaN with a payload
    {0x8000000000000001, 0x7FFF},  // signalling NaN
    {0xA000000000000000, 0xFFFF},  // signalling NaN
    {1, 0x0000},                   // the smallest subnormal
    {0x7FFFFFFFFFFFFFFF, 0x8000},  // the largest subnormal, negative
    {1ull << 63, 0x0001},          // the smallest normal
    {~0ull, 0x7FFE},               // the largest finite
    {~0ull, 0xFFFE},               // its negative
    {1ull << 63, 0x3FFF},          // 1
    {1ull << 63, 0xBFFE},          // -0.5
    {0xC000000000000000, 0x3FFF},  // 1.5
    {0xFFFFFF0000000000, 0x407E},  // the largest single
    {0xFFFFFF8000000000, 0x407E},  // halfway above it
    {1ull << 63, 0x3F81},          // the smallest normal single
    {1ull << 63, 0x3F6A},          // the smallest subnormal single
    {1ull << 63, 0x3F69},          // half of it
    {0xC000000000000000, 0x3F69},  // three quarters of it
    {1ull << 63, 0x3BCD},          // the smallest subnormal double
    {1ull << 63, 0x401D},          // 2^30
    {0xFFFFFFFFFFFFFFFF, 0x403E},  // 2^64 - 1
    {1ull << 63, 0x403E},          // 2^63
    {1ull << 63, 0xC03E},          // -2^63
};

struct operand_source {
  std::mt19937_64 random{20240917};

  std::uint64_t next() { return random(); }

  // A significand of 1 to 64 bits, so that sums, products and narrowings often land on a
  // halfway case or exactly.
  std::uint64_t significand() {
    const int length = 1 + static_cast<int>(next() % 64);
    std::uint64_t m = next() | (1ull << 63);
    if (length < 64) m = (m >> (64 - length)) << (64 - length);
    // Now and then the lowest bit too, so that an alignment cuts off a lone one: the
    // sticky bit alone decides the rounding.
    if (length < 60 && next() % 8 == 0) m |= 1;
    return m | (1ull << 63);
  }

  int exponent_field() {
    switch (next() % 8) {
      case 0:
        return static_cast<int>(next() % 32767);  // anywhere, subnormals included
      case 1:
        return static_cast<int>(next() % 70);  // the extended subnormal range
      case 2:
        return 16383 - 160 + static_cast<int>(next() % 40);  // single subnormals
      case 3:
        return 16383 - 1080 + static_cast<int>(next() % 70);  // double subnormals
      case 4:
        return 32700 + static_cast<int>(next() % 67);  // near overflow
      case 5:
        return 16383 - 5 + static_cast<int>(next() % 70);  // the integers
      default:
        return 16383 - 40 + static_cast<int>(next() % 80);  // around 1
    }
  }

  real any() {
    if (next() % 16 == 0) return special_values[next() % std::size(special_values)];
    const int field = exponent_field();
    std::uint64_t m = significand();
    if (field == 0) m >>= 1 + next() % 63;
    return {m, static_cast<std::uint16_t>(field | ((next() & 1) ? 0x8000 : 0))};
  }

  // A second operand, a quarter of the time within 35 binary places of the first, where
  // sums cancel and halfway cases of alignment arise.
  real near(real a) {
    real b = any();
    const int field = extended::exponent_field(a);
    if (next() % 4 == 0 && field > 40 && field < 32700 && (b.significand >> 63) != 0 &&
        extended::exponent_field(b) != 0x7FFF)
      b.sign_exponent = static_cast<std::uint16_t>((b.sign_exponent & 0x8000) |
                                                   (field - 35 + static_cast<int>(next() % 70)));
    return b;
  }

  float any_float() {
    std::uint32_t bits = static_cast<std::uint32_t>(next());
    if (next() % 4 == 0) bits &= 0x807FFFFF;  // subnormal or zero
    if (next() % 8 == 0) bits |= 0x7F800000;  // infinity or NaN
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  }
  double any_double() {
    std::uint64_t bits = next();
    if (next() % 4 == 0) bits &= 0x800FFFFFFFFFFFFFull;
    if (next() % 8 == 0) bits |= 0x7FF0000000000000ull;
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
  }
  std::int64_t any_integer() { return static_cast<std::int64_t>(next()) >> (next() % 64); }
};

constexpr int operand_count = 1'000'000;

// ---- Each operation: the software result, the unit's where there is one ----------

struct results {
  std::vector<std::string> mismatches;
  digest all;
  void check(const char* name, real a, real b, real soft, real hard, bool has_hard) {
    all.add(soft);
    if (has_hard && !same(soft, hard) && mismatches.size() < 10)
      mismatches.push_back(std::string(name) + " " + shown(a) + " " + shown(b) + ": " +
                           shown(soft) + " against " + shown(hard));
  }
};

// The digests of the unit's results over the operands above, recorded on an x86 host.
// The test asserts there that the unit's results give these digests, so elsewhere the
// software results are held against the unit's.
constexpr std::uint64_t recorded_arithmetic_digest = 1506863030907645393ull;
constexpr std::uint64_t recorded_conversion_digest = 8006055958126168376ull;

TEST(ExtendedReal, ArithmeticAndComparisonMatchTheUnitBitForBit) {
  operand_source source;
  results r;
  for (int i = 0; i < operand_count; ++i) {
    const real a = source.any(), b = source.near(a);
#if defined(__LDBL_MANT_DIG__) && __LDBL_MANT_DIG__ == 64
    const long double x = value_of(a), y = value_of(b);
#endif
    r.check("add", a, b, extended::add(a, b), UNIT(x + y), host_has_x87_format);
    r.check("subtract", a, b, extended::subtract(a, b), UNIT(x - y), host_has_x87_format);
    r.check("multiply", a, b, extended::multiply(a, b), UNIT(x * y), host_has_x87_format);
    r.check("divide", a, b, extended::divide(a, b), UNIT(x / y), host_has_x87_format);
    const std::uint64_t tests = (extended::less(a, b) ? 1 : 0) |
                                (extended::less_equal(a, b) ? 2 : 0) |
                                (extended::equal(a, b) ? 4 : 0);
    r.all.add(tests);
#if defined(__LDBL_MANT_DIG__) && __LDBL_MANT_DIG__ == 64
    const std::uint64_t unit_tests = (x < y ? 1 : 0) | (x <= y ? 2 : 0) | (x == y ? 4 : 0);
    if (tests != unit_tests && r.mismatches.size() < 10)
      r.mismatches.push_back("compare " + shown(a) + " " + shown(b));
#endif
  }
  EXPECT_TRUE(r.mismatches.empty()) << testing::PrintToString(r.mismatches);
  EXPECT_EQ(r.all.h, recorded_arithmetic_digest);
}

TEST(ExtendedReal, ConversionsAndRoundingToIntegersMatchTheUnitBitForBit) {
  operand_source source;
  results r;
  for (int i = 0; i < operand_count; ++i) {
    const real a = source.any();
    const float f = source.any_float();
    const double d = source.any_double();
    const std::int64_t n = source.any_integer();
    const float narrowed = extended::to_float(a);
    const double narrowed_double = extended::to_double(a);
    std::uint32_t float_bits;
    std::uint64_t double_bits;
    std::memcpy(&float_bits, &narrowed, 4);
    std::memcpy(&double_bits, &narrowed_double, 8);
    std::int64_t whole = 0;
    const bool in_range = extended::to_nearest_integer(a, whole);
    r.all.add(float_bits);
    r.all.add(double_bits);
    r.all.add(in_range ? static_cast<std::uint64_t>(whole) : 0x5A5A5A5A5A5A5A5Aull);
#if defined(__LDBL_MANT_DIG__) && __LDBL_MANT_DIG__ == 64
    const long double x = value_of(a);
    const float unit_float = static_cast<float>(x);
    const double unit_double = static_cast<double>(x);
    if ((std::memcmp(&unit_float, &narrowed, 4) != 0 ||
         std::memcmp(&unit_double, &narrowed_double, 8) != 0) &&
        r.mismatches.size() < 10)
      r.mismatches.push_back("narrow " + shown(a));
    const long double unit_whole = std::nearbyintl(x);
    const bool unit_in_range = unit_whole >= -0x1p63L && unit_whole < 0x1p63L;
    if ((in_range != unit_in_range ||
         (in_range && whole != static_cast<std::int64_t>(unit_whole))) &&
        r.mismatches.size() < 10)
      r.mismatches.push_back("to integer " + shown(a));
#endif
    r.check("round to integer", a, a, extended::round_to_integer(a), UNIT(std::nearbyintl(x)),
            host_has_x87_format);
    r.check("from float", a, a, extended::from_float(f), UNIT(static_cast<long double>(f)),
            host_has_x87_format);
    r.check("from double", a, a, extended::from_double(d), UNIT(static_cast<long double>(d)),
            host_has_x87_format);
    r.check("from integer", a, a, extended::from_integer(n), UNIT(static_cast<long double>(n)),
            host_has_x87_format);
  }
  EXPECT_TRUE(r.mismatches.empty()) << testing::PrintToString(r.mismatches);
  EXPECT_EQ(r.all.h, recorded_conversion_digest);
}

// ---- Edge cases by name, on every host ---------------------------------------------

real of_double(double d) { return extended::from_double(d); }

TEST(ExtendedReal, SignedZerosAndHalfwayCases) {
  const real plus_zero = of_double(0.0), minus_zero = of_double(-0.0);
  struct signed_case {
    const char* what;
    real result;
    bool minus;
  } zeros[] = {
      {"-0 + -0", extended::add(minus_zero, minus_zero), true},
      {"+0 + -0", extended::add(plus_zero, minus_zero), false},
      {"-0 - +0", extended::subtract(minus_zero, plus_zero), true},
      {"3 - 3", extended::subtract(of_double(3), of_double(3)), false},
      {"-3 + 3", extended::add(of_double(-3), of_double(3)), false},
      {"-0 * 5", extended::multiply(minus_zero, of_double(5)), true},
      {"0 / -5", extended::divide(plus_zero, of_double(-5)), true},
      {"round -0.4", extended::round_to_integer(of_double(-0.4)), true},
      {"-0 to single", extended::from_float(extended::to_float(minus_zero)), true},
  };
  for (const signed_case& c : zeros) {
    EXPECT_TRUE(extended::is_zero(c.result)) << c.what;
    EXPECT_EQ(extended::negative(c.result), c.minus) << c.what;
  }

  // 1 + 2^-64 is halfway between 1 and its successor: to even, 1. Above the half, up.
  const real one = of_double(1), half_unit = of_double(0x1p-64);
  EXPECT_TRUE(same(extended::add(one, half_unit), one));
  const real successor{(1ull << 63) | 1, 0x3FFF};
  EXPECT_TRUE(same(extended::add(successor, half_unit), real{(1ull << 63) | 2, 0x3FFF}));
  EXPECT_TRUE(same(extended::add(one, of_double(0x1.0000000000001p-64)), successor));
  // The bits cut off in aligning the smaller operand stay as a sticky bit: just above the
  // half, the sum rounds up; just below it, the difference rounds down.
  EXPECT_EQ(shown(extended::add(one, real{0x8000000000000001, 0x3FBF})), "3fff:8000000000000001");
  EXPECT_EQ(shown(extended::subtract(one, real{0x8000000000000001, 0x3FBE})),
            "3ffe:ffffffffffffffff");
  // Halfway narrowings to single: 1 + 2^-24 goes down to 1, 1 + 3 * 2^-24 up.
  EXPECT_EQ(extended::to_float(extended::add(one, of_double(0x1p-24))), 1.0f);
  EXPECT_EQ(extended::to_float(extended::add(one, of_double(0x3p-24))), 1.0f + 0x1p-22f);
  // Subnormals of single: half the smallest rounds to 0, three quarters of it up to it.
  EXPECT_EQ(extended::to_float(of_double(0x1p-150)), 0.0f);
  EXPECT_EQ(extended::to_float(of_double(0x1.8p-150)), 0x1p-149f);
  EXPECT_EQ(extended::to_float(of_double(0x1.fffffep-127)), 0x1p-126f);
  // Halves to the even integer.
  for (const auto& [value, whole] :
       {std::pair{0.5, 0}, {1.5, 2}, {2.5, 2}, {-2.5, -2}, {-3.5, -4}}) {
    std::int64_t n = 99;
    EXPECT_TRUE(extended::to_nearest_integer(of_double(value), n));
    EXPECT_EQ(n, whole) << value;
  }
}

TEST(ExtendedReal, OverflowGivesInfinityAndTheIntegerConversionRaisesSix) {
  const real largest{~0ull, 0x7FFE};
  const real doubled = extended::multiply(largest, of_double(2));
  EXPECT_TRUE(extended::is_infinite(doubled) && !extended::negative(doubled));
  EXPECT_TRUE(extended::is_nan(extended::subtract(doubled, doubled)));
  EXPECT_TRUE(std::isinf(extended::to_float(of_double(0x1p128))));
  EXPECT_EQ(extended::to_float(of_double(0x1.fffffefffffffp127)), 0x1.fffffep127f);

  fixtures::start_services_trapped();
  using services::working;
  const working huge = working(1e300) * working(1e300) * working(1e300) * working(1e300) *
                       working(1e300) * working(1e300) * working(1e300) * working(1e300) *
                       working(1e300) * working(1e300) * working(1e300) * working(1e300) *
                       working(1e300) * working(1e300) * working(1e300) * working(1e300) *
                       working(1e300);  // beyond 10^4932: infinity
  EXPECT_EQ(fixtures::error_of([&] { services::to_int16(huge); }), 6);
  EXPECT_EQ(fixtures::error_of([&] { services::to_int32(huge - huge); }), 6);  // NaN
  EXPECT_EQ(fixtures::error_of([&] { services::to_int32(-huge); }), 6);
  EXPECT_EQ(fixtures::error_of([&] { services::to_int16(working(65536) * 0.5); }), 6);
  EXPECT_EQ(services::to_int16(working(-65535) * 0.5), -32768);  // -32767.5 to even
}

// ---- Sine and cosine ---------------------------------------------------------------

// Correctly rounded values, from a 600-bit evaluation apart from this code.
TEST(ExtendedSine, KnownValuesAreTheNearestExtendedReals) {
  struct known {
    double x;
    real sine, cosine;
  } cases[] = {
      {1.0, {0xD76AA47848677021, 0x3FFE}, {0x8A51407DA8345C92, 0x3FFE}},
      {2.0, {0xE8C7B7568DA22EFD, 0x3FFE}, {0xD51132BA9B902522, 0xBFFD}},
      {3.2000000476837158203125, {0xEF19C69677C3288B, 0xBFFA}, {0xFF903F09D9E0DE21, 0xBFFE}},
      {1.5, {0xFF5BD4D9636C56F3, 0x3FFE}, {0x90DEAA7E2FCD3A20, 0x3FFB}},
      {-1e-30, {0xA2425FF75E150000, 0xBF9B}, {0x8000000000000000, 0x3FFF}},
      {2147483648.0, {0xF8A7C89F4D7CC236, 0xBFFE}, {0xF38616A898F2A4A3, 0x3FFC}},
      {0.78, {0xB40A1EB96A6723DD, 0x3FFE}, {0xB5FE6DFC0BDFD2A5, 0x3FFE}},  // near pi / 4
      {0.79, {0xB5D9B649A3E47144, 0x3FFE}, {0xB42F34E42B4D7822, 0x3FFE}},
      {10.0, {0x8B44F7AF9A7A92CE, 0xBFFE}, {0xD6CD64486358F905, 0xBFFE}},
  };
  for (const known& c : cases) {
    EXPECT_EQ(shown(extended::sine(of_double(c.x))), shown(c.sine)) << c.x;
    EXPECT_EQ(shown(extended::cosine(of_double(c.x))), shown(c.cosine)) << c.x;
  }
  EXPECT_TRUE(same(extended::sine(of_double(-0.0)), of_double(-0.0)));
  EXPECT_TRUE(same(extended::cosine(of_double(0.0)), of_double(1)));
}

#if defined(__LDBL_MANT_DIG__) && __LDBL_MANT_DIG__ == 64
// The outline's angles as the program makes them: t by the counting loop from 0 with the
// single step 0.3, and t + 2 in the working precision.
std::vector<services::working> outline_angles() {
  std::vector<services::working> angles;
  services::single t = 0;
  while (!(t > 21)) {
    angles.push_back(t);
    angles.push_back(t + 2);
    t = t + 0.3f;
  }
  return angles;
}

// Units in the last place between two finite values of the same sign.
long double ulps_apart(real a, real b) {
  const long double x = value_of(a), y = value_of(b);
  if (x == y) return 0;
  return std::fabs(x - y) / (std::nextafter(std::fabs(y), INFINITY) - std::fabs(y));
}

TEST(ExtendedSine, OutlineProductsAreThoseOfTheLibraryAndEveryValueWithinOneUnit) {
  fixtures::start_services_trapped();
  int angles = 0;
  for (const services::working x : outline_angles()) {
    ++angles;
    const long double lx = value_of(services::to_extended(x));
    const services::single ours_x = services::cosine(x) * 100, ours_y = services::sine(x) * 99;
    EXPECT_EQ(services::as_float(ours_x), static_cast<float>(cosl(lx) * 100)) << lx;
    EXPECT_EQ(services::as_float(ours_y), static_cast<float>(sinl(lx) * 99)) << lx;
  }
  EXPECT_EQ(angles, 142);

  // Around every angle of the outline, and across the whole range the programs may ask
  // for: never more than one unit from the library, which is itself within one.
  std::vector<long double> sample;
  for (const services::working x : outline_angles()) {
    long double v = value_of(services::to_extended(x));
    for (int k = 0; k < 2000; ++k) v = std::nextafter(v, -INFINITY);
    for (int k = 0; k < 4000; ++k, v = std::nextafter(v, INFINITY)) sample.push_back(v);
  }
  std::mt19937_64 random(7);
  for (int k = 0; k < 200'000; ++k) {
    const real r{random() | (1ull << 63),
                 static_cast<std::uint16_t>((16383 - 40 + random() % 72) | ((random() & 1) << 15))};
    sample.push_back(value_of(r));
  }
  long double worst = 0;
  int differ = 0;
  for (const long double v : sample) {
    if (!(std::fabs(v) <= 0x1p31L)) continue;
    const real sine = extended::sine(bits_of(v)), cosine = extended::cosine(bits_of(v));
    const long double s = ulps_apart(sine, bits_of(sinl(v))),
                      c = ulps_apart(cosine, bits_of(cosl(v)));
    differ += (s != 0) + (c != 0);
    worst = std::max({worst, s, c});
  }
  EXPECT_LE(worst, 1.0L);
  std::printf("sine and cosine at %zu arguments: %d results one unit from the library's\n",
              sample.size(), differ);
}
#endif

}  // namespace

// ---- The two-word integer steps against 128-bit integers -------------------------

namespace word_steps {

using extended::double_word;
using extended::u128;

// The rounding as it was written on 128-bit integers, kept as the reference.
extended::rounded round_on_u128(u128 m, int e, extended::binary_format f) {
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
  if ((kept >> f.precision) != 0) {
    kept >>= 1;
    ++lowest;
  }
  const auto significand = static_cast<std::uint64_t>(kept);
  const bool normal = (significand >> (f.precision - 1)) != 0;
  int biased = normal ? lowest + f.precision - 1 + f.bias : 0;
  if (biased > 2 * f.bias) biased = 2 * f.bias + 1;
  return {significand, biased};
}

// Integers with carries, borrows and lone bits at the word boundaries.
std::vector<u128> hard_integers() {
  const u128 ones = ~u128{0};
  std::vector<u128> values = {0,
                              1,
                              2,
                              3,
                              u128{1} << 63,
                              (u128{1} << 63) - 1,
                              (u128{1} << 63) + 1,
                              (u128{1} << 64) - 1,
                              u128{1} << 64,
                              (u128{1} << 64) + 1,
                              (u128{1} << 64) | (u128{1} << 63),
                              u128{1} << 127,
                              (u128{1} << 127) + 1,
                              (u128{1} << 127) | (u128{1} << 63),
                              ones,
                              ones >> 1,
                              ones << 64,
                              ones << 1,
                              (u128{0x8000000000000001} << 64) | 0x8000000000000000};
  std::mt19937_64 random{29};
  for (int i = 0; i < 400; ++i) {
    const u128 r = (u128{random()} << 64) | random();
    values.push_back(r >> (random() % 128));
  }
  return values;
}

}  // namespace word_steps

TEST(ExtendedReal, TwoWordStepsAreThoseOf128BitIntegers) {
  using namespace word_steps;
  const std::vector<u128> values = hard_integers();
  int failures = 0;
  const auto expect = [&](bool ok, const char* what, u128 m, int n) {
    if (!ok && ++failures <= 10)
      ADD_FAILURE() << what << " of " << std::hex << static_cast<std::uint64_t>(m >> 64) << ':'
                    << static_cast<std::uint64_t>(m) << std::dec << " at " << n;
  };
  for (const u128 m : values) {
    const double_word w = extended::to_double_word(m);
    expect(extended::to_u128(w) == m, "the words", m, 0);
    const int length =
        m == 0 ? 0 : 128 - (w.high != 0 ? std::countl_zero(w.high) : 64 + std::countl_zero(w.low));
    expect(extended::bit_length(w) == length, "the length", m, 0);
    for (int n = 0; n < 128; ++n) {
      expect(extended::to_u128(extended::shifted_left(w, n)) == m << n, "m << n", m, n);
      expect(extended::to_u128(extended::shifted_right(w, n)) == m >> n, "m >> n", m, n);
      expect(extended::bit_set(w, n) == (((m >> n) & 1) != 0), "bit n", m, n);
    }
    for (int n = 0; n <= 128; ++n)
      expect(
          extended::bits_below_set(w, n) == (n == 128 ? m != 0 : (m & ((u128{1} << n) - 1)) != 0),
          "the bits below n", m, n);
    for (const u128 other : {u128{0}, u128{1}, m >> 1, m, ~u128{0} - m}) {
      const double_word o = extended::to_double_word(other);
      if (m <= ~u128{0} - other)
        expect(extended::to_u128(extended::sum(w, o)) == m + other, "the sum", m, 0);
      if (other <= m)
        expect(extended::to_u128(extended::difference(w, o)) == m - other, "the difference", m, 0);
    }
    // Products of the two words (carries from the middle column at all ones).
    const auto a = static_cast<std::uint64_t>(m), b = static_cast<std::uint64_t>(m >> 64);
    for (const auto& [x, y] : {std::pair{a, b}, {a, a}, {b, ~0ull}, {~0ull, ~0ull}}) {
      expect(extended::to_u128(extended::product_by_halves(x, y)) == u128{x} * y, "a * b", m, 0);
      expect(extended::to_u128(extended::product(x, y)) == u128{x} * y, "a * b", m, 0);
    }
    // A quotient of 64 bits by a normalised divisor: the high word below the divisor,
    // among them the largest, where the digit estimates are corrected.
    const std::uint64_t divisor = b | (1ull << 63);
    for (const std::uint64_t high : {std::uint64_t{0}, a % divisor, divisor - 1, divisor >> 1}) {
      const u128 dividend = (u128{high} << 64) | a;
      const extended::quotient q = extended::divide_by_normalised(high, a, divisor);
      expect(q.value == dividend / divisor && q.remainder == dividend % divisor, "the quotient",
             dividend, 0);
    }
    // Rounding into each format, from far below the subnormals to beyond overflow, where
    // the bits cut off are 0, 63, 64, 127, 128 and more.
    if (m == 0) continue;
    for (const extended::binary_format f :
         {extended::extended_format, extended::double_format, extended::single_format}) {
      for (const int e : {-16600, -16510, -16500, -16446, -16445, -16383, -1200, -1074, -200, -150,
                          -127, -64, -63, 0, 1, 16256, 16383}) {
        for (const int nudge : {-1, 0, 1}) {
          const extended::rounded ours = extended::round_into(w, e + nudge, f);
          const extended::rounded reference = round_on_u128(m, e + nudge, f);
          expect(ours.significand == reference.significand &&
                     ours.biased_exponent == reference.biased_exponent,
                 "the rounding", m, e + nudge);
        }
      }
    }
  }
  // Ties: a kept part and exactly half, odd and even, at each cut from 1 to 127 bits.
  for (int cut = 1; cut <= 127; ++cut) {
    for (const u128 kept :
         {u128{0x8000000000000000}, u128{0x8000000000000001}, u128{0xFFFFFFFFFFFFFFFF}}) {
      if (cut + 64 > 128) continue;
      for (const u128 below : {u128{0}, u128{1}}) {
        const u128 m = (kept << cut) | (u128{1} << (cut - 1)) | (cut > 1 ? below : 0);
        const extended::rounded ours =
            extended::round_into(extended::to_double_word(m), -cut, extended::extended_format);
        const extended::rounded reference = round_on_u128(m, -cut, extended::extended_format);
        expect(ours.significand == reference.significand &&
                   ours.biased_exponent == reference.biased_exponent,
               "the tie", m, cut);
      }
    }
  }
  EXPECT_EQ(failures, 0);
}
