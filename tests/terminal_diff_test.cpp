/*
 * Checks that the bytes sent to a terminal turn one grid of cells into the next. The tests build
 * grids, at random or from the emulated text screen, have frame_changes encode the step between
 * two of them, and feed the bytes to terminal_model, a strict interpreter whose screen is then
 * compared with the wanted grid by appearance. The model keeps its cursor and colours between
 * calls, so frames must be run in the order they were encoded. Other tests compare palette
 * numbers, exact bytes and text grids directly.
 */
#include "platform/terminal/terminal_diff.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "display/display.h"
#include "platform/font.h"
#include "platform/runner.h"
#include "platform/terminal/terminal_cells.h"
#include "tests/terminal_screen_reading.h"

namespace {

using platform::cell_grid;
using platform::rgb8;
using platform::terminal_cell;

constexpr rgb8 red{170, 0, 0}, blue{0, 0, 170}, white{255, 255, 255}, black{0, 0, 0};

using terminal_screen::xterm_colour;

// A small terminal that understands what the presenter sends: cursor position and
// forward moves, 24-bit, 256 and 16 colours, the reset, clearing, cursor show and hide,
// UTF-8. Anything else fails the test, so the output may not rely on more than this.
struct terminal_model {
  cell_grid screen;
  // Counted from 0, while the positions in the byte stream count from 1.
  int row = 0, column = 0;
  rgb8 foreground = white, background = black;
  bool cursor_shown = true;

  explicit terminal_model(int columns, int rows) : screen(platform::blank_grid(columns, rows)) {}

  // A failed ASSERT leaves only the function it stands in, so after a failure inside control this
  // loop still goes on with the next sequence.
  void run(const std::string& bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
      const auto c = static_cast<unsigned char>(bytes[i]);
      if (c == 0x1b) {
        ASSERT_LT(i + 1, bytes.size());
        ASSERT_EQ(bytes[i + 1], '[') << "at " << i;
        // A sequence runs up to its first byte from 0x40 to 0x7E. For "\x1b[3;8H" the body is
        // "3;8" and the final byte 'H'.
        std::size_t end = i + 2;
        while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7E)) ++end;
        ASSERT_LT(end, bytes.size());
        control(bytes.substr(i + 2, end - i - 2), bytes[end]);
        i = end + 1;
        continue;
      }
      // read_utf8 has to move i past the character, since nothing else on this path does.
      const char32_t point = terminal_screen::read_utf8(bytes, i);
      // Carriage returns, line feeds and other control characters fail here, so a frame can move
      // the cursor only by escape sequences.
      ASSERT_GE(point, 0x20u);
      ASSERT_LT(row, screen.rows);
      ASSERT_LT(column, screen.columns);
      screen.cells[row * screen.columns + column] = {point, foreground, background};
      // At the right edge the cursor stays put, and a further character would overwrite the last
      // cell. Output that counted on wrapping to the next row therefore fails the comparison.
      if (column + 1 < screen.columns) ++column;  // no automatic wrap
    }
  }

  void control(const std::string& body, char final) {
    // The list starts with one 0, so an empty body reads as parameter 0. "3;8" gives {3, 8} and
    // "?25" gives {25}, because other characters are skipped.
    std::vector<int> p{0};
    for (char ch : body) {
      if (ch == ';')
        p.push_back(0);
      else if (ch >= '0' && ch <= '9')
        p.back() = p.back() * 10 + (ch - '0');
    }
    // Private modes: 25 shows or hides the cursor, and other numbers are accepted without effect.
    if (!body.empty() && body[0] == '?') {
      ASSERT_TRUE(final == 'h' || final == 'l');
      if (p[0] == 25) cursor_shown = final == 'h';
      return;
    }
    switch (final) {
      case 'H':
        // A missing or zero parameter means the first row or column. The position is not clamped
        // here; run checks it when a character is printed.
        row = p.size() > 0 && p[0] > 0 ? p[0] - 1 : 0;
        column = p.size() > 1 && p[1] > 0 ? p[1] - 1 : 0;
        break;
      case 'C':
        column = std::min(screen.columns - 1, column + std::max(p[0], 1));
        break;
      case 'J':
        // Only clearing the whole screen is accepted. It fills with the colours in force and
        // leaves the cursor where it is, so a reset has to come before it to get a black screen.
        ASSERT_EQ(p[0], 2);
        for (terminal_cell& cell : screen.cells) cell = {U' ', foreground, background};
        break;
      case 'm':
        for (std::size_t k = 0; k < p.size(); ++k) {
          if (p[k] == 0) {
            foreground = white;
            background = black;
          } else if ((p[k] == 38 || p[k] == 48) && k + 4 < p.size() && p[k + 1] == 2) {
            // In "38;2;255;85;85;48;2;0;0;170" the foreground takes five parameters; k moves on by
            // 4 and the loop adds 1, landing on the 48. A sequence cut short matches no branch and
            // ends in the failure below.
            const rgb8 colour{static_cast<std::uint8_t>(p[k + 2]),
                              static_cast<std::uint8_t>(p[k + 3]),
                              static_cast<std::uint8_t>(p[k + 4])};
            (p[k] == 38 ? foreground : background) = colour;
            k += 4;
          } else if ((p[k] == 38 || p[k] == 48) && k + 2 < p.size() && p[k + 1] == 5) {
            (p[k] == 38 ? foreground : background) = xterm_colour(p[k + 2]);
            k += 2;
          } else if (p[k] >= 30 && p[k] <= 37) {
            foreground = xterm_colour(p[k] - 30);
          } else if (p[k] >= 90 && p[k] <= 97) {
            foreground = xterm_colour(p[k] - 90 + 8);
          } else if (p[k] >= 40 && p[k] <= 47) {
            background = xterm_colour(p[k] - 40);
          } else if (p[k] >= 100 && p[k] <= 107) {
            background = xterm_colour(p[k] - 100 + 8);
          } else {
            FAIL() << "unexpected colour parameter " << p[k];
          }
        }
        break;
      default:
        FAIL() << "unexpected control " << final;
    }
  }
};

// What a person sees of a cell: the colours of its upper and lower half (a blank is its
// background, a full block its foreground), and any other character with its colours.
struct appearance {
  char32_t shape;
  rgb8 upper, lower;
  friend bool operator==(const appearance&, const appearance&) = default;
};

// Reduces different encodings of one picture to the same value: a full block in red equals a blank
// on red. For other characters upper holds the foreground and lower the background.
appearance seen(const terminal_cell& cell) {
  if (cell.glyph == U' ') return {U' ', cell.background, cell.background};
  if (cell.glyph == platform::upper_half_block) return {U' ', cell.foreground, cell.background};
  if (cell.glyph == U'\u2588') return {U' ', cell.foreground, cell.foreground};
  return {cell.glyph, cell.foreground, cell.background};
}

void expect_shows(const cell_grid& screen, const cell_grid& wanted) {
  ASSERT_EQ(screen.cells.size(), wanted.cells.size());
  for (std::size_t i = 0; i < wanted.cells.size(); ++i)
    ASSERT_TRUE(seen(screen.cells[i]) == seen(wanted.cells[i]))
        << "cell " << i % wanted.columns << "," << i / wanted.columns;
}

// colours says how many entries of the set may be picked, from 1 to 4; 2 gives red and blue only.
// Two equal picks become a blank, so both kinds of cell occur.
cell_grid random_grid(std::mt19937& random, int columns, int rows, int colours) {
  cell_grid grid = platform::blank_grid(columns, rows);
  const rgb8 set[] = {red, blue, white, black};
  for (terminal_cell& cell : grid.cells) {
    const rgb8 upper = set[random() % colours], lower = set[random() % colours];
    cell = upper == lower ? terminal_cell{U' ', upper, lower}
                          : terminal_cell{platform::upper_half_block, upper, lower};
  }
  return grid;
}

TEST(TerminalDiff, ChangesTurnEachFrameIntoTheNextInEveryColourDepth) {
  using platform::colour_depth;
  for (colour_depth depth :
       {colour_depth::direct, colour_depth::palette_256, colour_depth::palette_16}) {
    // The same seed for each depth, so all three work through the same random picks.
    std::mt19937 random(7);
    terminal_model terminal(13, 5);
    cell_grid shown;  // nothing shown yet: the first frame is drawn whole
    for (int frame = 0; frame < 40; ++frame) {
      cell_grid next = random_grid(random, 13, 5, frame % 2 ? 4 : 2);
      // Most frames change only a few cells, as a moving effect does; some keep each
      // cell's glyph and change only its colours.
      if (frame % 3 && !shown.cells.empty()) {
        // The picks may hit one cell twice, so at most four cells get new contents here. Every
        // third frame, starting with the first, skips this and is random throughout.
        cell_grid partly = shown;
        for (int k = 0; k < 4; ++k)
          partly.cells[random() % partly.cells.size()] = next.cells[random() % next.cells.size()];
        if (frame % 3 == 2)
          for (terminal_cell& cell : partly.cells) std::swap(cell.foreground, cell.background);
        next = partly;
      }
      // This comes before the encoding because the terminal can only show the reduced colours.
      // Both the comparison below and the next step's starting grid need the colours really on the
      // screen.
      platform::limit_colours(next, depth);
      const std::string changes = platform::frame_changes(shown, next, depth);
      // ";2;" marks a 24-bit colour, as in 38;2;r;g;b. A cursor position such as 5;2H has no
      // second semicolon and does not match.
      if (depth != colour_depth::direct) {
        EXPECT_EQ(changes.find(";2;"), std::string::npos);
      }
      // One terminal takes all forty frames, so a wrong guess about its cursor, colours or
      // contents can surface in a later frame too.
      terminal.run(changes);
      expect_shows(terminal.screen, next);
      shown = next;
    }
  }
}

TEST(TerminalDiff, PaletteColoursAreTheNearestTheTerminalHas) {
  using platform::colour_depth;
  // The PC's text colours are the sixteen colours themselves.
  EXPECT_EQ(platform::palette_index({170, 85, 0}, colour_depth::palette_16), 3);
  // The numbers follow the terminal's order, with red as 1 and blue as 4, the reverse of the PC's.
  // Light blue, 9 on the PC, is 12 here, and the brown above is 3 instead of 6.
  EXPECT_EQ(platform::palette_index({85, 85, 255}, colour_depth::palette_16), 12);
  EXPECT_EQ(platform::palette_index({200, 10, 10}, colour_depth::palette_16), 1);
  // In 256 colours the cube and the grey ramp, never the first sixteen.
  EXPECT_EQ(platform::palette_index({170, 0, 0}, colour_depth::palette_256), 124);
  // Black is the cube's first entry, 16. The red above is nearest to the level 175, the cube's
  // step 3, which gives 16 + 3 * 36 = 124.
  EXPECT_EQ(platform::palette_index({0, 0, 0}, colour_depth::palette_256), 16);
  // Step 12 of the grey ramp is 8 + 12 * 10 = 128, an exact match at 232 + 12; the nearest cube
  // level is 135.
  EXPECT_EQ(platform::palette_index({128, 128, 128}, colour_depth::palette_256), 244);
  for (int index = 16; index < 256; ++index)
    EXPECT_EQ(platform::palette_colour(index, colour_depth::palette_256), xterm_colour(index));
}

TEST(TerminalDiff, SendsNothingForAnUnchangedFrameAndOnlyTheChangedCell) {
  std::mt19937 random(3);
  const cell_grid first = random_grid(random, 20, 6, 4);
  EXPECT_EQ(platform::frame_changes(first, first), "");

  cell_grid next = first;
  // Row 2 and column 7 from 0 are 3 and 8 in the terminal's counting, hence the position expected
  // below.
  next.cells[2 * 20 + 7] = {platform::upper_half_block, red, blue};
  // The random cell may already be red over blue, and then nothing would be sent; turning the
  // colours round guarantees a visible change.
  if (platform::looks_same(next.cells[2 * 20 + 7], first.cells[2 * 20 + 7]))
    next.cells[2 * 20 + 7] = {platform::upper_half_block, blue, red};
  const std::string changes = platform::frame_changes(first, next);
  // One position, one colour change, one character.
  EXPECT_EQ(changes.substr(0, 6), "\x1b[3;8H");
  // The position takes 6 bytes, both 24-bit colours in one sequence 28 and the half block 3,
  // together 37. A second position and colour change would pass the limit.
  EXPECT_LT(changes.size(), 50u);
  EXPECT_EQ(changes.find("\x1b[2J"), std::string::npos);

  // A blank that keeps its background looks the same whatever its foreground.
  cell_grid blanks = platform::blank_grid(4, 1);
  cell_grid recoloured = blanks;
  recoloured.cells[1].foreground = red;
  EXPECT_EQ(platform::frame_changes(blanks, recoloured), "");
}

TEST(TerminalDiff, ANewSizeClearsAndDrawsWhole) {
  const cell_grid small = platform::blank_grid(4, 2);
  cell_grid larger = platform::blank_grid(6, 3);
  larger.cells[17] = {U'x', white, blue};
  const std::string changes = platform::frame_changes(small, larger);
  // The reset stands first so that the clear fills with the default background and not with a
  // colour left over.
  EXPECT_EQ(changes.rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0u);
  terminal_model terminal(6, 3);
  // Filling the model with red marks makes any cell that is neither cleared nor drawn show up in
  // the comparison.
  terminal.screen.cells.assign(18, {U'#', red, red});  // whatever was there before
  terminal.run(changes);
  expect_shows(terminal.screen, larger);
}

TEST(TerminalDiff, CursorShowsWhereTheTextCursorStands) {
  cell_grid text = platform::blank_grid(10, 3);
  text.cursor = platform::cell_position{1, 4};
  terminal_model terminal(10, 3);
  terminal.run(platform::frame_changes({}, text));
  EXPECT_TRUE(terminal.cursor_shown);
  EXPECT_EQ(terminal.row, 1);
  EXPECT_EQ(terminal.column, 4);

  cell_grid moved = text;
  moved.cursor = platform::cell_position{2, 0};
  // Drawing this cell in row 0 moves the terminal's cursor away, so the position of the text
  // cursor has to be sent after the characters.
  moved.cells[3] = {U'a', white, black};
  terminal.run(platform::frame_changes(text, moved));
  EXPECT_TRUE(terminal.cursor_shown);
  EXPECT_EQ(terminal.row, 2);
  EXPECT_EQ(terminal.column, 0);

  cell_grid hidden = moved;
  // The cells stay the same, so this also checks that a change of the cursor alone is sent.
  hidden.cursor.reset();
  terminal.run(platform::frame_changes(moved, hidden));
  EXPECT_FALSE(terminal.cursor_shown);
}

TEST(TerminalDiff, TextScreenAsCharactersWithBlinkAndDoubleWidth) {
  platform::start_machine({});
  display::print_line("A\xDB");
  display::set_colors(16 + 14, 4);  // blinking yellow on red
  display::print_line("b");
  const display::display_state& s = display::view();

  const cell_grid on = platform::text_grid(s, true, 80, 25);
  EXPECT_EQ(on.cells[0].glyph, U'A');
  // No colours were set before this line, so it has the default foreground, 7.
  EXPECT_EQ(on.cells[0].foreground, platform::widen(s.palette[7]));
  EXPECT_EQ(on.cells[1].glyph, U'\u2588');
  EXPECT_EQ(on.cells[80].glyph, U'b');
  EXPECT_EQ(on.cells[80].foreground, platform::widen(s.palette[14]));
  EXPECT_EQ(on.cells[80].background, platform::widen(s.palette[4]));
  ASSERT_TRUE(on.cursor.has_value());
  EXPECT_EQ(*on.cursor, (platform::cell_position{2, 0}));

  // In the other blink phase a blinking character becomes a blank on its own background, while the
  // steady A stays.
  const cell_grid off = platform::text_grid(s, false, 80, 25);
  EXPECT_EQ(off.cells[0].glyph, U'A');
  EXPECT_EQ(off.cells[80].glyph, U' ');
  EXPECT_EQ(off.cells[80].background, platform::widen(s.palette[4]));

  // 40 columns on a terminal of 100: two terminal columns per cell, centred.
  display::set_text_width(40, 25);
  display::print_line("xy");
  // Doubled, 40 columns take 80 of 100, leaving 10 on each side, and 25 rows of 27 leave one
  // above. So x stands at column 10, its second column is blank, and y follows at 12.
  const cell_grid wide = platform::text_grid(display::view(), true, 100, 27);
  EXPECT_EQ(wide.cells[1 * 100 + 10].glyph, U'x');
  EXPECT_EQ(wide.cells[1 * 100 + 11].glyph, U' ');
  EXPECT_EQ(wide.cells[1 * 100 + 12].glyph, U'y');
  // On a small terminal what does not fit is cut off.
  const cell_grid narrow = platform::text_grid(display::view(), true, 30, 10);
  // With less room than the text needs there is no margin, and the top left part is kept.
  EXPECT_EQ(narrow.cells[0].glyph, U'x');
  EXPECT_EQ(narrow.cells.size(), 300u);
}

TEST(TerminalDiff, TextLinesForTheNormalTerminalKeepColoursAndDropBlankEnds) {
  platform::start_machine({});
  display::set_colors(15);
  display::print_line("One");
  display::print_line("");
  display::set_colors(12, 1);
  display::print_line("\xB0 two");
  const std::string lines = platform::text_screen_lines(display::view());
  const std::string white_on_black = "\x1b[38;2;255;255;255;48;2;0;0;0m";
  const std::string light_red_on_blue = "\x1b[38;2;255;85;85;48;2;0;0;170m";
  // Each line with text ends in a reset before its line break, so the blue does not run on. The
  // empty line gives only a line break, and the unused rows below give nothing.
  EXPECT_EQ(lines, white_on_black + "One\x1b[0m\r\n\r\n" + light_red_on_blue +
                       "\xe2\x96\x91 two\x1b[0m\r\n");

  // Mode 13 is a graphics mode, so there are no text lines to hand over.
  display::set_screen_mode(13);
  EXPECT_EQ(platform::text_screen_lines(display::view()), "");
}

}  // namespace
