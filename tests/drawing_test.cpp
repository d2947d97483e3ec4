// Pixels, lines and their clipping, boxes, blocks and page copies in modes 9 and 13.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "display/display.h"
#include "fixtures.h"
#include "machine/clock.h"
#include "machine/costs.h"
#include "services/errors.h"

namespace {

using display::point;
using pixel_set = std::set<std::pair<int, int>>;

// Fixture that starts a machine in mode 13 before each test, so a test that needs mode 9 or text
// mode must switch to it itself.
class Drawing : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::start_machine({});
    // With the trap set, a refused drawing call comes back as an exception carrying its number
    // instead of ending the program; error_of turns that into a number the tests compare, 0
    // meaning no error.
    services::set_error_trap();
    display::set_screen_mode(13);
  }
};

using fixtures::error_of;

// Read-only view of the display. Tests that plant pixels in page memory without going through a
// drawing call use display::state() instead.
const display::display_state& s() { return display::view(); }

// The pixels of the active page that are not 0.
pixel_set lit_pixels() {
  pixel_set lit;
  const int width = s().mode->width, height = s().mode->height;
  // Both layouts hold one byte per pixel, row after row, so the same index works for either. In
  // mode 9 the active page is read, which need not be the visible one.
  const std::uint8_t* page =
      s().mode->mode == 13 ? s().mode13_window.data() : s().mode9_pages[s().active_page].data();
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (page[y * width + x] != 0) lit.insert({x, y});
  return lit;
}

// Reads the mode 13 window whatever the current mode is, and does not check its arguments: (19, 1)
// is byte 1 * 320 + 19 = 339.
std::uint8_t pixel13(int x, int y) { return s().mode13_window[y * 320 + x]; }

// Both ends belong to the run; from > to gives an empty set.
pixel_set row_run(int y, int from, int to) {
  pixel_set run;
  for (int x = from; x <= to; ++x) run.insert({x, y});
  return run;
}

// The minor coordinate is the exact value plus three quarters, rounded down. From (0, 0) to (10,
// 3), x = 4 gives 1.2 + 0.75 = 1.95, so y = 1, while x = 8 gives 2.4 + 0.75 = 3.15, so y = 3. The
// steps are counted from the left end, which is why swapping the end points leaves the pixels the
// same.
TEST_F(Drawing, LinesFollowTheThreeQuarterRule) {
  struct {
    float x1, y1, x2, y2;
    pixel_set expected;
  } const cases[] = {
      {0,
       0,
       10,
       3,
       {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 2}, {6, 2}, {7, 2}, {8, 3}, {9, 3}, {10, 3}}},
      {0,
       0,
       10,
       1,
       {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}, {10, 1}}},
      // The same lines drawn from the other end, and steep: one pixel per row.
      {10,
       3,
       0,
       0,
       {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 2}, {6, 2}, {7, 2}, {8, 3}, {9, 3}, {10, 3}}},
      {0,
       0,
       3,
       10,
       {{0, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}, {2, 5}, {2, 6}, {2, 7}, {3, 8}, {3, 9}, {3, 10}}},
      {10,
       10,
       13,
       0,
       {{10, 10},
        {11, 9},
        {11, 8},
        {11, 7},
        {11, 6},
        {12, 5},
        {12, 4},
        {12, 3},
        {13, 2},
        {13, 1},
        {13, 0}}},
      {0, 0, 0, 0, {{0, 0}}},
      {5, 3, 1, 3, row_run(3, 1, 5)},
      {7, 9, 7, 6, {{7, 6}, {7, 7}, {7, 8}, {7, 9}}},
      {-10, 100, 330, 100, row_run(100, 0, 319)},
      {-10,
       -10,
       10,
       10,
       {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}, {9, 9}, {10, 10}}},
      {-20, 5, -1, 50, {}},
      {0, -5, 319, -1, {}},
      {400, 0, 330, 199, {}},
  };
  for (const auto& c : cases) {
    // Without this the pixels of the previous case would be counted as part of this line.
    display::clear_screen();
    display::draw_line(c.x1, c.y1, c.x2, c.y2, 4);
    EXPECT_EQ(lit_pixels(), c.expected) << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2;
    // The last point is the second end as given, not as clipped: the line to (330, 100) leaves x
    // at 330, and a line that lights nothing still moves the point.
    EXPECT_EQ(s().last_point,
              (point{static_cast<std::int16_t>(c.x2), static_cast<std::int16_t>(c.y2)}));
  }
}

// Both lines span d = 3 columns and have t = 2 of them left of the screen. The height is split by
// d into a quotient, multiplied by t, and a remainder r, whose share is rounded: height 3 gives
// quotient 1 and r = 0, height 1 gives quotient 0 and r = 1.
TEST_F(Drawing, ClippedSteepLineMeetsTheEdgeByTheIntersectionRule) {
  // From (-2, 0) to (1, 3): the left edge is met at y = 0 + 1 * 2 + round(0) = 2.
  display::draw_line(-2, 0, 1, 3, 5);
  EXPECT_EQ(lit_pixels(), (pixel_set{{0, 2}, {1, 3}}));
  display::clear_screen();
  // From (-2, 0) to (1, 1): 2 * r * t / d = 4 / 3 = 1, halved rounding up: y = 1.
  display::draw_line(-2, 0, 1, 1, 5);
  EXPECT_EQ(lit_pixels(), (pixel_set{{0, 1}, {1, 1}}));
}

TEST_F(Drawing, LineColourAndStyle) {
  display::set_colors(77);
  display::draw_line(0, 0, 19, 0);  // -1: the foreground colour
  EXPECT_EQ(pixel13(0, 0), 77);
  // Mode 13 keeps the low byte of the colour: 300 - 256 = 44.
  display::draw_line(0, 1, 19, 1, 300);
  EXPECT_EQ(pixel13(19, 1), 44);
  display::clear_screen();
  // The style is read from its highest bit down, one bit per pixel, so 0xAAAA lights the even
  // columns. Twenty pixels are more than the 16 bits, so columns 16 and 18 also show that the
  // pattern starts over.
  display::draw_line(0, 0, 19, 0, 1, static_cast<std::int16_t>(0xAAAA));
  pixel_set even;
  for (int x = 0; x < 20; x += 2) even.insert({x, 0});
  EXPECT_EQ(lit_pixels(), even);
  // A style passed with one call does not stay behind for the next line.
  EXPECT_EQ(s().line_style, 0xFFFF);
  // The style counts from the left end, and a vertical line from its first point.
  display::clear_screen();
  // With a single bit set, the one lit pixel marks where counting starts. This line is drawn from
  // right to left, yet x = 0 lights up; the vertical line from row 9 up to row 5 lights row 9, its
  // first point.
  display::draw_line(9, 5, 0, 5, 1, static_cast<std::int16_t>(0x8000));
  display::draw_line(30, 9, 30, 5, 1, static_cast<std::int16_t>(0x8000));
  display::draw_line(40, 5, 40, 9, 1, static_cast<std::int16_t>(0xC000));
  EXPECT_EQ(lit_pixels(), (pixel_set{{0, 5}, {30, 9}, {40, 5}, {40, 6}}));
  // A vertical line clipped at its second end starts there.
  display::clear_screen();
  display::draw_line(50, 5, 50, -5, 1, static_cast<std::int16_t>(0x8000));
  EXPECT_EQ(lit_pixels(), (pixel_set{{50, 0}}));
}

// Error 6 is expected whenever a quotient of the clipping does not fit in 16 signed bits. In the
// second case 1739942000 / 30000 is about 57998, above 32767. The last line stays within range: 2
// * 599 * 300 / 600 = 599.
TEST_F(Drawing, ClippingQuotientTooLargeIsOverflow) {
  // The left edge crossing divides -32768 by 1: a 16-bit quotient would overflow.
  EXPECT_EQ(error_of([] { display::draw_line(-1, 32767, 0, -1, 1); }), 6);
  // Here 2 * r * t = 2 * 29999 * 29000 has 31 bits against the divisor's 15.
  EXPECT_EQ(error_of([] { display::draw_line(-29000, 0, 1000, 29999, 1); }), 6);
  // The overflow must be found before the first pixel is written.
  EXPECT_EQ(lit_pixels(), pixel_set{});
  EXPECT_EQ(error_of([] { display::draw_line(-300, 0, 300, 599, 1); }), 0);
}

// Boxes, pixels and a mode change each set the point that draw_line_to starts from; for a box it
// is the second corner, here (20, 20).
TEST_F(Drawing, DrawLineToStartsAtTheLastPoint) {
  display::fill_box(10, 10, 20, 20, 1);
  display::draw_line_to(30, 20, 2);
  // The start point itself is drawn again, so x = 20 changes from 1 to 2 while x = 19 keeps the
  // colour of the box.
  for (int x = 20; x <= 30; ++x) EXPECT_EQ(pixel13(x, 20), 2) << x;
  EXPECT_EQ(pixel13(19, 20), 1);
  display::set_pixel(100, 100, 3);
  display::draw_line_to(100, 102, 3);
  EXPECT_EQ(pixel13(100, 101), 3);
  // A fresh mode starts from the centre.
  display::set_screen_mode(9);
  // Mode 9 has 640 by 350 pixels, so its centre is (320, 175) and the line covers three pixels.
  display::draw_line_to(322, 175, 6);
  EXPECT_EQ(lit_pixels(), row_run(175, 320, 322));
}

// Corners may come in either order, and a box partly outside is cut at the edges: x from 330 to
// 300 fills columns 300 to 319. A box wholly outside fills nothing, rather than shrinking onto the
// nearest edge.
TEST_F(Drawing, FillBoxClampsIntoTheScreen) {
  struct {
    float x1, y1, x2, y2;
    int left, top, right, bottom;  // left > right: nothing filled
  } const cases[] = {
      {0, 199, 319, 175, 0, 175, 319, 199}, {-5, -5, -1, -1, 1, 0, 0, 0},
      {-5, -5, 3, 2, 0, 0, 3, 2},           {330, 5, 300, 7, 300, 5, 319, 7},
      {320, 0, 400, 10, 1, 0, 0, 0},
  };
  for (const auto& c : cases) {
    display::clear_screen();
    display::fill_box(c.x1, c.y1, c.x2, c.y2, 9);
    // For the cases with left 1 and right 0 the inner loop never runs, so the expected set stays
    // empty.
    pixel_set expected;
    for (int y = c.top; y <= c.bottom; ++y)
      for (int x = c.left; x <= c.right; ++x) expected.insert({x, y});
    EXPECT_EQ(lit_pixels(), expected) << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2;
  }
}

// Mode 13 stores the low byte of the attribute. Mode 9 takes the low byte too and then limits it
// to 15, rather than masking four bits: 261 becomes 5, 20 becomes 15 and not 4, and -1 becomes 255
// and then 15.
TEST_F(Drawing, SetPixelAppliesTheModesAttributeRule) {
  struct {
    int mode, attribute, stored;
  } const cases[] = {{13, 300, 44}, {13, 256, 0}, {13, -2, 254}, {13, -1, 255},
                     {9, 20, 15},   {9, 261, 5},  {9, -1, 15},   {9, 7, 7}};
  for (const auto& c : cases) {
    display::set_screen_mode(c.mode);
    display::set_pixel(3, 4, c.attribute);
    EXPECT_EQ(display::read_pixel(3, 4), c.stored) << c.mode << " " << c.attribute;
  }
}

// Setting a pixel outside the screen is no error: nothing is drawn, but the last point still moves
// there. Reading outside gives -1.
TEST_F(Drawing, PointsOffTheScreenAndTheLastPoint) {
  display::set_pixel(320, 100, 5);
  EXPECT_EQ(lit_pixels(), pixel_set{});
  EXPECT_EQ(s().last_point, (point{320, 100}));
  display::set_pixel(318, 0, 7);
  // Rounding comes before the bounds check: 319.5 becomes 320 and 199.5 becomes 200, both just
  // outside, while 318.5 becomes 318 and finds the pixel.
  EXPECT_EQ(display::read_pixel(319.5f, 199.5f), -1);
  EXPECT_EQ(display::read_pixel(318.5f, 0.4f), 7);
  EXPECT_EQ(display::read_pixel(-1, 0), -1);
  EXPECT_EQ(s().last_point, (point{318, 0}));  // reading leaves it
  // Reals round half to even, and only the low 16 bits of the integer count.
  display::set_pixel(2.5f, 65536.0f + 3.5f, 8);
  EXPECT_EQ(pixel13(2, 4), 8);
  EXPECT_EQ(error_of([] { display::set_pixel(3e9f, 0, 1); }), 6);
}

// Error 5 must come from the mode alone, so the arguments are ones a graphics mode can accept
// where that is easy to see: copy_page(0, 0), for instance, succeeds in mode 13.
TEST_F(Drawing, TextModeRefusesEveryDrawingOperation) {
  display::set_screen_mode(0);
  std::array<std::uint8_t, 64> buffer{};
  const std::function<void()> calls[] = {
      [] { display::set_pixel(1, 1, 1); },
      [] { display::read_pixel(1, 1); },
      [] { display::draw_line(0, 0, 1, 1); },
      [] { display::draw_line_to(1, 1); },
      [] { display::fill_box(0, 0, 1, 1); },
      [&] { display::capture_block(0, 0, 1, 1, buffer); },
      [&] { display::put_block(0, 0, buffer, 0, 3); },
      [] { display::copy_page(0, 0); },
  };
  for (const auto& call : calls) EXPECT_EQ(error_of(call), 5);
}

TEST_F(Drawing, CaptureBlockStoresHeaderAndRows) {
  // The pattern changes along both axes, so a block read one column or one row off would not
  // match. It is written straight into the window, which leaves the last point untouched.
  for (int y = 0; y < 13; ++y)
    for (int x = 0; x < 320; ++x)
      display::state().mode13_window[(50 + y) * 320 + x] = (x + 3 * y) & 0xFF;
  // The capacities exceed the 16 and 4151 bytes needed, leaving a tail that must keep its filler.
  // The second case names its corners from bottom right to top left.
  struct {
    float x1, y1, x2, y2;
    std::size_t capacity;
    int width, height;
  } const cases[] = {{5, 50, 5, 61, 68, 1, 12}, {318, 62, 0, 50, 4404, 319, 13}};
  for (const auto& c : cases) {
    std::vector<std::uint8_t> buffer(c.capacity, 0xEE);
    display::capture_block(c.x1, c.y1, c.x2, c.y2, buffer);
    const std::size_t size = 4 + static_cast<std::size_t>(c.width) * c.height;
    EXPECT_EQ(display::block_size(c.width, c.height), size);
    // The header holds the width in bits, low byte first: 319 pixels give 2552, stored as 0xF8 and
    // 0x09. The height follows in the same byte order, in rows.
    EXPECT_EQ(buffer[0] | buffer[1] << 8, 8 * c.width);
    EXPECT_EQ(buffer[2] | buffer[3] << 8, c.height);
    const int left = std::min(c.x1, c.x2);
    for (int r = 0; r < c.height; ++r)
      for (int x = 0; x < c.width; ++x)
        ASSERT_EQ(buffer[4 + r * c.width + x], pixel13(left + x, 50 + r)) << r << "," << x;
    for (std::size_t k = size; k < c.capacity; ++k) ASSERT_EQ(buffer[k], 0xEE);
    EXPECT_EQ(s().last_point,
              (point{static_cast<std::int16_t>(c.x2), static_cast<std::int16_t>(c.y2)}));
  }
  EXPECT_EQ(display::block_size(1, 12), 16u);
  EXPECT_EQ(display::block_size(319, 13), 4151u);
}

// The block of 319 by 13 pixels needs 4151 bytes. The first buffer is one byte short; in the
// second, offset 11 leaves 4150 bytes and is refused, while offset 10 leaves exactly enough.
TEST_F(Drawing, CaptureBlockRefusals) {
  std::vector<std::uint8_t> small(4150, 0xEE);
  EXPECT_EQ(error_of([&] { display::capture_block(0, 50, 318, 62, small); }), 5);
  std::vector<std::uint8_t> exact(4151 + 10, 0xEE);
  EXPECT_EQ(error_of([&] { display::capture_block(0, 50, 318, 62, exact, 11); }), 5);
  EXPECT_EQ(error_of([&] { display::capture_block(0, 50, 318, 62, exact, 20000); }), 5);
  EXPECT_EQ(error_of([&] { display::capture_block(-1, 0, 5, 5, exact); }), 5);
  EXPECT_EQ(error_of([&] { display::capture_block(0, 0, 5, 200, exact); }), 5);
  // A refused capture must not write even the header, so the filler is still whole in both
  // buffers.
  for (std::uint8_t b : small) ASSERT_EQ(b, 0xEE);
  for (std::uint8_t b : exact) ASSERT_EQ(b, 0xEE);
  display::capture_block(0, 50, 318, 62, exact, 10);
  EXPECT_EQ(exact[10], 2552 & 0xFF);
}

// The whole block has to lie on the screen; unlike a line or a box it is not clipped. At x = 1 the
// 319 columns end at 319, at x = 2 they would reach 320; from row 188 the 13 rows would reach 200.
TEST_F(Drawing, PutBlockMustFitOnTheScreen) {
  std::vector<std::uint8_t> buffer(4404);
  display::fill_box(0, 0, 318, 12, 6);
  display::capture_block(0, 0, 318, 12, buffer);
  display::put_block(1, 100, buffer, 0, 3);
  EXPECT_EQ(pixel13(1, 100), 6);
  EXPECT_EQ(pixel13(319, 112), 6);
  EXPECT_EQ(s().last_point, (point{1, 100}));
  // Starts from an empty screen so that the last check can show that none of the refused calls
  // drew anything.
  display::clear_screen();
  EXPECT_EQ(error_of([&] { display::put_block(2, 100, buffer, 0, 3); }), 5);
  EXPECT_EQ(error_of([&] { display::put_block(0, 188, buffer, 0, 3); }), 5);
  EXPECT_EQ(error_of([&] { display::put_block(-1, 0, buffer, 0, 3); }), 5);
  EXPECT_EQ(error_of([&] { display::put_block(0, 0, buffer, 0, 5); }), 5);
  // A header promising more bytes than the buffer holds.
  EXPECT_EQ(error_of([&] { display::put_block(0, 0, std::span(buffer).first(4150), 0, 3); }), 5);
  EXPECT_EQ(lit_pixels(), pixel_set{});
}

// With block 0x0A over screen 0x0C, mode 0 is OR, 1 is AND, 2 stores the inverted block, 3 the
// block itself and 4 is XOR. Inverting depends on the pixel size: 0xF5 in mode 13, 0x05 with the
// four bits of mode 9.
TEST_F(Drawing, PutModesCombineWithTheScreen) {
  struct {
    int mode, put_mode;
    std::uint8_t result;
  } const cases[] = {
      {13, 0, 0x0E}, {13, 1, 0x08}, {13, 2, 0xF5}, {13, 3, 0x0A}, {13, 4, 0x06},
      {9, 0, 0x0E},  {9, 1, 0x08},  {9, 2, 0x05},  {9, 3, 0x0A},  {9, 4, 0x06},
  };
  for (const auto& c : cases) {
    display::set_screen_mode(c.mode);
    std::vector<std::uint8_t> buffer(64);
    display::fill_box(0, 0, 2, 1, 0x0A);  // the block
    display::capture_block(0, 0, 2, 1, buffer);
    display::fill_box(10, 10, 12, 11, 0x0C);  // the screen under it
    display::put_block(10, 10, buffer, 0, c.put_mode);
    for (int y = 10; y <= 11; ++y)
      for (int x = 10; x <= 12; ++x)
        EXPECT_EQ(display::read_pixel(x, y), c.result) << c.mode << " mode " << c.put_mode;
    display::set_screen_mode(0);
  }
}

// A row is stored as plane 0 to plane 3, each padded to whole bytes. Ten pixels take 2 bytes per
// plane, so a row is 8 bytes and two rows with the header are 20. The width in the header is 10
// here, since a plane holds one bit per pixel.
TEST_F(Drawing, ModeNineBlocksHoldFourBitPlanesPerRow) {
  display::set_screen_mode(9);
  for (int x = 0; x < 10; ++x) display::set_pixel(100 + x, 20, x);
  for (int x = 0; x < 10; ++x) display::set_pixel(100 + x, 21, 15 - x);
  std::vector<std::uint8_t> buffer(display::block_size(10, 2));
  EXPECT_EQ(buffer.size(), 4u + 2 * 4 * 2);
  display::capture_block(100, 20, 109, 21, buffer);
  EXPECT_EQ(buffer[0], 10);
  EXPECT_EQ(buffer[2], 2);
  // Row 0, plane 0 (bit 0 of the attributes 0..9): 0101010101.
  EXPECT_EQ(buffer[4], 0b01010101);
  // The leftmost pixel is the highest bit, so pixels 8 and 9 sit in the top two bits of the second
  // byte and the other six are padding.
  EXPECT_EQ(buffer[5], 0b01000000);
  // Row 0, plane 3: attributes 8 and 9.
  EXPECT_EQ(buffer[4 + 6], 0b00000000);
  EXPECT_EQ(buffer[4 + 7], 0b11000000);
  display::put_block(300, 200, buffer, 0, 3);
  for (int x = 0; x < 10; ++x) {
    EXPECT_EQ(display::read_pixel(300 + x, 200), x);
    EXPECT_EQ(display::read_pixel(300 + x, 201), 15 - x);
  }
}

TEST_F(Drawing, CopyPage) {
  // The last two arguments are the active and the visible page: drawing goes to page 1 while page
  // 0 is shown.
  display::set_screen_mode(9, std::nullopt, 1, 0);
  // Since 97 leaves 1 when divided by 16, successive planted values run 0, 1, 2 up to 15 and then
  // repeat.
  for (int k = 0; k < 640 * 350; k += 97) display::state().mode9_pages[1][k] = k % 16;
  display::state().mode9_pages[0][5] = 3;
  const std::uint64_t changes = s().visible_changes;
  // Copying a page onto itself is accepted but does not count as a visible change, and page 0
  // keeps the mark planted above.
  display::copy_page(1, 1);
  EXPECT_EQ(s().visible_changes, changes);
  EXPECT_EQ(s().mode9_pages[0][5], 3);
  display::copy_page(1, 0);
  EXPECT_EQ(s().mode9_pages[0], s().mode9_pages[1]);
  EXPECT_GT(s().visible_changes, changes);
  EXPECT_EQ(s().visible_page, 0);
  EXPECT_EQ(error_of([] { display::copy_page(2, 0); }), 5);
  EXPECT_EQ(error_of([] { display::copy_page(0, -1); }), 5);
  // Mode 13 has page 0 only, so page 1, valid in mode 9, is refused here.
  display::set_screen_mode(13);
  EXPECT_EQ(error_of([] { display::copy_page(1, 0); }), 5);
  EXPECT_EQ(error_of([] { display::copy_page(0, 0); }), 0);
}

TEST_F(Drawing, DrawingOnTheHiddenPageChangesNothingVisible) {
  display::set_screen_mode(9, std::nullopt, 1, 0);
  const std::uint64_t changes = s().visible_changes;
  display::fill_box(0, 0, 639, 349, 4);
  display::draw_line(0, 0, 100, 100, 2);
  display::set_pixel(5, 5, 1);
  EXPECT_EQ(s().visible_changes, changes);
  EXPECT_EQ(display::visible_pixel(s(), 5, 5), 0);
  // Omitting the mode keeps it, and the contents of both pages survive; only the active and
  // visible pages change places. Pixel (5, 5) then shows 1, the last of the three drawings over
  // it.
  display::set_screen_mode(std::nullopt, std::nullopt, 0, 1);
  EXPECT_EQ(display::visible_pixel(s(), 5, 5), 1);
  EXPECT_EQ(display::visible_pixel(s(), 639, 349), 4);
}

// Each call costs a fixed service charge plus its work. Pixels and lines are charged per pixel,
// mode 9 boxes and copies per byte of eight pixels: two full rows are 2 * 80 = 160 bytes, a page
// is 640 * 350 / 8 = 28000. Points off the screen and refused calls pay only the fixed part.
TEST_F(Drawing, OperationsChargeTheirPixels) {
  namespace cost = machine::cost;
  struct {
    const char* name;
    int mode;
    std::function<void()> call;
    machine::dots expected;
  } const cases[] = {
      {"pixel 13", 13, [] { display::set_pixel(1, 1, 1); },
       cost::service_call + cost::mode13_pixel},
      {"pixel 9", 9, [] { display::set_pixel(1, 1, 1); }, cost::service_call + cost::mode9_pixel},
      {"pixel off screen", 13, [] { display::set_pixel(-1, 1, 1); }, cost::service_call},
      {"line 13", 13, [] { display::draw_line(0, 0, 10, 3, 1); },
       cost::service_call + 11 * cost::mode13_pixel},
      {"line 9", 9, [] { display::draw_line(0, 0, 10, 3, 1); },
       cost::service_call + 11 * cost::mode9_pixel},
      {"box 13", 13, [] { display::fill_box(0, 0, 9, 9, 1); },
       cost::service_call + 100 * cost::mode13_pixel},
      {"box 9", 9, [] { display::fill_box(0, 0, 639, 1, 1); },
       cost::service_call + 160 * cost::mode9_byte},
      {"copy 9", 9, [] { display::copy_page(1, 0); },
       cost::service_call + 28000 * cost::mode9_byte},
      {"refused copy", 13, [] { error_of([] { display::copy_page(1, 0); }); }, cost::service_call},
  };
  for (const auto& c : cases) {
    display::set_screen_mode(c.mode);
    // Taken after the mode change, so that its cost stays out of the difference.
    const machine::dots before = machine::virtual_now();
    c.call();
    EXPECT_EQ(machine::virtual_now() - before, c.expected) << c.name;
  }
}

}  // namespace
