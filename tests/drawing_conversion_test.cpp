// The drawing operations take whole-number coordinates on a short path and every other
// real on a rounding path; both must give the same pixels, last point, charges and errors.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "display/display.h"
#include "fixtures.h"
#include "machine/clock.h"
#include "services/errors.h"

namespace {

using display::point;

// Runs the same drawing operation twice from the same starting screen, once with real and once
// with whole-number coordinates, and compares all that each run leaves behind. start() rebuilds
// the machine and the pattern, run() makes the call and takes a snapshot, and the test compares
// the two snapshots. Captures and puts share one global buffer, which run() empties before each
// call. Tests that expect an error wrap the call in error_of, so the snapshot is still taken after
// a refusal.
class DrawingConversion : public ::testing::Test {
 protected:
  void SetUp() override { start(13); }

  static void start(int mode) {
    platform::start_machine({});
    services::set_error_trap();
    display::set_screen_mode(mode);
    // A pattern to capture from: every pixel different along a row and down a column.
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x)
        display::state().mode13_window[y * 320 + x] = static_cast<std::uint8_t>(x * 3 + y * 7);
  }
};

using fixtures::error_of;

// What an operation leaves behind: the screen, the last point, the time it charged.
struct outcome {
  std::array<std::uint8_t, 64000> screen;
  point last_point;
  machine::dots charged;
  std::array<std::uint8_t, 64> buffer;
};

// It has namespace scope so that lambdas without captures can use it in the case tables.
std::array<std::uint8_t, 64> block{};

outcome run(const std::function<void()>& call) {
  // Emptying the buffer keeps bytes of the previous run from passing as captured ones. A put must
  // therefore fill the buffer inside its own call, as the put cases do.
  block.fill(0);
  const machine::dots before = machine::virtual_now();
  call();
  outcome o{};
  std::copy_n(display::view().mode13_window.begin(), 64000, o.screen.begin());
  o.last_point = display::view().last_point;
  // The clock is virtual, so the difference is exactly what the call charged and does not vary
  // with the speed of the machine.
  o.charged = machine::virtual_now() - before;
  o.buffer = block;
  return o;
}

TEST_F(DrawingConversion, RealsActAsTheirRoundedWholeNumbers) {
  // Halves round to even; the fractional and the whole call must agree in everything.
  const struct {
    std::string name;
    // Every half in the table goes to the even neighbour: 10.5 to 10, 2.5 to 2, -20.5 to -20, but
    // 7.5 to 8 and 11.5 to 12. Rounding halves up would turn 10.5 into 11 and move the line.
    std::function<void()> real, whole;
  } cases[] = {
      {"row line", [] { display::draw_line(10.5f, 20.4f, 100.5f, 20.4f, 3); },
       [] { display::draw_line(10, 20, 100, 20, 3); }},
      {"slanted line", [] { display::draw_line(300.6f, 2.5f, -20.5f, 150.5f, 9); },
       [] { display::draw_line(301, 2, -20, 150, 9); }},
      {"capture", [] { display::capture_block(4.5f, 7.5f, 4.4f, 18.6f, block, 2); },
       [] { display::capture_block(4, 8, 4, 19, block, 2); }},
      {"capture wide", [] { display::capture_block(30.5f, 0.0f, 11.5f, 1.5f, block, 0); },
       [] { display::capture_block(30, 0, 12, 2, block, 0); }},
      {"put",
       [] {
         display::capture_block(5, 5, 5, 16, block, 0);
         display::put_block(7.5f, 9.5f, block, 0, 3);
       },
       [] {
         display::capture_block(5, 5, 5, 16, block, 0);
         display::put_block(8, 10, block, 0, 3);
       }},
      {"put xor",
       [] {
         display::capture_block(5, 5, 9, 6, block, 0);
         // 199.4 - 1 is 198.4 and rounds to 198. The block has two rows, 5 and 6, so it just fits
         // on rows 198 and 199.
         display::put_block(0.5f, 199.4f - 1, block, 0, 4);
       },
       [] {
         display::capture_block(5, 5, 9, 6, block, 0);
         display::put_block(0, 198, block, 0, 4);
       }},
  };
  for (const auto& c : cases) {
    start(13);
    const outcome real = run(c.real);
    // The second run needs a fresh screen: an xor put over the pixels of the first would undo
    // them, and the last point would start elsewhere.
    start(13);
    const outcome whole = run(c.whole);
    EXPECT_EQ(real.screen, whole.screen) << c.name;
    EXPECT_EQ(real.last_point, whole.last_point) << c.name;
    EXPECT_EQ(real.charged, whole.charged) << c.name;
    EXPECT_EQ(real.buffer, whole.buffer) << c.name;
  }
}

TEST_F(DrawingConversion, TheLowestSixteenBitCoordinateTakesTheRoundingPath) {
  // The pattern is wiped to 0 so that the pixels of the line can be told from the rest.
  display::fill_box(0, 0, 319, 199, 0);
  display::draw_line(-32768, 5, 5, 5, 4);
  EXPECT_EQ(display::view().last_point, (point{5, 5}));
  // The line comes from far left of the screen and is cut at column 0: columns 0 to 5 are lit and
  // column 6 stays 0.
  for (int x = 0; x <= 6; ++x) EXPECT_EQ(display::read_pixel(x, 5), x <= 5 ? 4 : 0) << x;
  display::set_pixel(-32768, 3, 1);
  // The last point keeps the coordinate as given, even where no pixel can be shown.
  EXPECT_EQ(display::view().last_point, (point{-32768, 3}));
}

TEST_F(DrawingConversion, ErrorsComeInTheUsualOrder) {
  // The text mode is refused before a coordinate overflows; a put mode before the place.
  const struct {
    std::string name;
    int mode;
    std::function<void()> call;
    int error;
    // It shows how far a call got before it failed. A first point that converts is already stored
    // when the second overflows, so {7, 8} stays after the failed line end, while an overflow in
    // the first point leaves the centre {160, 100}.
    point last_point;
  } cases[] = {
      {"capture in text",
       0,
       [] { display::capture_block(3e9f, 0.0f, 1.0f, 1.0f, block, 0); },
       5,
       {}},
      {"put in text", 0, [] { display::put_block(3e9f, 0.0f, block, 0, 3); }, 5, {}},
      {"line in text", 0, [] { display::draw_line(3e9f, 0, 1, 1); }, 5, {}},
      {"bad put mode", 13, [] { display::put_block(3e9f, 0.0f, block, 0, 7); }, 5, {160, 100}},
      {"capture corner",
       13,
       [] { display::capture_block(1.0f, 2.0f, 3e9f, 1.0f, block, 0); },
       6,
       {1, 2}},
      {"capture first",
       13,
       [] { display::capture_block(-3e9f, 2.0f, 3.0f, 1.0f, block, 0); },
       6,
       {160, 100}},
      {"put place", 13, [] { display::put_block(1.0f, -3e9f, block, 0, 3); }, 6, {160, 100}},
      {"line end", 13, [] { display::draw_line(7, 8, 1, 3e9f); }, 6, {7, 8}},
  };
  for (const auto& c : cases) {
    start(c.mode);
    EXPECT_EQ(error_of(c.call), c.error) << c.name;
    // In text mode the point is not compared, so the empty points in those rows are only fillers.
    if (c.mode == 13) {
      EXPECT_EQ(display::view().last_point, c.last_point) << c.name;
    }
  }
}

TEST_F(DrawingConversion, ARowLineIsTheSameFromEitherEnd) {
  const outcome forward = run([] { display::draw_line(3, 50, 250, 50, 6); });
  start(13);
  const outcome backward = run([] { display::draw_line(250, 50, 3, 50, 6); });
  EXPECT_EQ(forward.screen, backward.screen);
  EXPECT_EQ(forward.charged, backward.charged);
  EXPECT_EQ(backward.last_point, (point{3, 50}));
  // Column 2 must still hold the pattern, 2 * 3 + 50 * 7 = 356, which is 100 in a byte. The line
  // therefore starts exactly at column 3, whichever end was given first.
  EXPECT_EQ(display::read_pixel(2, 50), static_cast<std::int16_t>((2 * 3 + 50 * 7) & 0xFF));
  EXPECT_EQ(display::read_pixel(250, 50), 6);
}

TEST_F(DrawingConversion, OneColumnBlocksAreCheckedAsEveryBlock) {
  // One column in mode 13 with integer points takes a short path of its own; the same
  // points as reals take the general one. Both must agree in everything, refusals too.
  using transfer = std::function<void(bool as_reals)>;
  const auto capture = [](int x1, int y1, int x2, int y2, std::size_t size, std::size_t offset) {
    return transfer([=](bool as_reals) {
      // The span may be shorter than the block behind it. Twelve one-column rows need 4 header
      // bytes and 12 pixels, so a size of 15 is one byte short.
      const std::span<std::uint8_t> buffer(block.data(), size);
      if (as_reals)
        display::capture_block(display::single(x1), display::single(y1), display::single(x2),
                               display::single(y2), buffer, offset);
      else
        display::capture_block(x1, y1, x2, y2, buffer, offset);
    });
  };
  // A put of a block whose header says width_bits and height.
  const auto put = [](int width_bits, int height, int x, int y, std::size_t size, int put_mode) {
    return transfer([=](bool as_reals) {
      // The header is two 16-bit numbers, low byte first: the width in bits, then the height. The
      // sixteen pixel bytes all differ, so a row read from the wrong place shows.
      block = {static_cast<std::uint8_t>(width_bits),
               0,
               static_cast<std::uint8_t>(height),
               0,
               1,
               2,
               3,
               4,
               5,
               6,
               7,
               8,
               9,
               10,
               11,
               12,
               13,
               14,
               15,
               16};
      const std::span<const std::uint8_t> buffer(block.data(), size);
      if (as_reals)
        display::put_block(display::single(x), display::single(y), buffer, 0, put_mode);
      else
        display::put_block(x, y, buffer, 0, put_mode);
    });
  };
  // Several cases sit at a limit: twelve rows put at row 188 end on row 199, and at 189 they go
  // one row too far. The table holds no expected errors, since the test asks only that both paths
  // agree.
  const struct {
    std::string name;
    transfer call;
  } cases[] = {
      {"capture twelve rows", capture(7, 20, 7, 31, 64, 3)},
      {"capture upwards", capture(319, 199, 319, 180, 64, 0)},
      {"capture one row", capture(0, 0, 0, 0, 5, 0)},
      {"capture the whole column", capture(0, 0, 0, 199, 64, 0)},
      {"capture below the screen", capture(5, 190, 5, 200, 64, 0)},
      {"capture left of it", capture(-1, 10, -1, 12, 64, 0)},
      {"capture a byte short", capture(5, 10, 5, 21, 15, 0)},
      {"capture beyond the buffer", capture(5, 10, 5, 21, 64, 65)},
      {"put twelve rows", put(8, 12, 40, 100, 64, 3)},
      {"put at the bottom", put(8, 12, 40, 188, 64, 3)},
      {"put below the bottom", put(8, 12, 40, 189, 64, 3)},
      {"put left of the screen", put(8, 12, -1, 100, 64, 3)},
      {"put a byte short", put(8, 12, 40, 100, 15, 3)},
      {"put no rows", put(8, 0, 40, 100, 64, 3)},
      {"put fifteen bits a row", put(15, 12, 40, 100, 64, 3)},
      {"put two columns", put(16, 6, 40, 100, 64, 3)},
      {"put xor", put(8, 12, 40, 100, 64, 4)},
      {"put mode 5", put(8, 12, 40, 100, 64, 5)},
      {"put without a header", put(8, 12, 40, 100, 3, 3)},
  };
  for (const auto& c : cases) {
    int real_error = 0, whole_error = 0;
    start(13);
    // error_of catches the refusal inside the call, so run() goes on to record the screen, the
    // last point and the charge of a refused operation as well.
    const outcome real = run([&] { real_error = error_of([&] { c.call(true); }); });
    start(13);
    const outcome whole = run([&] { whole_error = error_of([&] { c.call(false); }); });
    EXPECT_EQ(real_error, whole_error) << c.name;
    EXPECT_EQ(real.screen, whole.screen) << c.name;
    EXPECT_EQ(real.last_point, whole.last_point) << c.name;
    EXPECT_EQ(real.charged, whole.charged) << c.name;
    EXPECT_EQ(real.buffer, whole.buffer) << c.name;
  }
}

}  // namespace
