// Rendering the visible page to colours, and the sharp 4:3 scaling.
#include "platform/frame_render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>

#include "display/mode_table.h"
#include "platform/font.h"
#include "platform/frame_view.h"

namespace {

using display::display_state;
using machine::dots_per_refresh;
using platform::native_frame;
using platform::rgb8;

// The display's own mode records: the renderer reads the geometry, the palette entries
// and where the pixels lie from them.
const display::mode_description& text_80 = display::text_mode_80;
const display::mode_description& text_40 = display::text_mode_40;
const display::mode_description& mode_9 = display::graphics_mode_9;
const display::mode_description& mode_13 = display::graphics_mode_13;

// The state keeps a pointer to mode, so the mode record must outlive it. Text pages start as light
// grey blanks on black. Each of the 256 palette entries is different, so a wrong index also gives
// a wrong colour: entry 200 is 200 % 64 = 8, 200 / 4 % 64 = 50 and 63 - 8 = 55.
std::unique_ptr<display_state> blank_state(const display::mode_description& mode) {
  auto s = std::make_unique<display_state>();
  s->mode = &mode;
  for (auto& page : s->text_pages) page.fill({' ', 0x07});
  for (int i = 0; i < 256; ++i) {
    s->palette[i] = {static_cast<std::uint8_t>(i % 64), static_cast<std::uint8_t>(i / 4 % 64),
                     static_cast<std::uint8_t>(63 - i % 64)};
  }
  return s;
}

// Rows lie one after another without padding. Nothing is checked here, so the tests assert the
// frame's size before they read from it.
std::uint8_t at(const native_frame& f, int x, int y) { return f.indices[y * f.width + x]; }

TEST(FrameRender, WidenRoundsEveryComponent) {
  for (int c = 0; c < 64; ++c) {
    // Rounding matters: 32 * 255 / 63 is 129.52 and must give 130, where cutting off would give
    // 129.
    EXPECT_EQ(platform::widen(static_cast<std::uint8_t>(c)), std::lround(c * 255.0 / 63)) << c;
  }
  EXPECT_EQ(platform::widen(display::rgb6{63, 42, 21}), (rgb8{255, 170, 85}));
}

TEST(FrameRender, GraphicsModesShowTheVisiblePageThroughThePalette) {
  auto s = blank_state(mode_13);
  s->mode13_window[0] = 7;
  // The last pixel of the screen, row 199 and column 319, is index 63999; together with index 0 it
  // pins both corners.
  s->mode13_window[199 * 320 + 319] = 200;
  s->mode13_window[64000] = 99;  // past the screen: never shown
  native_frame f = platform::render_native(*s, 0);
  ASSERT_EQ(f.width, 320);
  ASSERT_EQ(f.height, 200);
  ASSERT_EQ(f.indices.size(), 64000u);
  EXPECT_EQ(at(f, 0, 0), 7);
  EXPECT_EQ(at(f, 319, 199), 200);
  ASSERT_EQ(f.palette.size(), 256u);
  EXPECT_EQ(f.palette[200], platform::widen(s->palette[200]));

  s = blank_state(mode_9);
  s->mode9_pages[0][10] = 3;
  // Both pages hold a different value at the same place, so the 12 read below can only come from
  // the visible page.
  s->mode9_pages[1][10] = 12;
  s->visible_page = 1;
  f = platform::render_native(*s, 0);
  ASSERT_EQ(f.width, 640);
  ASSERT_EQ(f.height, 350);
  EXPECT_EQ(at(f, 10, 0), 12);
  EXPECT_EQ(f.palette.size(), 16u);
}

// The cell's glyph in its foreground over its background, and what the ninth column shows.
TEST(FrameRender, TextCellsAreNinePixelsWideWithTheLineDrawingColumn) {
  // The codes stand on both sides of the range that repeats: 191 and 224 are just outside it, 192
  // and 223 are its ends.
  const struct {
    std::uint8_t code;
    bool ninth_repeats;
  } cases[] = {{'A', false}, {179, false}, {191, false}, {192, true}, {196, true},
               {205, true},  {219, true},  {223, true},  {224, false}};
  for (const auto& c : cases) {
    auto s = blank_state(text_80);
    s->text_pages[0][1] = {c.code, 0x1E};  // yellow on blue, row 1 column 2
    const native_frame f = platform::render_native(*s, 0);
    ASSERT_EQ(f.width, 720);
    ASSERT_EQ(f.height, 400);
    const std::uint8_t* rows = platform::glyph(c.code, 16);
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 8; ++x) {
        // Attribute 0x1E splits into foreground 14 and background 1. The cell is the second of its
        // row, so its pixels start at x = 9, and 0x80 >> x picks them from left to right.
        EXPECT_EQ(at(f, 9 + x, y), rows[y] & (0x80 >> x) ? 14 : 1) << int(c.code);
      }
      const bool eighth = rows[y] & 1;
      // Column 17 is the ninth of this cell (9 + 8). It repeats the eighth pixel for a code in the
      // range and is plain background for the others, even where their eighth pixel is lit.
      EXPECT_EQ(at(f, 17, y), c.ninth_repeats && eighth ? 14 : 1) << int(c.code) << " row " << y;
    }
  }
}

TEST(FrameRender, FortyColumnCellsAreDoubledInWidth) {
  auto s = blank_state(text_40);
  // The last cell of a row catches a wrong cell width: it starts at 39 * 18 = 702 and ends at 719,
  // the frame's last column.
  s->text_pages[0][40 + 39] = {196, 0x4F};  // row 2, last column
  const native_frame f = platform::render_native(*s, 0);
  ASSERT_EQ(f.width, 720);
  const std::uint8_t* rows = platform::glyph(196, 16);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 18; ++x) {
      // The division comes before the shift, so x = 6 and x = 7 both test bit 0x80 >> 3. Columns
      // 16 and 17 are the doubled ninth column, which repeats the eighth pixel because 196 is a
      // line-drawing code.
      const bool lit = x < 16 ? rows[y] & (0x80 >> x / 2) : rows[y] & 1;
      EXPECT_EQ(at(f, 39 * 18 + x, 16 + y), lit ? 15 : 4) << x << "," << y;
    }
  }
}

// Blinking cells show their foreground 16 refreshes out of 32; the background stays 0-7.
TEST(FrameRender, BlinkingCellsFollowTheVgaBlinkCounter) {
  auto s = blank_state(text_80);
  s->text_pages[0][0] = {219, 0xF9};  // blinking light blue on white (background 7)
  // Each change of phase is tested on its last refresh before and its first after, such as 15 and
  // 16.
  const struct {
    int refresh;
    bool shown;
  } cases[] = {{0, true},  {15, true}, {16, false}, {31, false},
               {32, true}, {47, true}, {48, false}};
  for (const auto& c : cases) {
    const native_frame f = platform::render_native(*s, c.refresh * dots_per_refresh);
    EXPECT_EQ(at(f, 3, 3), c.shown ? 9 : 7) << c.refresh;
    // The full block repeats its eighth pixel into the ninth column, so that column has to go dark
    // with the rest of the cell.
    EXPECT_EQ(at(f, 8, 3), c.shown ? 9 : 7) << "ninth column, refresh " << c.refresh;
  }
}

TEST(FrameRender, CursorIsAnUnderlineBlinkingEveryEightRefreshes) {
  auto s = blank_state(text_80);
  // The cell is a blank, so a pixel of colour 12 can only be the cursor, drawn in the cell's
  // foreground.
  s->text_pages[0][2 * 80 + 4] = {' ', 0x2C};  // row 3, column 5: red on green
  s->cursor_visible = true;
  s->cursor_row = 3;
  s->cursor_column = 5;
  for (int refresh : {0, 7, 8, 15, 16}) {
    // Refreshes 0 to 7 give 0 (on), 8 to 15 give 1 (off), and 16 gives 2, which is on again.
    const bool on = refresh / 8 % 2 == 0;
    const native_frame f = platform::render_native(*s, refresh * dots_per_refresh);
    for (int y = 0; y < 16; ++y) {
      const bool underline = on && (y == 13 || y == 14);
      for (int x = 0; x < 9; ++x) {
        ASSERT_EQ(at(f, 4 * 9 + x, 32 + y), underline ? 12 : 2) << refresh << ": " << x << "," << y;
      }
    }
  }
  s->cursor_visible = false;
  EXPECT_EQ(at(platform::render_native(*s, 0), 36, 45), 2);
  // In the pending-wrap position the cursor stands in the last column.
  s->cursor_visible = true;
  // Column 81 is one past the 80 of the page. The cursor is expected in the cell starting at 79 *
  // 9 = 711, in that cell's own foreground 7.
  s->cursor_column = 81;
  EXPECT_EQ(at(platform::render_native(*s, 0), 79 * 9, 45), 7);
}

// Stripes one pixel wide, across (colour by column) or down (colour by row).
native_frame stripes(int width, int height, bool across) {
  // Black and white are the two extremes, so a blend of neighbouring stripes shows up as a value
  // between 0 and 255.
  native_frame f{
      width, height, std::vector<std::uint8_t>(width * height), {{0, 0, 0}, {255, 255, 255}}};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) f.indices[y * width + x] = (across ? x : y) % 2;
  return f;
}

TEST(ScaleTo43, LetterboxesIntoTheCentredFourByThreeRectangle) {
  // The largest 4:3 rectangle is centred: 1000x600 allows 600 * 4 / 3 = 800 columns and leaves 100
  // on each side, while 800x800 allows 800 * 3 / 4 = 600 rows and leaves 100 above and below.
  const struct {
    int width, height;
    int left, top, shown_width, shown_height;
  } cases[] = {{640, 480, 0, 0, 640, 480},
               {1000, 600, 100, 0, 800, 600},
               {800, 800, 0, 100, 800, 600},
               {1920, 1080, 240, 0, 1440, 1080}};
  // Every source pixel has index 1, so palette entry 0 can appear only in the bars. The square 2x2
  // source must still be stretched to fill the 4:3 rectangle.
  native_frame f{2, 2, {1, 1, 1, 1}, {{0, 0, 0}, {200, 100, 50}}};
  for (const auto& c : cases) {
    const std::vector<rgb8> out = platform::scale_to_4_3(f, c.width, c.height);
    ASSERT_EQ(out.size(), static_cast<std::size_t>(c.width) * c.height);
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        const bool inside =
            x >= c.left && x < c.left + c.shown_width && y >= c.top && y < c.top + c.shown_height;
        ASSERT_EQ(out[y * c.width + x], inside ? f.palette[1] : f.palette[0])
            << c.width << "x" << c.height << " at " << x << "," << y;
      }
    }
  }
}

// Whole-number factors give pure pixels; otherwise only the one output pixel at each edge
// between source pixels blends.
TEST(ScaleTo43, PixelsStaySharp) {
  const struct {
    int source_width, source_height, width, height;
  } cases[] = {{320, 200, 1280, 960}, {640, 350, 1440, 1080}, {720, 400, 1024, 768}};
  // The stripes are pure black and white, so one component is enough to tell a blend.
  auto blended = [](rgb8 p) { return p.red != 0 && p.red != 255; };
  for (const auto& c : cases) {
    const native_frame columns = stripes(c.source_width, c.source_height, true);
    const native_frame rows = stripes(c.source_width, c.source_height, false);
    const std::vector<rgb8> across = platform::scale_to_4_3(columns, c.width, c.height);
    const std::vector<rgb8> down = platform::scale_to_4_3(rows, c.width, c.height);
    int blended_columns = 0, blended_rows = 0;
    for (int x = 0; x < c.width; ++x)
      blended_columns += blended(across[c.height / 2 * c.width + x]);
    for (int y = 0; y < c.height; ++y) blended_rows += blended(down[y * c.width + c.width / 2]);
    // A row of n source pixels has n - 1 inner edges, each allowed one blended output pixel: at
    // most 319 for 320 columns.
    EXPECT_LE(blended_columns, c.source_width - 1) << c.source_width;
    EXPECT_LE(blended_rows, c.source_height - 1) << c.source_height;
    // Of the three cases only 1280 / 320 = 4 is a whole factor; its rows are scaled by 4.8 and may
    // blend.
    if (c.width % c.source_width == 0) {
      EXPECT_EQ(blended_columns, 0) << c.source_width;
    }
    if (c.width < 2 * c.source_width || c.height < 2 * c.source_height) continue;
    // Enlarged at least twice, the middle of each source pixel keeps its own colour.
    const double sx = double(c.width) / c.source_width, sy = double(c.height) / c.source_height;
    for (int i : {0, 1, c.source_height / 2, c.source_height - 1}) {
      // The half aims at the middle of source pixel i: with a factor of 4, pixel 1 covers output
      // columns 4 to 7 and column 6 is read.
      EXPECT_EQ(across[c.height / 2 * c.width + int((i + 0.5) * sx)], columns.palette[i % 2]) << i;
      EXPECT_EQ(down[int((i + 0.5) * sy) * c.width + c.width / 2], rows.palette[i % 2]) << i;
    }
  }
}

// ---- The view: when two frames look the same, and a screen that shows nothing -----------

bool same_frame(const native_frame& a, const native_frame& b) {
  // The palette counts too, since equal indices under different palettes look different.
  return a.width == b.width && a.height == b.height && a.indices == b.indices &&
         a.palette == b.palette;
}

// Each case compares the view at time 0 with a changed copy at a later time. Refresh 8 turns the
// cursor's phase; at refresh 16 the cursor is back in its first phase, so only the blinking
// character differs.
TEST(FrameView, TheKeyChangesExactlyWhereTheFrameMayChange) {
  auto text = blank_state(text_80);
  text->text_pages[0][0] = {'A', 0x87};  // blinking
  text->cursor_visible = true;
  text->cursor_row = 2;
  text->cursor_column = 3;
  auto graphics = blank_state(mode_13);
  graphics->cursor_row = 2;
  const struct {
    const char* what;
    display_state* state;
    void (*change)(display_state&);
    machine::dots later;
    bool differs;
  } cases[] = {
      {"text, the same phase", text.get(), [](display_state&) {}, 7 * dots_per_refresh, false},
      {"text, the cursor's phase", text.get(), [](display_state&) {}, 8 * dots_per_refresh, true},
      {"text, the blink's phase", text.get(), [](display_state&) {}, 16 * dots_per_refresh, true},
      {"text, the cursor moved", text.get(), [](display_state& s) { s.cursor_column = 4; }, 0,
       true},
      {"text, the cursor hidden", text.get(), [](display_state& s) { s.cursor_visible = false; }, 0,
       true},
      {"graphics, a later refresh", graphics.get(), [](display_state&) {}, 99 * dots_per_refresh,
       false},
      {"graphics, the cursor moved", graphics.get(), [](display_state& s) { s.cursor_row = 9; }, 0,
       false},
      {"graphics, a visible change", graphics.get(),
       [](display_state& s) {
         s.mode13_window[5] = 3;
         // The pixel is written straight into the array, so the test raises the change counter
         // itself.
         ++s.visible_changes;
       },
       0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share two states, so each works on copies and leaves the original as the next case
    // expects it.
    const display_state before = *c.state;
    display_state after = before;
    c.change(after);
    const bool key_differs =
        platform::key_of_view(before, 0) != platform::key_of_view(after, c.later);
    EXPECT_EQ(key_differs, c.differs);
    // A key that stays means a frame that stays; a frame that changes changes the key.
    if (!key_differs) {
      EXPECT_TRUE(
          same_frame(platform::render_native(before, 0), platform::render_native(after, c.later)));
    }
  }
}

TEST(FrameView, APageOfOneColourShowsThatColour) {
  const struct {
    const char* what;
    const display::mode_description* mode;
    void (*paint)(display_state&);
    std::optional<std::uint8_t> colour;
  } cases[] = {
      {"mode 13 all 5", &mode_13, [](display_state& s) { s.mode13_window.fill(5); }, 5},
      {"mode 13, one pixel other", &mode_13,
       [](display_state& s) {
         // Index 63999 is the last pixel on the screen, so a scan that stops early would miss it;
         // 64000 in the next case is the first one past it.
         s.mode13_window.fill(5);
         s.mode13_window[63999] = 6;
       },
       std::nullopt},
      {"mode 13, past the screen", &mode_13,
       [](display_state& s) {
         s.mode13_window.fill(0);
         s.mode13_window[64000] = 6;
       },
       0},
      {"mode 9, the visible page", &mode_9,
       [](display_state& s) {
         for (auto& page : s.mode9_pages) page.fill(0);
         s.mode9_pages[1][0] = 4;  // not shown
         s.visible_page = 0;
       },
       0},
      {"text, blanks of every kind on blue", &text_80,
       [](display_state& s) {
         s.text_pages[0].fill({' ', 0x17});
         s.text_pages[0][1] = {0, 0x1F};
         // Attribute 0x94 has the blink bit set, and its background is (0x94 >> 4) & 7 = 1, the
         // same blue as 0x17 and 0x1F. The foregrounds differ, but blanks never show them.
         s.text_pages[0][2] = {255, 0x94};
       },
       1},
      {"text, a character", &text_80,
       [](display_state& s) {
         s.text_pages[0][79] = {'x', 0x07};
       },
       std::nullopt},
      {"text, another background", &text_80,
       [](display_state& s) {
         // Cell 1999 is the last of the 80 * 25 page; its background 1 differs from the 0 of the
         // other cells.
         s.text_pages[0][1999] = {' ', 0x10};
       },
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto s = blank_state(*c.mode);
    c.paint(*s);
    EXPECT_EQ(platform::single_colour_shown(*s), c.colour);
    // An empty optional does not equal 0, so a mixed page counts as showing something. Colour 0 is
    // judged by its index: blank_state gives that entry a blue of 63, not black.
    EXPECT_EQ(platform::shows_nothing(*s), c.colour == 0);
  }
  display_state none{};
  EXPECT_TRUE(platform::shows_nothing(none));
}

TEST(FrameView, TheScreenAfterTheEndGoesOnWithTheWallClock) {
  const auto begun = platform::wall_clock::now() - std::chrono::seconds(2);
  // An end time other than zero shows that the elapsed wall time is added to it and does not
  // replace it.
  const machine::dots end = 5 * dots_per_refresh;
  const machine::dots later = platform::time_after_end(end, begun);
  EXPECT_GE(later, end + 2 * machine::dots_per_second);
  // The clock runs on between the two readings, so the result may exceed two seconds; the bound
  // leaves up to one second for that.
  EXPECT_LT(later, end + 3 * machine::dots_per_second);
}

}  // namespace
