/*
 * Runs the palette, the wave scroller, the farewell text and the whole program against the
 * in-memory display, then reads back pixels, palette entries and text rows. Input files are
 * written to a scratch folder before the code that reads them is called. Tests that run the
 * scroller more than once close file 1 and set the screen up again in between, so that no round
 * sees the last one's data or pixels. A failure in a whole run shows in the captured output, not
 * in the return value.
 */
#include "korvan5/korvan5.h"

#include <gtest/gtest.h>

#include <vector>

#include "display/display.h"
#include "fixtures.h"
#include "services/data_file.h"

namespace {

using fixtures::write_file;

// Mode 13 keeps one byte per pixel in rows of 320. Nothing checks the range, so x must stay within
// 0 to 319 and y within 0 to 199.
std::uint8_t pixel(int x, int y) { return display::view().mode13_window[y * 320 + x]; }

// Packs the colour with red in the lowest byte, then green, then blue, so one number compares all
// three: 770 is red 2 and green 3, as 2 + 256 * 3, and 4144959 is 63 in each.
std::int32_t palette_value(int attribute) {
  const display::rgb6 c = display::view().palette[attribute];
  return c.red + 256 * c.green + 65536 * c.blue;
}

struct Korvan5Test : ::testing::Test {
  fixtures::scratch_folder folder;
  void SetUp() override { fixtures::start(korvan5::identity()); }
};

TEST_F(Korvan5Test, RampsGiveEveryAttributeItsShade) {
  display::set_screen_mode(13);
  display::clear_screen();
  korvan5::palette_ramps();
  const struct {
    int attribute;
    std::int32_t value;
  } cases[] = {{1, 1179648},
               {16, 4128768},
               {64, 4144959},
               {96, 63},
               {113, 770},
               {115, 2824},
               {240, 31 + 256 * 63 + 65536 * 32},
               {255, 15679},
               {0, 0}};
  for (const auto& c : cases) EXPECT_EQ(palette_value(c.attribute), c.value) << c.attribute;
  // The four colours that occur twice.
  EXPECT_EQ(palette_value(1), palette_value(169));
  EXPECT_EQ(palette_value(80), palette_value(144));
}

// The path gives the top row of the twelve-row band in each column. The rows listed swing between
// 175 and 185, so the lowest band ends at row 196, still on the screen.
TEST_F(Korvan5Test, WavePathFollowsTheSine) {
  const std::pair<int, int> cases[] = {{0, 180},   {1, 180},   {2, 181},   {12, 185},
                                       {43, 175},  {102, 177}, {103, 176}, {200, 185},
                                       {294, 175}, {318, 182}, {319, 182}};
  for (auto [x, y] : cases) EXPECT_EQ(korvan5::wave_path()[x], y) << x;
}

// One line of twelve numbers counting up from first, a pixel each from the top of the band down;
// record(100) holds 100 to 111.
std::string record(int first) {
  std::string line;
  for (int k = 0; k < 12; ++k) line += std::to_string(first + k) + (k < 11 ? "," : "\r\n");
  return line;
}

TEST_F(Korvan5Test, OneRecordShowsInTheLastTwoColumns) {
  display::set_screen_mode(13);
  write_file("korvan5.scr", record(100));
  korvan5::wave_scroller();
  for (int k = 0; k < 12; ++k) {
    EXPECT_EQ(pixel(319, 182 + k), 100 + k);
    EXPECT_EQ(pixel(318, 182 + k), 100 + k);
  }
  // The row above the band stays clear, and a single record has not yet moved as far as column
  // 317.
  EXPECT_EQ(pixel(319, 181), 0);
  EXPECT_EQ(pixel(317, 185), 0);
}

TEST_F(Korvan5Test, EmptyFileDrawsNothing) {
  display::set_screen_mode(13);
  write_file("korvan5.scr", "");
  korvan5::wave_scroller();
  // Rows 175 to 199 take in the band wherever the wave puts it.
  for (int y = 175; y < 200; ++y)
    for (int x = 0; x < 320; ++x) ASSERT_EQ(pixel(x, y), 0);
}

TEST_F(Korvan5Test, ARecordFollowsTheWaveToColumnZero) {
  // After 319 - x steps the first record stands in column x, at that column's band.
  const std::pair<int, int> columns[] = {{0, 180}, {16, 185}, {47, 175}};
  for (auto [x, top] : columns) {
    display::set_screen_mode(13);
    display::clear_screen();
    services::close_file({1});
    std::string data = record(100);
    // Starts at 1 because record(100) is already the first record. For column 0 that adds 318
    // blank ones, 319 in all, each moving the first record one column left.
    for (int i = 1; i < 319 - x; ++i) data += "0,0,0,0,0,0,0,0,0,0,0,0\r\n";
    write_file("korvan5.scr", data);
    korvan5::wave_scroller();
    for (int k = 0; k < 12; ++k) EXPECT_EQ(pixel(x, top + k), 100 + k) << x << "," << k;
    EXPECT_EQ(pixel(x, top - 1), 0);
    EXPECT_EQ(pixel(x + 1, top + 12), 0);
  }
  // One step more and it has left the screen.
  std::string data = record(100);
  // Adds 319 blank records, 320 in all, one more than it takes to reach column 0.
  for (int i = 1; i < 320; ++i) data += "0,0,0,0,0,0,0,0,0,0,0,0\r\n";
  services::close_file({1});
  write_file("korvan5.scr", data);
  display::set_screen_mode(13);
  display::clear_screen();
  korvan5::wave_scroller();
  for (int y = 175; y < 200; ++y)
    for (int x = 0; x < 320; ++x) ASSERT_EQ(pixel(x, y), 0);
}

TEST_F(Korvan5Test, FarewellWrapsOnTheFortyColumnScreen) {
  display::set_screen_mode(13);
  korvan5::farewell();
  EXPECT_EQ(display::view().mode->text_columns, 40);
  // This row is exactly 40 characters long, so the text after it carries on in the next row,
  // beginning with its space.
  EXPECT_EQ(fixtures::text_row(1), "By the way..... there was no other Music");
  EXPECT_EQ(fixtures::text_row(2), " Author... this is an early release.    ");
  EXPECT_EQ(fixtures::text_row(3), "All coding, text, and Grafix: Orvath    ");
  EXPECT_EQ(fixtures::text_row(4), "  and ZETRAK.MOD - Vexlin               ");
  EXPECT_EQ(display::view().text_pages[0][0].attribute, 15);
}

void write_pictures() {
  for (const char* name : {"ovntro1.pic", "ovntro.pic", "descene1.pic", "loading.pic"})
    write_file(name, fixtures::full_picture(7));
}

TEST_F(Korvan5Test, WholeRunEndsOnACleared80ColumnScreen) {
  write_pictures();
  write_file("korvan5.scr", record(1) + record(13));
  EXPECT_EQ(fixtures::run(korvan5::identity(), korvan5::run), 0);
  EXPECT_EQ(fixtures::captured_output, "");
  EXPECT_EQ(display::view().mode->mode, 0);
  EXPECT_EQ(display::view().mode->text_columns, 80);
  EXPECT_EQ(fixtures::text_row(1), std::string(80, ' '));
}

TEST_F(Korvan5Test, FailuresEndWithTheReport) {
  const struct {
    const char* missing;
    std::string scroller;
    // The address tells which step failed: the two missing files give different ones, and both
    // short scroller files give the same.
    const char* report;
  } cases[] = {
      {"korvan5.scr", "", "\r\nFile not found in module KORVAN5  at address 1F4A:00E8\r\n"},
      {"ovntro.pic", "", "\r\nFile not found in module KORVAN5  at address 1F4A:0086\r\n"},
      // One more empty line: the next record's first number reads as 0, the second fails.
      {nullptr, record(1) + "\r\n",
       "\r\nInput past end of file in module KORVAN5  at address 1F4A:0104\r\n"},
      {nullptr, "1,2,3\r\n",
       "\r\nInput past end of file in module KORVAN5  at address 1F4A:0104\r\n"},
  };
  for (const auto& c : cases) {
    // Written afresh each round, since the round before may have removed one; a round then lacks
    // just the file it names.
    write_pictures();
    write_file("korvan5.scr", c.scroller);
    if (c.missing) std::filesystem::remove(c.missing);
    // The run returns 0 after a failure too, so only the report tells the cases apart.
    EXPECT_EQ(fixtures::run(korvan5::identity(), korvan5::run), 0);
    EXPECT_EQ(fixtures::captured_output, c.report);
  }
}

}  // namespace
