// Screen modes, pages, palettes, colours, text output and the screen restore at the end.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "display/display.h"
#include "fixtures.h"
#include "machine/clock.h"
#include "machine/costs.h"
#include "services/errors.h"

namespace {

using display::rgb6;
using display::text_cell;

// Checks mode switches, palettes, text output and the end-of-program restore by calling the
// display and reading the result back from its state, which the whole process shares. Each test
// begins with a freshly started machine, an error trap and no glyph source, so a refused call
// comes back as a number through error_of. Many tests first plant a mark, through a call or
// straight into display::state(), so that a reset or a clear can be told from a screen that was
// blank anyway. Tests that loop over cases call start_up again for each one, so no case builds on
// the case before it.
class DisplayModes : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::start_machine({});
    services::set_error_trap();
    // Without a source, teletype output in a graphics mode moves the cursor and draws nothing. The
    // glyph test counts on that state at its start, so a source left set by another test would
    // break it.
    display::set_glyph_source(nullptr);
  }
};

using fixtures::error_of;

const display::display_state& s() { return display::view(); }

// Rows and columns count from 1, as the cursor does, while the page is a flat array from 0. The
// stride is the column count of the mode in force: cell(2, 1) is index 80 on 80 columns but index
// 40 on 40 columns. Nothing checks the range.
text_cell cell(int row, int column, int page = 0) {
  return s().text_pages[page][(row - 1) * s().mode->text_columns + (column - 1)];
}

// The characters of one row of the text screen, trailing blanks removed.
std::string row_text(int row) {
  std::string text;
  for (int c = 1; c <= s().mode->text_columns; ++c)
    text += static_cast<char>(cell(row, c).character);
  // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is the
  // empty string. Tests compare with "" to say that a row is blank.
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// Something on every cell of page 0, so that a clear shows.
void scribble_text_page() {
  // Both the character and the attribute differ from the blank cell {' ', 7}, so a clear that
  // resets only one of them is noticed.
  for (auto& c : display::state().text_pages[0]) c = {'x', 0x1E};
}

TEST_F(DisplayModes, StartUpScreenIsBlankEightyColumnText) {
  // The screen is spoiled in text, mode and palette first. SetUp already leaves a started machine,
  // so without these steps the checks would pass even if start_up did nothing.
  scribble_text_page();
  display::set_screen_mode(13);
  display::set_palette_entry(1, 0x3F);
  display::start_up();
  EXPECT_EQ(s().mode->mode, 0);
  EXPECT_EQ(s().mode->text_columns, 80);
  EXPECT_EQ(s().mode->text_rows, 25);
  EXPECT_EQ(s().active_page, 0);
  EXPECT_EQ(s().visible_page, 0);
  EXPECT_EQ(s().cursor_row, 1);
  EXPECT_EQ(s().cursor_column, 1);
  EXPECT_TRUE(s().cursor_visible);
  EXPECT_EQ(s().foreground, 7);
  EXPECT_EQ(s().background, 0);
  EXPECT_EQ(s().text_attribute, 7);
  for (const auto& page : s().text_pages)
    for (const text_cell& c : page) ASSERT_EQ(c, (text_cell{' ', 7}));
  EXPECT_EQ(s().palette[1], (rgb6{0, 0, 42}));
  // The record must describe the 80 by 25 text screen that start_up made, not the mode 13 that was
  // in force just before it.
  const display::screen_record r = display::start_up_screen();
  EXPECT_EQ(r.mode, 0);
  EXPECT_EQ(r.columns, 80);
  EXPECT_EQ(r.rows, 25);
  EXPECT_EQ(r.active_page, 0);
  EXPECT_EQ(r.visible_page, 0);
}

TEST_F(DisplayModes, SameModeTwiceChangesNothing) {
  display::set_screen_mode(13);
  // The lowest byte is red, the next green, the third blue: 0x010203 reads back as {3, 2, 1}. The
  // three different values would show a swapped order.
  display::set_palette_entry(5, 0x010203);
  display::state().mode13_window[1234] = 9;
  display::set_colors(200);
  // The counter is taken after all the marks are planted, so an equal value later means the
  // repeated switch itself changed nothing visible.
  const std::uint64_t changes = s().visible_changes;
  display::set_screen_mode(13);
  EXPECT_EQ(s().palette[5], (rgb6{3, 2, 1}));
  EXPECT_EQ(s().mode13_window[1234], 9);
  EXPECT_EQ(s().foreground, 200);  // not even the colours are reset
  EXPECT_EQ(s().visible_changes, changes);
}

TEST_F(DisplayModes, LeavingModeNineRestoresTheFullPaletteAndClears) {
  display::set_screen_mode(13);
  display::set_palette_entry(200, 0x3F3F3F);
  display::set_screen_mode(9);
  display::state().mode9_pages[0][777] = 4;
  // In mode 9 the value is a colour number from 0 to 63, not packed red, green and blue, so 63
  // here is white. It alters the low entries as well, and the comparison of the whole palette
  // below covers them and entry 200.
  display::set_palette_entry(2, 63);
  display::set_screen_mode(13);
  EXPECT_EQ(s().palette, display::default_mode13_palette());
  for (std::uint8_t p : s().mode13_window) ASSERT_EQ(p, 0);
  // The last point goes back to the middle of the 320 by 200 screen. In mode 9, with 640 by 350
  // pixels, the middle is {320, 175}.
  EXPECT_EQ(s().last_point, (display::point{160, 100}));
  EXPECT_EQ(s().foreground, 15);
}

TEST_F(DisplayModes, ModeNinePageSwitchKeepsThePictureAndRepeatsAsNoOp) {
  display::set_screen_mode(9);
  EXPECT_EQ(s().last_point, (display::point{320, 175}));
  display::state().mode9_pages[0][1000] = 12;
  display::set_colors(3);
  // With no mode given the mode stays and only the pages change: drawing goes to page 1 while page
  // 0 is still shown. The pixel planted on page 0 must survive, because a page change clears
  // nothing.
  display::set_screen_mode(std::nullopt, std::nullopt, 1, 0);
  EXPECT_EQ(s().active_page, 1);
  EXPECT_EQ(s().visible_page, 0);
  EXPECT_EQ(s().mode9_pages[0][1000], 12);
  EXPECT_EQ(s().foreground, 15);  // a page change resets the colours
  display::set_colors(3);
  const std::uint64_t changes = s().visible_changes;
  // Naming the mode and pages already in force counts as no change, so unlike the page switch
  // above it leaves the foreground at 3.
  display::set_screen_mode(9, std::nullopt, 1, 0);
  EXPECT_EQ(s().foreground, 3);
  EXPECT_EQ(s().visible_changes, changes);
  EXPECT_EQ(s().mode9_pages[0][1000], 12);
  // An active page given alone is also the visible page.
  display::set_screen_mode(std::nullopt, std::nullopt, 1);
  EXPECT_EQ(s().active_page, 1);
  EXPECT_EQ(s().visible_page, 1);
}

TEST_F(DisplayModes, ModeChangeWithoutPagesSelectsPageZero) {
  display::set_screen_mode(9, std::nullopt, 1, 1);
  // Mode 13 refuses page 1, so page numbers carried over from mode 9 would be out of range here.
  display::set_screen_mode(13);
  EXPECT_EQ(s().active_page, 0);
  EXPECT_EQ(s().visible_page, 0);
}

TEST_F(DisplayModes, TextModeAfterModeThirteenHasFortyColumnsUntilWidthIsSet) {
  display::set_screen_mode(13);
  display::set_screen_mode(0);
  // Mode 13 has a grid of 40 columns, and the text mode entered from it keeps that width. The 80
  // columns must be asked for with set_text_width.
  EXPECT_EQ(s().mode->text_columns, 40);
  EXPECT_EQ(s().text_attribute, 7);
  display::print_line("forty");
  EXPECT_EQ(row_text(1), "forty");
  display::set_text_width(80, 25);
  EXPECT_EQ(s().mode->text_columns, 80);
  // A real change of width clears the page and puts the cursor back on row 1, so the word printed
  // at 40 columns is gone.
  EXPECT_EQ(row_text(1), "");
  EXPECT_EQ(s().cursor_row, 1);
  // From mode 9 the text mode has 80 columns.
  display::set_screen_mode(9);
  display::set_screen_mode(0);
  EXPECT_EQ(s().mode->text_columns, 80);
}

TEST_F(DisplayModes, RefusedModeSwitchesKeepTheModeAndPages) {
  struct request {
    std::optional<int> mode, colour_switch, active, visible;
  };
  // Each row breaks one rule: a mode that is not offered, a page beyond those of the mode (2 in
  // mode 9, 1 in mode 13, 8 in text) or a colour switch out of range. The last row has a good
  // active page and a bad visible one.
  const request refused[] = {
      {5, {}, {}, {}}, {256, {}, {}, {}}, {-1, {}, {}, {}}, {9, {}, 2, {}},
      {13, {}, 1, {}}, {9, 300, {}, {}},  {0, {}, 8, {}},   {9, {}, 0, 2},
  };
  // Several requests name mode 13 or 0, so starting in mode 9 shows that the arguments are checked
  // before the mode is touched. A switch made first and refused later would leave another mode or
  // a cleared page.
  display::set_screen_mode(9);
  display::state().mode9_pages[0][5] = 7;
  for (const request& r : refused) {
    EXPECT_EQ(
        error_of([&] { display::set_screen_mode(r.mode, r.colour_switch, r.active, r.visible); }),
        5);
    EXPECT_EQ(s().mode->mode, 9);
    EXPECT_EQ(s().active_page, 0);
    EXPECT_EQ(s().visible_page, 0);
  }
  EXPECT_EQ(s().mode9_pages[0][5], 7);
}

TEST_F(DisplayModes, SetTextWidthAcceptsFortyOrEightyByTwentyFive) {
  display::print_line("keep");
  EXPECT_EQ(error_of([] { display::set_text_width(60); }), 5);
  EXPECT_EQ(error_of([] { display::set_text_width(80, 43); }), 5);
  // The row count is checked even when the columns are left out.
  EXPECT_EQ(error_of([] { display::set_text_width(std::nullopt, 50); }), 5);
  display::set_text_width(80, 25);  // the same geometry: nothing happens
  EXPECT_EQ(row_text(1), "keep");
  // Colours other than the default are set so that the return to attribute 7 on the width change
  // can be seen.
  display::set_colors(14, 1);
  display::set_text_width(40);
  EXPECT_EQ(s().mode->text_columns, 40);
  EXPECT_EQ(s().text_attribute, 7);
  EXPECT_EQ(cell(1, 1), (text_cell{' ', 7}));
  // A graphics mode keeps its own grid.
  display::set_screen_mode(13);
  // The grid of mode 13 is 40 by 25, so asking for exactly that is accepted, and 0 from error_of
  // means no error. Any other width is refused there, even the 80 that text mode allows.
  EXPECT_EQ(error_of([] { display::set_text_width(40, 25); }), 0);
  EXPECT_EQ(error_of([] { display::set_text_width(80); }), 5);
}

TEST_F(DisplayModes, SetColorsDerivesTheTextAttribute) {
  // The attribute holds the foreground's low four bits, the background's low three bits times 16,
  // and 128 when the foreground is 16 or more. For 31 on 9 that is 15 + 1 * 16 + 128 = 159. With
  // no foreground given the old 7 stays, so background 2 gives 0x27.
  struct {
    std::optional<int> foreground, background;
    int attribute;
  } const cases[] = {
      {15, {}, 15},           {12, 1, 0x1C},        {15, 0, 15},
      {31, 9, 128 + 16 + 15}, {16, 15, 128 + 0x70}, {{}, 2, 0x27},
  };
  for (const auto& c : cases) {
    display::start_up();
    display::set_colors(c.foreground, c.background);
    EXPECT_EQ(s().text_attribute, c.attribute) << c.foreground.value_or(-1);
  }
  display::start_up();
  display::set_colors(12, 1);
  display::print_line("A");
  EXPECT_EQ(cell(1, 1), (text_cell{'A', 0x1C}));
}

TEST_F(DisplayModes, SetColorsRefusesValuesOutOfRange) {
  // The limits depend on the mode. Text takes foregrounds to 31 and backgrounds to 15, and mode 13
  // takes foregrounds to 255 but no background or border at all, not even 0. Mode 9 takes
  // foregrounds to 15 and backgrounds from -1 to 63.
  struct {
    int mode;
    std::optional<int> foreground, background, border;
  } const refused[] = {
      {0, 32, {}, {}},   {0, -1, {}, {}}, {0, {}, 16, {}}, {0, 1, 2, 16},
      {13, 256, {}, {}}, {13, 1, 0, {}},  {13, {}, {}, 1}, {9, 16, {}, {}},
      {9, 1, 64, {}},    {9, 1, {}, 16},  {9, 1, -2, {}},
  };
  for (const auto& r : refused) {
    display::start_up();
    if (r.mode != 0) display::set_screen_mode(r.mode);
    // Some rows pair a good foreground with a bad second or third value, such as 1 with background
    // 64 in mode 9. The foreground must then stay too, so every argument has to be checked before
    // one is stored.
    const int foreground = s().foreground;
    const rgb6 entry0 = s().palette[0];
    EXPECT_EQ(error_of([&] { display::set_colors(r.foreground, r.background, r.border); }), 5)
        << "mode " << r.mode << " foreground " << r.foreground.value_or(-1);
    EXPECT_EQ(s().foreground, foreground);
    EXPECT_EQ(s().palette[0], entry0);
  }
}

TEST_F(DisplayModes, ModeNineBackgroundSetsPaletteEntryZero) {
  display::set_screen_mode(9);
  display::set_colors(2, 4);
  EXPECT_EQ(s().foreground, 2);
  // In mode 9 the background is not kept as a text background. It becomes the colour number of
  // entry 0, so every pixel of value 0 shows it: number 4 is the red {42, 0, 0}.
  EXPECT_EQ(s().background, 0);
  EXPECT_EQ(s().colour_numbers[0], 4);
  EXPECT_EQ(s().palette[0], (rgb6{42, 0, 0}));
  // -1 leaves entry 0 as it is; a border is accepted and shows nothing.
  const auto changes = s().visible_changes;
  display::set_colors(3, -1, 7);
  EXPECT_EQ(s().foreground, 3);
  EXPECT_EQ(s().colour_numbers[0], 4);
  EXPECT_EQ(s().visible_changes, changes);
}

TEST_F(DisplayModes, PaletteEntriesInModeThirteen) {
  display::set_screen_mode(13);
  // The value splits into 0x3F = 63 red, 0x00 green and 0x19 = 25 blue. Entry 255 is the last one,
  // and 256 is refused below.
  display::set_palette_entry(255, 0x0019003F);
  EXPECT_EQ(s().palette[255], (rgb6{63, 0, 25}));
  const auto before = s().palette;
  // The first three values put 64 into red, green and blue in turn, one above the limit of 63. The
  // fourth sets a bit above the three colour bytes, and -2 is negative without being the accepted
  // -1.
  for (const std::int32_t bad : {0x40, 0x4000, 0x400000, 0x01000000, -2})
    EXPECT_EQ(error_of([&] { display::set_palette_entry(7, bad); }), 5) << bad;
  EXPECT_EQ(error_of([] { display::set_palette_entry(256, 0); }), 5);
  EXPECT_EQ(error_of([] { display::set_palette_entry(-1, 0); }), 5);
  // The value -1 is accepted and leaves the entry as it is, so the palette must still equal the
  // copy taken before the refused calls.
  display::set_palette_entry(7, -1);
  EXPECT_EQ(s().palette, before);
}

TEST_F(DisplayModes, PaletteEntriesInModesZeroAndNine) {
  for (const int mode : {0, 9}) {
    display::start_up();
    display::set_screen_mode(mode);
    display::set_palette_entry(3, 20);
    EXPECT_EQ(s().colour_numbers[3], 20);
    // Number 20 is 16 + 4: bit 4 gives red 42 and bit 16 gives green 21. Modes 0 and 9 read the
    // value this way, where mode 13 would read plain red 20.
    EXPECT_EQ(s().palette[3], (rgb6{42, 21, 0}));
    EXPECT_EQ(error_of([] { display::set_palette_entry(16, 1); }), 5);
    EXPECT_EQ(error_of([] { display::set_palette_entry(3, 64); }), 5);
    EXPECT_EQ(s().colour_numbers[3], 20);
  }
}

TEST_F(DisplayModes, ColourNumbersOfTheSixtyFourColourSet) {
  // Bits 1, 2 and 4 add 42 to blue, green and red, and bits 8, 16 and 32 add 21 to the same three.
  // For 57 = 32 + 16 + 8 + 1 that gives red 21, green 21 and blue 21 + 42 = 63.
  const std::pair<int, rgb6> cases[] = {{0, {0, 0, 0}},     {1, {0, 0, 42}},   {2, {0, 42, 0}},
                                        {4, {42, 0, 0}},    {8, {0, 0, 21}},   {16, {0, 21, 0}},
                                        {32, {21, 0, 0}},   {20, {42, 21, 0}}, {56, {21, 21, 21}},
                                        {57, {21, 21, 63}}, {63, {63, 63, 63}}};
  for (const auto& [number, colour] : cases)
    EXPECT_EQ(display::colour_of_number(number), colour) << number;
}

TEST_F(DisplayModes, DefaultModeThirteenPalette) {
  const auto& p = display::default_mode13_palette();
  // The samples cover each stretch of the table: 16 standard colours, 16 greys, then runs of 24
  // hues from entry 32, and black from 248. A run goes from blue through magenta, red, yellow,
  // green and cyan in steps of four entries. Entry 184 is the red of the darker run at 176, being
  // 176 + 8.
  const std::pair<int, rgb6> cases[] = {
      {0, {0, 0, 0}},      {1, {0, 0, 42}},     {6, {42, 21, 0}},    {7, {42, 42, 42}},
      {8, {21, 21, 21}},   {12, {63, 21, 21}},  {15, {63, 63, 63}},  {16, {0, 0, 0}},
      {17, {5, 5, 5}},     {23, {24, 24, 24}},  {30, {56, 56, 56}},  {31, {63, 63, 63}},
      {32, {0, 0, 63}},    {33, {16, 0, 63}},   {36, {63, 0, 63}},   {40, {63, 0, 0}},
      {44, {63, 63, 0}},   {48, {0, 63, 0}},    {52, {0, 63, 63}},   {55, {0, 16, 63}},
      {56, {31, 31, 63}},  {57, {39, 31, 63}},  {100, {45, 63, 63}}, {104, {0, 0, 28}},
      {128, {14, 14, 28}}, {140, {28, 28, 14}}, {156, {28, 20, 28}}, {184, {16, 0, 0}},
      {216, {8, 16, 8}},   {224, {11, 11, 16}}, {247, {11, 12, 16}}, {248, {0, 0, 0}},
      {255, {0, 0, 0}},
  };
  for (const auto& [entry, colour] : cases) EXPECT_EQ(p[entry], colour) << entry;
  // Modes 0 and 9 show the same 16 standard colours.
  display::set_screen_mode(9);
  for (int k = 0; k < 16; ++k) EXPECT_EQ(s().palette[k], p[k]) << k;
}

TEST_F(DisplayModes, PrintLineWrapsWithoutBlankRows) {
  // A row that is filled exactly must not be followed by an extra line break. After 80 letters on
  // 80 columns "next" stands on row 2 and the cursor on row 3, not one row lower. An empty text
  // still uses up a row.
  struct {
    int columns;
    std::vector<std::string> texts;
    std::vector<std::string> rows;  // rows 1.. as they end up
    int cursor_row;
  } const cases[] = {
      {40, {std::string(76, 'a')}, {std::string(40, 'a'), std::string(36, 'a')}, 3},
      {40, {std::string(65, 'b')}, {std::string(40, 'b'), std::string(25, 'b')}, 3},
      {80, {std::string(80, 'c'), "next"}, {std::string(80, 'c'), "next"}, 3},
      {80, {"one", "", "three"}, {"one", "", "three"}, 4},
      {40,
       {std::string(40, 'd'), std::string(40, 'e')},
       {std::string(40, 'd'), std::string(40, 'e')},
       3},
  };
  for (const auto& c : cases) {
    display::start_up();
    if (c.columns == 40) display::set_text_width(40);
    for (const std::string& t : c.texts) display::print_line(t);
    for (std::size_t r = 0; r < c.rows.size(); ++r)
      EXPECT_EQ(row_text(static_cast<int>(r) + 1), c.rows[r]);
    EXPECT_EQ(row_text(static_cast<int>(c.rows.size()) + 1), "");
    EXPECT_EQ(s().cursor_row, c.cursor_row);
    EXPECT_EQ(s().cursor_column, 1);
  }
}

TEST_F(DisplayModes, PrintLineFromMidLineMovesOnWhenTheTextDoesNotFit) {
  display::write_teletype("ab");
  display::print_line(std::string(78, 'x'));  // fits in the 78 columns left
  EXPECT_EQ(row_text(1), "ab" + std::string(78, 'x'));
  display::write_teletype("ab");
  // "ab" leaves 78 columns, one too few for 79 letters. The text is not split but moves whole to
  // the next row, leaving "ab" alone on row 2.
  display::print_line(std::string(79, 'y'));
  EXPECT_EQ(row_text(2), "ab");
  EXPECT_EQ(row_text(3), std::string(79, 'y'));
}

TEST_F(DisplayModes, PrintLineScrollsTheWindowAndNeverTouchesRowTwentyFive) {
  // Index 24 * 80 is the first cell of row 25, below the window of rows 1 to 24 that print_line
  // scrolls.
  display::state().text_pages[0][24 * 80] = {'Z', 0x4F};
  for (int k = 1; k <= 24; ++k) display::print_line("line " + std::to_string(k));
  EXPECT_EQ(s().cursor_row, 24);
  EXPECT_EQ(row_text(1), "line 2");
  EXPECT_EQ(row_text(23), "line 24");
  EXPECT_EQ(row_text(24), "");
  display::set_colors(15, 1);
  display::print_line("line 25");
  EXPECT_EQ(row_text(1), "line 3");
  EXPECT_EQ(row_text(23), "line 25");
  EXPECT_EQ(cell(24, 1), (text_cell{' ', 0x1F}));  // the new bottom row in the attribute in force
  EXPECT_EQ(cell(25, 1), (text_cell{'Z', 0x4F}));
  EXPECT_EQ(row_text(25), "Z");
  // The teletype of an error report may leave the cursor on row 25; print_line still
  // writes inside the window only.
  display::write_teletype("\r\n\r\n");
  // From row 24 the first line feed reaches row 25 and the second scrolls the whole screen, which
  // moves the Z out of row 25. That is why the row is expected blank at the end.
  ASSERT_EQ(s().cursor_row, 25);
  display::print_line("after the teletype");
  EXPECT_EQ(row_text(23), "after the teletype");
  EXPECT_EQ(s().cursor_row, 24);
  EXPECT_EQ(row_text(25), "");
}

TEST_F(DisplayModes, ClearScreenClearsTheWindowOrThePage) {
  scribble_text_page();
  display::set_colors(7, 1);
  display::print_line("x");
  display::clear_screen();
  // The cleared cells take the attribute in force, 1 * 16 + 7 = 0x17. Row 25 lies outside the
  // window and keeps the scribble.
  EXPECT_EQ(cell(1, 1), (text_cell{' ', 0x17}));
  EXPECT_EQ(cell(24, 80), (text_cell{' ', 0x17}));
  EXPECT_EQ(cell(25, 1), (text_cell{'x', 0x1E}));
  EXPECT_EQ(s().cursor_row, 1);

  display::set_screen_mode(9, std::nullopt, 1, 0);
  display::state().mode9_pages[0][10] = 3;
  display::state().mode9_pages[1][10] = 3;
  display::state().last_point = {1, 1};
  display::clear_screen();  // the active page only
  EXPECT_EQ(s().mode9_pages[1][10], 0);
  EXPECT_EQ(s().mode9_pages[0][10], 3);
  EXPECT_EQ(s().last_point, (display::point{320, 175}));
}

// A font whose glyphs light the leftmost and rightmost column of every row.
const std::uint8_t* edge_glyph(std::uint8_t, int) {
  // The caller gets a bare pointer, so the rows must outlive the call, hence the static array.
  // Sixteen rows are enough for the cells of 8 and 14 rows drawn below, and 0x81 has only the
  // outermost two of eight bits set.
  static const std::array<std::uint8_t, 16> rows = [] {
    std::array<std::uint8_t, 16> r{};
    r.fill(0x81);
    return r;
  }();
  return rows.data();
}

TEST_F(DisplayModes, TeletypeInTextModeWritesAtTheCursorAndScrollsTheWholeScreen) {
  display::set_colors(14, 4);
  display::write_teletype("\r\nError");
  EXPECT_EQ(row_text(2), "Error");
  EXPECT_EQ(cell(2, 1), (text_cell{'E', 0x4E}));
  EXPECT_EQ(s().cursor_column, 6);
  // A carriage return alone goes back to column 1 of the same row and erases nothing, so the X
  // replaces only the E.
  display::write_teletype("\rX");
  EXPECT_EQ(row_text(2), "Xrror");
  // On the last row a line feed scrolls rows 1 to 25.
  display::state().text_pages[0][24 * 80] = {'L', 7};
  display::state().cursor_row = 25;
  display::write_teletype("\n");
  EXPECT_EQ(row_text(24), "L");
  EXPECT_EQ(row_text(25), "");
  EXPECT_EQ(row_text(1), "Xrror");
  // Writing into the last column moves on at once.
  display::write_teletype("\r" + std::string(80, 'w'));
  // The 80th letter moves the cursor past the last row, which scrolls at once. The full row is
  // therefore found on row 24, with an empty row 25 below it.
  EXPECT_EQ(s().cursor_row, 25);
  EXPECT_EQ(s().cursor_column, 1);
  EXPECT_EQ(row_text(24), std::string(80, 'w'));
}

TEST_F(DisplayModes, TeletypeInGraphicsModesDrawsGlyphsInTheForeground) {
  struct {
    int mode, cell_height;
  } const cases[] = {{13, 8}, {9, 14}};
  for (const auto& c : cases) {
    display::start_up();
    display::set_screen_mode(c.mode);
    const int width = s().mode->width;
    auto pixel = [&](int x, int y) {
      return c.mode == 13 ? s().mode13_window[y * width + x] : s().mode9_pages[0][y * width + x];
    };
    display::write_teletype("\r\nA");  // without a font only the cursor moves
    EXPECT_EQ(s().cursor_row, 2);
    EXPECT_EQ(s().cursor_column, 2);
    EXPECT_EQ(pixel(0, c.cell_height), 0);
    display::set_glyph_source(edge_glyph);
    display::set_colors(9);
    display::write_teletype("B");  // row 2, column 2
    // Row 2, column 2 starts one cell down and one 8-pixel cell to the right. The checks take two
    // opposite corners of the glyph, an unlit pixel inside it, and the neighbours below and to the
    // left, which would show a glyph drawn too large or out of place.
    const int top = c.cell_height, left = 8;
    EXPECT_EQ(pixel(left, top), 9);
    EXPECT_EQ(pixel(left + 7, top + c.cell_height - 1), 9);
    EXPECT_EQ(pixel(left + 1, top), 0);
    EXPECT_EQ(pixel(left, top + c.cell_height), 0);
    EXPECT_EQ(pixel(left - 1, top), 0);
    // The next round again expects that no font is set when it writes its "A".
    display::set_glyph_source(nullptr);
  }
}

TEST_F(DisplayModes, EndProgramFromFortyColumnsClearsAndRestoresTheStartUpScreen) {
  display::set_screen_mode(13);
  display::set_screen_mode(0);
  display::print_line("farewell");
  // end_program leaves by throwing program_end, and the restore is already done by the time the
  // exception arrives here. The 40 columns differ from the start-up screen, so the width goes back
  // to 80 and the text is cleared.
  EXPECT_THROW(services::end_program(), services::program_end);
  EXPECT_EQ(s().mode->mode, 0);
  EXPECT_EQ(s().mode->text_columns, 80);
  EXPECT_EQ(row_text(1), "");
  EXPECT_EQ(s().cursor_row, 1);
}

TEST_F(DisplayModes, EndProgramFromEightyByTwentyFiveKeepsTheText) {
  display::set_screen_mode(13);
  display::set_screen_mode(0);
  display::set_text_width(80, 25);
  display::set_palette_entry(1, 63);
  display::print_line("credits");
  EXPECT_THROW(services::end_program(), services::program_end);
  EXPECT_EQ(row_text(1), "credits");
  // The geometry already matches the start-up screen, so the cursor also stays on the row below
  // the text instead of going back to row 1.
  EXPECT_EQ(s().cursor_row, 2);
  EXPECT_EQ(s().palette[1], (rgb6{0, 0, 42}));  // the palette is reset in every case
}

TEST_F(DisplayModes, EndProgramLeavesAnUnusedScreenAlone) {
  // The marks are written straight into the state, past the display calls, so the screen still
  // counts as unused. The program's end then resets neither the text nor the palette.
  display::state().text_pages[0][0] = {'q', 7};
  display::state().palette[1] = {1, 2, 3};
  EXPECT_THROW(services::end_program(), services::program_end);
  EXPECT_EQ(cell(1, 1), (text_cell{'q', 7}));
  EXPECT_EQ(s().palette[1], (rgb6{1, 2, 3}));
}

TEST_F(DisplayModes, UntrappedErrorReportGoesToTheScreenAtTheCursor) {
  // Starting the program anew drops the trap set in SetUp, so the error below ends the program
  // with a report instead of coming back as a number.
  services::start_program({"KORVAN5 "});   // no trap
  services::set_redirection(true, false);  // no wait for a key; standard output is the screen
  services::set_standard_output_sink([](std::string_view) {});
  display::print_line("before");
  EXPECT_THROW(services::raise_error(services::error_number::file_not_found),
               services::program_end);
  // The sink and the redirection outlast this test, so both are put back for the tests that
  // follow.
  services::set_standard_output_sink(nullptr);
  services::set_redirection(false, false);
  EXPECT_EQ(row_text(1), "before");
  EXPECT_EQ(row_text(2), "");
  // "before" left the cursor on row 2 and the report first moves to a new line, so it stands on
  // row 3. Only its first 34 characters are compared, and the blanks at their end survive row_text
  // because more text follows them on the row.
  EXPECT_EQ(row_text(3).substr(0, 34), "File not found in module KORVAN5  ");
}

TEST_F(DisplayModes, OperationsChargeTheirWork) {
  namespace cost = machine::cost;
  // A refused or repeated call still costs one service call. Work is counted in the units touched:
  // 24 * 80 cells for a text clear, as row 25 is left out, and 640 * 350 / 8 = 28000 bytes for a
  // mode 9 page.
  struct {
    const char* name;
    std::function<void()> setup, call;
    machine::dots expected;
  } const cases[] = {
      {"same mode", [] { display::set_screen_mode(13); }, [] { display::set_screen_mode(13); },
       cost::service_call},
      {"refused palette value", [] {}, [] { error_of([] { display::set_palette_entry(1, 64); }); },
       cost::service_call},
      {"print on 80 columns", [] {}, [] { display::print_line("abc"); },
       cost::service_call + 3 * cost::text_cell},
      {"text clear", [] {}, [] { display::clear_screen(); },
       cost::service_call + 24 * 80 * cost::text_cell},
      {"mode 13 clear", [] { display::set_screen_mode(13); }, [] { display::clear_screen(); },
       cost::service_call + 64000 * cost::mode13_pixel},
      {"mode 9 clear", [] { display::set_screen_mode(9); }, [] { display::clear_screen(); },
       cost::service_call + 28000 * cost::mode9_byte},
  };
  for (const auto& c : cases) {
    display::start_up();
    c.setup();
    // The clock is read after the setup, so the mode switches made there are not part of the
    // charge.
    const machine::dots before = machine::virtual_now();
    c.call();
    EXPECT_EQ(machine::virtual_now() - before, c.expected) << c.name;
  }
}

}  // namespace
