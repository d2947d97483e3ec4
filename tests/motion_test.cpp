// The presentation rule on the host rates people have, with a bar that moves one pixel a
// refresh: exact shows the newest refresh, smooth puts the bar's light where the bar was
// on average, steady holds every refresh alike; and the blend keeps still pictures exact.
#include "platform/motion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "machine/clock.h"
#include "platform/pacer.h"

namespace {

using platform::motion_mode;
using platform::native_frame;

struct host_rate {
  std::int64_t numerator, denominator;  // frames a second
  double hz() const { return static_cast<double>(numerator) / denominator; }
};
const host_rate host_rates[] = {{60, 1}, {60000, 1001}, {75, 1}, {120, 1}, {144, 1}};

constexpr int bar_start = 4;

// Refresh i: a white bar one pixel wide at column bar_start + i, on black.
native_frame bar_frame(int i) {
  native_frame f{200, 2, std::vector<std::uint8_t>(400, 0), {{0, 0, 0}, {255, 255, 255}}};
  f.indices[bar_start + i] = f.indices[200 + bar_start + i] = 1;
  return f;
}

// The light of an sRGB code, worked out here rather than taken from the blend's tables.
double light_of(std::uint8_t code) {
  const double v = code / 255.0;
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// The column where the light of the first row is centred.
double light_centre(const platform::colour_frame& f) {
  double sum = 0, weighted = 0;
  for (int x = 0; x < f.width; ++x) {
    const double light = light_of(f.pixels[x].red);
    sum += light;
    weighted += light * x;
  }
  return weighted / sum;
}

// Time in units of 1 / (dots_per_second * host numerator) seconds: refreshes and host
// frames both fall on whole units.
struct timeline {
  host_rate rate;
  std::int64_t refresh(std::int64_t i) const {
    return i * machine::dots_per_refresh * rate.numerator;
  }
  std::int64_t host_frame(std::int64_t j) const {
    return j * rate.denominator * machine::dots_per_second;
  }
};

constexpr int refreshes = 150;

std::vector<std::int64_t> refresh_times(const timeline& t) {
  std::vector<std::int64_t> times;
  for (int i = 0; i < refreshes; ++i) times.push_back(t.refresh(i));
  return times;
}

std::vector<native_frame> bars() {
  std::vector<native_frame> frames;
  for (int i = 0; i < refreshes; ++i) frames.push_back(bar_frame(i));
  return frames;
}

TEST(PresentationRule, ExactShowsTheNewestRefreshDue) {
  const std::vector<native_frame> frames = bars();
  for (const host_rate rate : host_rates) {
    SCOPED_TRACE(rate.hz());
    const timeline t{rate};
    const std::vector<std::int64_t> times = refresh_times(t);
    for (std::int64_t j = 1; t.host_frame(j) < t.refresh(refreshes - 1); ++j) {
      const std::vector<std::int64_t> w = platform::refresh_weights(
          motion_mode::exact, times, t.host_frame(j - 1), t.host_frame(j));
      // The newest refresh at the host frame's moment, found by division.
      const std::int64_t newest = t.host_frame(j) / t.refresh(1);
      for (int i = 0; i < refreshes; ++i) ASSERT_EQ(w[i] > 0, i == newest) << "frame " << j;
    }
  }
}

TEST(PresentationRule, SmoothPutsTheBarsLightWhereItWasOnAverage) {
  const std::vector<native_frame> frames = bars();
  std::vector<const native_frame*> pointers;
  for (const native_frame& f : frames) pointers.push_back(&f);
  for (const host_rate rate : host_rates) {
    SCOPED_TRACE(rate.hz());
    const timeline t{rate};
    const std::vector<std::int64_t> times = refresh_times(t);
    double worst = 0;
    for (std::int64_t j = 1; t.host_frame(j) < t.refresh(refreshes - 1); ++j) {
      const std::int64_t from = t.host_frame(j - 1), to = t.host_frame(j);
      const std::vector<std::int64_t> w =
          platform::refresh_weights(motion_mode::smooth, times, from, to);
      const double centre = light_centre(platform::blend_frames(pointers, w));
      // The bar's position averaged over the host frame, by sampling the span finely.
      constexpr int samples = 20000;
      double position = 0;
      for (int s = 0; s < samples; ++s) {
        const double at = from + (to - from) * (s + 0.5) / samples;
        position += bar_start + std::floor(at / t.refresh(1));
      }
      position /= samples;
      worst = std::max(worst, std::abs(centre - position));
    }
    EXPECT_LT(worst, 0.05);
  }
}

TEST(PresentationRule, SteadyShowsEveryRefreshTheSameNumberOfTimes) {
  for (const host_rate rate : host_rates) {
    SCOPED_TRACE(rate.hz());
    const int k = platform::steady_repeats(rate.hz());
    EXPECT_EQ(k, rate.hz() < 105 ? 1 : 2);
    // Refresh i comes on view at i * k host frames (units of 1 / numerator seconds).
    std::vector<std::int64_t> times;
    for (int i = 0; i < refreshes; ++i) times.push_back(i * k * rate.denominator);
    std::vector<int> shown(refreshes, 0);
    int previous = 0;
    for (std::int64_t j = 1; j < (refreshes - 1) * k; ++j) {
      const std::vector<std::int64_t> w = platform::refresh_weights(
          motion_mode::steady, times, (j - 1) * rate.denominator, j * rate.denominator);
      const int on_view = static_cast<int>(std::max_element(w.begin(), w.end()) - w.begin());
      EXPECT_LE(on_view - previous, 1) << "refresh skipped at frame " << j;
      previous = on_view;
      ++shown[on_view];
    }
    for (int i = 1; i < refreshes - 2; ++i) EXPECT_EQ(shown[i], k) << "refresh " << i;

    // The pace that makes it so: refresh i due i * k host frames after the start.
    platform::pace p;
    p.started = true;
    platform::set_pace_speed(p, 0, platform::steady_speed(rate.hz()));
    for (int i : {1, 70, 700}) {
      const double seconds = std::chrono::duration<double>(
                                 platform::due_time(p, i * machine::dots_per_refresh) - p.anchor)
                                 .count();
      EXPECT_NEAR(seconds, i * k / rate.hz(), 1e-6);
    }
  }
}

TEST(Blend, EveryCodeComesBackFromItsLight) {
  for (int c = 0; c < 256; ++c)
    EXPECT_EQ(platform::code_of_linear(platform::linear_of(static_cast<std::uint8_t>(c))), c);
  // Half the light of white is not half its code.
  EXPECT_EQ(platform::code_of_linear(65535 / 2), 188);
}

// A still picture in many colours, drawn twice with other indices for the same colours:
// the mix goes through the arithmetic and must give the picture's bytes exactly.
TEST(Blend, IdenticalRefreshesGiveIdenticalBytes) {
  std::mt19937 random(7);
  native_frame a{64, 40, std::vector<std::uint8_t>(64 * 40), std::vector<platform::rgb8>(256)};
  for (auto& c : a.palette)
    c = {static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
         static_cast<std::uint8_t>(random())};
  for (auto& i : a.indices) i = static_cast<std::uint8_t>(random() % 128);
  native_frame b = a;
  for (int i = 0; i < 128; ++i) b.palette[i + 128] = a.palette[i];
  for (auto& i : b.indices) i = static_cast<std::uint8_t>(i + 128);
  const platform::colour_frame exact = platform::colours_of(a);
  const native_frame* frames[] = {&a, &b, &a};
  for (const std::vector<std::int64_t>& w :
       {std::vector<std::int64_t>{1, 1, 1}, {3, 1000, 7}, {1, 0, 999999937}}) {
    EXPECT_EQ(platform::blend_frames(frames, w), exact);
  }

  // Through the presenters' step: a run of the same refresh is the exact frame in smooth.
  platform::motion_history h;
  for (int i = 0; i < 5; ++i) platform::note_refresh(h, i * 100, i % 2 ? b : a);
  EXPECT_EQ(platform::picture_of_span(h, motion_mode::smooth, 50, 420), exact);
  EXPECT_EQ(platform::picture_of_span(h, motion_mode::smooth, 420, 900), exact);
}

TEST(Blend, TheStepForgetsOnlyWhatIsNoLongerOnView) {
  platform::motion_history h;
  for (int i = 0; i < 4; ++i) platform::note_refresh(h, i * 100, bar_frame(i));
  // (150, 250]: refresh 1 for 50, refresh 2 for 50.
  const platform::colour_frame mix = platform::picture_of_span(h, motion_mode::smooth, 150, 250);
  EXPECT_NEAR(light_centre(mix), bar_start + 1.5, 0.01);
  ASSERT_EQ(h.on_view.size(), 2u);  // refresh 2, on view at 250, and refresh 3 to come
  EXPECT_EQ(h.on_view.front().time, 200);
  // The next span begins with refresh 2 still on view.
  EXPECT_NEAR(light_centre(platform::picture_of_span(h, motion_mode::smooth, 250, 350)),
              bar_start + 2.5, 0.01);
}

TEST(Motion, ModesAndRatesFromTheEnvironment) {
  EXPECT_EQ(platform::motion_mode_named("steady"), motion_mode::steady);
  EXPECT_EQ(platform::motion_mode_named("Smooth"), std::nullopt);
  EXPECT_EQ(platform::next_motion_mode(motion_mode::steady), motion_mode::exact);
  setenv("KORVAN_MOTION", "exact", 1);
  EXPECT_EQ(platform::motion_from_environment(), motion_mode::exact);
  setenv("KORVAN_MOTION", "blur", 1);
  EXPECT_THROW(platform::motion_from_environment(), std::invalid_argument);
  unsetenv("KORVAN_MOTION");
  EXPECT_EQ(platform::motion_from_environment(), platform::default_motion);
  for (const char* bad : {"0", "-60", "60Hz", "1e3", "5000", "."}) {
    setenv("KORVAN_DISPLAY_HZ", bad, 1);
    EXPECT_THROW(platform::display_hz_from_environment(), std::invalid_argument) << bad;
  }
  setenv("KORVAN_DISPLAY_HZ", "59.94", 1);
  EXPECT_EQ(platform::display_hz_from_environment(), 59.94);
  unsetenv("KORVAN_DISPLAY_HZ");
  EXPECT_EQ(platform::display_hz_from_environment(), std::nullopt);
}

}  // namespace
