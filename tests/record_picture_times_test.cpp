// The moments of the recorder's pictures (tools/picture_times.h): exact in dots, however
// long the run.
#include <gtest/gtest.h>

#include "record_helpers.h"
#include "tools/picture_times.h"

namespace {

using namespace record_helpers;

TEST(PictureTimes, MomentsAndCountsAreExact) {
  // One picture per refresh: the n-th moment is the n-th refresh.
  EXPECT_TRUE(tools::shown_by(tools::refresh_rate, 5 * machine::dots_per_refresh, 5));
  EXPECT_FALSE(tools::shown_by(tools::refresh_rate, 5 * machine::dots_per_refresh + 1, 5));
  EXPECT_EQ(tools::pictures_in(tools::refresh_rate, 5 * machine::dots_per_refresh), 5);
  EXPECT_EQ(tools::pictures_in(tools::refresh_rate, 5 * machine::dots_per_refresh + 1), 6);
  // 60 a second: a second of virtual time is 60 pictures, the moments between refreshes.
  EXPECT_EQ(tools::pictures_in({60, 1}, machine::dots_per_second), 60);
  EXPECT_TRUE(tools::shown_by({60, 1}, machine::dots_per_second / 60, 1));
  EXPECT_FALSE(tools::shown_by({60, 1}, machine::dots_per_second / 60 + 1, 1));
  // Even a run of a million seconds stays exact.
  EXPECT_EQ(tools::pictures_in({60, 1}, at_seconds(1e6)), 60'000'000);
  EXPECT_EQ(tools::gif_ticks_in(at_centiseconds(8.99)), 4);
  EXPECT_EQ(tools::gif_ticks_in(at_centiseconds(9.0)), 5);
}

}  // namespace
