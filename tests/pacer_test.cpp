// The one pace of the presenters, without sleeping: its start, its due times, its
// catch-up after a stall and the pause taken out of it.
#include "platform/pacer.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using platform::pace;
using platform::settle_pace;
using platform::wall_clock;
using namespace std::chrono_literals;

constexpr machine::dots one_second = machine::dots_per_second;

TEST(Pacer, TheFirstTimeStartsThePaceNow) {
  pace p;
  const auto before = wall_clock::now();
  const auto due = settle_pace(p, 3 * one_second);
  EXPECT_TRUE(p.started);
  EXPECT_GE(due, before);
  EXPECT_LE(due, wall_clock::now());
  EXPECT_EQ(platform::due_time(p, 3 * one_second), due);
}

TEST(Pacer, ALaterTimeIsDueLaterByItsVirtualDuration) {
  pace p;
  settle_pace(p, 0);
  const auto anchor = p.anchor;
  // Two virtual seconds ahead: due then, and the caller does the waiting.
  EXPECT_EQ(settle_pace(p, 2 * one_second), anchor + 2s);
  EXPECT_EQ(p.anchor, anchor);
}

TEST(Pacer, AStallLongerThanTheCatchUpMovesTheAnchor) {
  pace p;
  settle_pace(p, 0);
  // The host stood still for ten seconds: the time is due now, not ten seconds ago.
  p.anchor -= 10s;
  const auto before = wall_clock::now();
  const auto due = settle_pace(p, one_second);
  EXPECT_GE(due, before);
  EXPECT_EQ(platform::due_time(p, one_second), due);
  // A lag within the catch-up is made up instead.
  pace q;
  settle_pace(q, 0);
  q.anchor -= 200ms;
  const auto anchor = q.anchor;
  EXPECT_EQ(settle_pace(q, one_second / 10), anchor + 100ms);
}

TEST(Pacer, APauseIsTakenOutOfThePace) {
  pace p;
  settle_pace(p, 0);
  const auto anchor = p.anchor;
  platform::pause_pace(p);
  p.paused_at -= 5s;  // as if paused five seconds ago
  platform::resume_pace(p);
  EXPECT_FALSE(p.paused);
  EXPECT_GE(p.anchor, anchor + 5s);
  EXPECT_LT(p.anchor, anchor + 6s);
}

TEST(Pacer, TheHoldWaitsUntilThePauseEndsAndTakesItsTimeOut) {
  pace p;
  settle_pace(p, 0);
  const auto anchor = p.anchor;
  int waits = 0;
  platform::hold_while_paused(p, [&] {
    EXPECT_TRUE(p.paused);
    if (waits == 0) p.paused_at -= 5s;  // as if the first wait had lasted five seconds
    return ++waits < 3;
  });
  EXPECT_EQ(waits, 3);
  EXPECT_FALSE(p.paused);
  EXPECT_GE(p.anchor, anchor + 5s);
  EXPECT_LT(p.anchor, anchor + 6s);
}

TEST(Pacer, AHoldEndedByTheViewerStillResumesThePace) {
  pace p;
  settle_pace(p, 0);
  struct quit {};
  EXPECT_THROW(platform::hold_while_paused(p, []() -> bool { throw quit{}; }), quit);
  EXPECT_FALSE(p.paused);
}

}  // namespace
