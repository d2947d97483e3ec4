// korvan-saver's command line and the moments --random-start opens at.
#include "saver/saver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds an argument list as main would get it. The program's name goes in before any pointer is
// taken, because inserting moves the strings and would leave earlier pointers dangling. A null
// screensaver_window stands for the variable not being set.
saver::options parsed(std::vector<std::string> words, const char* screensaver_window = nullptr) {
  words.insert(words.begin(), "korvan-saver");
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  return saver::parse_options(static_cast<int>(argv.size()), argv.data(), screensaver_window);
}

TEST(SaverOptions, PlacesAndPrograms) {
  const saver::options plain = parsed({});
  EXPECT_EQ(plain.shown, saver::place::window);
  // An ASSERT, since the lines below index the list and must not run on a shorter one.
  ASSERT_EQ(plain.programs.size(), 2u);
  EXPECT_STREQ(plain.programs[0]->name, "korvan5");
  EXPECT_STREQ(plain.programs[1]->name, "korvan4");

  const saver::options handed = parsed({}, "0x2a00007");
  EXPECT_EQ(handed.shown, saver::place::screensaver_window);
  // The variable's id is read as hexadecimal after 0x; the -window-id case below gives its id in
  // decimal.
  EXPECT_EQ(handed.window_id, 0x2a00007u);
  // A place on the command line wins over the screensaver's variable.
  EXPECT_EQ(parsed({"--terminal"}, "0x2a00007").shown, saver::place::terminal);
  const saver::options by_id = parsed({"-window-id", "4194311", "--program", "korvan4"});
  EXPECT_EQ(by_id.window_id, 4194311u);
  ASSERT_EQ(by_id.programs.size(), 1u);
  EXPECT_STREQ(by_id.programs[0]->name, "korvan4");
  EXPECT_EQ(parsed({"-root"}).shown, saver::place::root);
  // Unlike --terminal, -root gives way to the variable: given both, the saver draws in the window
  // it was handed.
  const saver::options as_hack = parsed({"-root"}, "0x2a00007");
  EXPECT_EQ(as_hack.shown, saver::place::screensaver_window);
  EXPECT_EQ(as_hack.window_id, 0x2a00007u);
  EXPECT_EQ(parsed({"--kiosk"}).shown, saver::place::kiosk);
  const saver::options seeded = parsed({"--random-start", "--seed", "12"});
  EXPECT_TRUE(seeded.random_start);
  EXPECT_EQ(seeded.seed, 12u);
}

TEST(SaverOptions, MistakesAreRefused) {
  // Each row breaks one rule: an unknown program, a missing or empty value, an id that is no
  // positive number, two places at once, a seed without --random-start, a number that is negative
  // or has trailing letters, an unknown option.
  const std::vector<std::vector<std::string>> bad = {{"--program", "korvan6"},
                                                     {"--program"},
                                                     {"-window-id", "window"},
                                                     {"-window-id", "-5"},
                                                     {"-window-id", "0"},
                                                     {"-root", "--window"},
                                                     {"--seed", "3"},
                                                     {"--random-start", "--seed", "-1"},
                                                     {"--random-start", "--seed", "1x"},
                                                     {"--data", ""},
                                                     {"--fast"}};
  for (const auto& words : bad) {
    std::string line;
    for (const std::string& w : words) line += w + " ";
    EXPECT_THROW(parsed(words), saver::usage_error) << line;
  }
  // The variable is checked as strictly as an option, even when the command line is empty.
  EXPECT_THROW(parsed({}, "nonsense"), saver::usage_error);
}

TEST(SaverStarts, SeededMomentsAreFixedAndWithinTheRun) {
  const machine::dots length = 51 * machine::dots_per_second;
  // Two generators share seed 7 and advance in step, so their lists must match draw for draw; seed
  // 8 must give another list.
  std::mt19937_64 a(7), b(7), c(8);
  std::vector<machine::dots> first, again, other;
  for (int k = 0; k < 50; ++k) {
    first.push_back(saver::random_start(a, length));
    again.push_back(saver::random_start(b, length));
    other.push_back(saver::random_start(c, length));
  }
  EXPECT_EQ(first, again);
  EXPECT_NE(first, other);
  machine::dots lowest = length, highest = 0;
  for (machine::dots t : first) {
    lowest = std::min(lowest, t);
    highest = std::max(highest, t);
  }
  EXPECT_GE(lowest, 0);
  // Starts stay below nine tenths of the run: for these 51 seconds, before 45.9 s. The spread
  // checks then want one start before 10.2 s and one after 30.6 s.
  EXPECT_LT(highest, length * 9 / 10);
  // Spread over the run, not stuck at one end.
  EXPECT_LT(lowest, length / 5);
  EXPECT_GT(highest, length * 6 / 10);
  // The generator's sequence is the standard's: the first moment of seed 7 on any host.
  std::mt19937_64 fixed(7);
  // The top 53 bits of a draw, times 2^-53, give a double from 0 up to but not including 1; a draw
  // of 2^63 gives 0.5 and so a start at 0.45 of the run. The standard fixes the engine's output
  // but not that of its distributions, hence the plain arithmetic.
  EXPECT_EQ(saver::random_start(fixed, length),
            static_cast<machine::dots>(static_cast<double>(std::mt19937_64(7)() >> 11) * 0x1p-53 *
                                       0.9 * static_cast<double>(length)));
}

}  // namespace
