#include "services/reals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "fixtures.h"
#include "services/errors.h"
#include "services/extended_real.h"

namespace {

using services::single;
using services::working;

using fixtures::error_of;

struct RealsTest : ::testing::Test {
  void SetUp() override {
    platform::start_machine({"TEST    "});
    services::set_error_trap();
  }
};

TEST_F(RealsTest, ConversionToSixteenBitsRoundsHalfToEven) {
  const struct {
    working value;
    int expected;  // or the error number when out of range
    bool overflow;
  } cases[] = {
      {0.5, 0, false},
      {1.5, 2, false},
      {2.5, 2, false},
      {3.5, 4, false},
      {-0.5, 0, false},
      {-1.5, -2, false},
      {32767.4, 32767, false},
      {-32768.5, -32768, false},
      {working(2.5) * 3, 8, false},
      {working(2.5) * 5, 12, false},
      {32767.5, 6, true},
      {-32768.6, 6, true},
  };
  for (const auto& c : cases) {
    if (c.overflow)
      EXPECT_EQ(error_of([&] { services::to_int16(c.value); }), 6) << c.value;
    else
      EXPECT_EQ(services::to_int16(c.value), c.expected) << c.value;
  }
}

// A store rounds the working value to single once, ties to even: never through a double,
// whose own rounding would make a value just above a halfway case a tie.
TEST_F(RealsTest, AStoreRoundsOnceToSingle) {
  const struct {
    working value;
    std::uint32_t bits;
  } cases[] = {
      {working(1) + 0x1p-24 + 0x1p-54, 0x3F800001},  // above the half by 2^-54: up
      {working(1) + 0x1p-24, 0x3F800000},            // the half: to even, down
      {working(1) + 0x3p-24, 0x3F800002},            // the half: to even, up
      {working(1) + 0x1p-24 - 0x1p-60, 0x3F800000},  // below the half
  };
  for (const auto& c : cases) {
    const single stored = c.value;
    EXPECT_EQ(services::extended::bits_as<std::uint32_t>(services::as_float(stored)), c.bits)
        << c.value;
  }
}

TEST_F(RealsTest, ConversionToThirtyTwoBits) {
  EXPECT_EQ(services::to_int32(2147483647.0), 2147483647);
  EXPECT_EQ(services::to_int32(770.5), 770);
  EXPECT_EQ(error_of([] { services::to_int32(2147483647.5); }), 6);
  EXPECT_EQ(error_of([] { services::to_int32(-2147483649.0); }), 6);
}

TEST_F(RealsTest, OutlineLoopOfStepPointThreeRunsSeventyOnePasses) {
  single t = 0;
  int passes = 0;
  single last = 0;
  services::counting_loop(t, 0, 21, static_cast<working>(0.3f), [&] {
    ++passes;
    last = t;
  });
  EXPECT_EQ(passes, 71);
  EXPECT_EQ(last, 20.9999942779541015625f);
  EXPECT_EQ(t, 21.2999935150146484375f);
}

TEST_F(RealsTest, CountingLoopEdges) {
  single counter = 0;
  int passes = 0;
  services::counting_loop(counter, 0, 254, 1, [&] { ++passes; });
  EXPECT_EQ(passes, 255);
  EXPECT_EQ(counter, 255.0f);

  passes = 0;
  services::counting_loop(counter, 5, 4, 1, [&] { ++passes; });
  EXPECT_EQ(passes, 0);
  EXPECT_EQ(counter, 5.0f);

  // A body that sets the counter to the limit ends the loop after that pass.
  passes = 0;
  services::counting_loop(counter, 0, 14, 1, [&] {
    ++passes;
    counter = 14;
  });
  EXPECT_EQ(passes, 1);
  EXPECT_EQ(counter, 15.0f);

  services::counting_pause(counter, 1, 10000);
  EXPECT_EQ(counter, 10001.0f);
}

TEST_F(RealsTest, ASingleConvertsAsItsWorkingValueDoes) {
  // Whole-number singles take a short path; every single must give what its exact working
  // value gives, the error included.
  for (float f = -33000.0f; f <= 33000.0f; f += 0.25f) {
    for (const float v : {f, std::nextafter(f, 0.0f), std::nextafter(f, 1e9f)}) {
      const single s = v;
      int from_single = 0, from_working = 0;
      const int error_single = error_of([&] { from_single = services::to_int16(s); });
      const int error_working = error_of([&] { from_working = services::to_int16(working(s)); });
      ASSERT_EQ(error_single, error_working) << v;
      ASSERT_EQ(from_single, from_working) << v;
    }
  }
  EXPECT_EQ(services::to_int16(single(-32768)), -32768);
  EXPECT_EQ(error_of([] { services::to_int16(single(32768)); }), 6);
  EXPECT_EQ(error_of([] { services::to_int16(single(std::numeric_limits<float>::quiet_NaN())); }),
            6);
}

TEST_F(RealsTest, SumsOfSinglesInSinglePrecisionAreThoseOfTheWorkingPrecision) {
  // What lets the counting loops step in single arithmetic: the sum rounded once to
  // single equals the working sum rounded to single, for every pair of singles.
  std::mt19937 random(17);
  const auto any_single = [&] {
    std::uint32_t bits = random();
    if (random() % 4 == 0) bits &= 0x80FFFFFF;  // small and subnormal magnitudes
    if (random() % 4 == 0) bits &= 0xFFFFF000;  // short significands: exact and halfway sums
    if ((bits & 0x7F800000) == 0x7F800000) bits ^= 0x40000000;  // finite only
    return services::extended::bits_as<float>(bits);
  };
  for (int i = 0; i < 1'000'000; ++i) {
    const float a = any_single();
    const float b =
        random() % 2 ? any_single() : std::ldexp(any_single(), -static_cast<int>(random() % 30));
    const float in_single = services::as_float(services::sum_of_singles(a, b));
    const float in_working = services::as_float(single(working(a) + working(b)));
    ASSERT_EQ(services::extended::bits_as<std::uint32_t>(in_single),
              services::extended::bits_as<std::uint32_t>(in_working))
        << a << " + " << b;
  }
}

TEST_F(RealsTest, PowersOfTenAreTheNearestWorkingValues) {
  // From a 3000-bit evaluation apart from this code; 43 and 70 are among the exponents
  // where a long double power of the C library is one unit off.
  const struct {
    int k;
    services::extended::real nearest;
  } cases[] = {
      {0, {0x8000000000000000, 0x3FFF}},   {27, {0xCECB8F27F4200F3A, 0x4058}},
      {28, {0x813F3978F8940984, 0x405C}},  {43, {0xE596B7B0C643C719, 0x408D}},
      {70, {0xB975D6B6EE39E437, 0x40E7}},  {314, {0x87CEC76F1C830549, 0x4412}},
      {346, {0xA7655D1D2103911F, 0x447C}}, {400, {0xDA763FC8CB9FF9E6, 0x452F}},
  };
  for (const auto& c : cases) {
    const services::extended::real got = services::to_extended(services::power_of_ten(c.k));
    EXPECT_EQ(got.significand, c.nearest.significand) << c.k;
    EXPECT_EQ(got.sign_exponent, c.nearest.sign_exponent) << c.k;
  }
}

}  // namespace
