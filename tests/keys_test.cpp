/*
 * Checks the random sequence, the key poll and the sine and cosine services on a freshly started
 * machine. Keys go in through the machine's queue and come out through the services' poll, so both
 * ends of the queue are tested together. Bad arguments are expected as trapped_error exceptions
 * carrying an error number, which is why the fixture sets the error trap after starting the
 * machine.
 */
#include "services/keys.h"

#include <gtest/gtest.h>

#include <cmath>

#include "machine/keyboard_queue.h"
#include "platform/runner.h"
#include "services/errors.h"

namespace {

struct KeysTest : ::testing::Test {
  void SetUp() override {
    platform::start_machine({"TEST    "});
    services::set_error_trap();
  }
};

TEST_F(KeysTest, RandomSequenceFromItsStartValue) {
  const double expected[] = {0.7055475115776062, 0.5334240198135376, 0.5795186161994934,
                             0.2895624637603760, 0.3019480109214783, 0.7747400999069214,
                             0.0140176415443420, 0.7607235908508301};
  // Doubles from 0.5 up to 1 lie about 1.1e-16 apart, so for those values this tolerance accepts
  // the nearest double alone.
  for (double value : expected)
    EXPECT_NEAR(services::as_float(services::next_random()), value, 1e-16);
}

TEST_F(KeysTest, RandomSequenceReturnsToItsStartAfterItsPeriod) {
  const services::single first = services::next_random();
  bool saw_zero = false;
  // The |= draws a number on every pass; a short-circuiting || would stop drawing after the first
  // zero. With the draw before the loop this makes 2^24 draws, so the next one must repeat the
  // first.
  for (int i = 1; i < (1 << 24); ++i) saw_zero |= services::next_random() == 0.0f;
  EXPECT_TRUE(saw_zero);
  EXPECT_EQ(services::next_random(), first);
}

TEST_F(KeysTest, PollTakesKeysInTypingOrderAndNeverWaits) {
  EXPECT_EQ(services::poll_key(), "");
  machine::push_key("a");
  machine::push_key(std::string("\0\x48", 2));
  EXPECT_EQ(services::poll_key(), "a");
  EXPECT_EQ(services::poll_key(), std::string("\0\x48", 2));
  EXPECT_EQ(services::poll_key(), "");
}

// Keys typed into a full queue are dropped; the queue keeps its order as it fills and
// empties round its fifteen places.
TEST_F(KeysTest, QueueHoldsFifteenKeys) {
  auto type = [](char from, int count) {
    int kept = 0;
    for (int i = 0; i < count; ++i) kept += machine::push_key(std::string(1, from + i));
    return kept;
  };
  auto take = [](int count) {
    std::string taken;
    // Polling an empty queue appends nothing, so asking for more keys than are held is harmless.
    for (int i = 0; i < count; ++i) taken += services::poll_key();
    return taken;
  };
  EXPECT_EQ(type('a', 20), 15);
  EXPECT_EQ(take(5), "abcde");
  // Five of the fifteen keys are gone, so ten remain and just five of these seven fit.
  EXPECT_EQ(type('A', 7), 5);
  EXPECT_EQ(take(20), "fghijklmnoABCDE");
  EXPECT_EQ(type('0', 3), 3);
  EXPECT_EQ(take(20), "012");
}

TEST_F(KeysTest, EnhancedKeyboardPrefixesCountAsExtended) {
  for (const char prefix : {'\xE0', '\xF0'}) {
    machine::push_key(std::string{prefix, '\x4B'});
    EXPECT_EQ(services::poll_key(), std::string("\0\x4B", 2)) << static_cast<int>(prefix);
  }
}

TEST_F(KeysTest, OnlyTheOneByteTwentySevenIsEsc) {
  const std::string esc = services::character_string(27);
  EXPECT_EQ(esc, "\x1B");
  // What the key poll gives for an extended key of scan code 27 (Alt+]), and for no key,
  // is no Esc; the key Esc is.
  machine::push_key(std::string("\0\x1B", 2));
  // The first poll takes the two-byte key, the second finds the queue empty.
  EXPECT_NE(services::poll_key(), esc);
  EXPECT_NE(services::poll_key(), esc);
  machine::push_key("\x1B");
  EXPECT_EQ(services::poll_key(), esc);
  try {
    services::character_string(256);
    FAIL();
  } catch (const services::trapped_error& e) {
    EXPECT_EQ(e.number, 5);
  }
}

TEST_F(KeysTest, SineAndCosine) {
  EXPECT_EQ(services::sine(0), 0.0);
  EXPECT_EQ(services::cosine(0), 1.0);
  EXPECT_EQ(services::single(services::cosine(2) * 100), -41.614685f);
  EXPECT_NO_THROW(services::sine(2147483648.0));
  try {
    // This is 2^31 + 256, the next single-precision value above the 2^31 accepted before it.
    services::sine(2147483904.0);
    FAIL();
  } catch (const services::trapped_error& e) {
    EXPECT_EQ(e.number, 5);
  }
}

}  // namespace
