// The bundled data in build/data: the form of each of the nine files as the programs
// read them, and a whole run of each program on them to its ordinary end.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "display/display.h"
#include "fixtures.h"
#include "korvan4/korvan4.h"
#include "korvan5/korvan5.h"
#include "services/data_file.h"
#include "tools/png_writer.h"

namespace {

const std::filesystem::path data_folder = std::filesystem::path(KORVAN_BUILD_DIR) / "data";

std::string contents(const std::filesystem::path& path) { return fixtures::read_file(path); }

// The lines of a text file that must end every line with CR LF; fails on a bare LF, a
// bare CR or a missing line end.
std::vector<std::string> crlf_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      ADD_FAILURE() << "last line has no CR LF";
      break;
    }
    const std::string line = text.substr(start, end - start);
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "stray line end in " << line;
    lines.push_back(line);
    start = end + 2;
  }
  return lines;
}

std::vector<int> comma_numbers(const std::string& line) {
  std::vector<int> numbers;
  std::stringstream fields(line);
  std::string field;
  while (std::getline(fields, field, ',')) {
    EXPECT_FALSE(field.empty()) << line;
    EXPECT_EQ(field.find_first_not_of("0123456789"), std::string::npos) << line;
    numbers.push_back(std::atoi(field.c_str()));
  }
  return numbers;
}

const char* const picture_names[] = {"ovntro1.pic", "ovntro.pic", "descene1.pic",
                                     "loading.pic", "scape.pic",  "later.pic"};

std::string picture_pixels(const char* name) { return contents(data_folder / name).substr(7); }

TEST(BundledData, PicturesAreWholeMode13Screens) {
  for (const char* name : picture_names) {
    SCOPED_TRACE(name);
    const std::string bytes = contents(data_folder / name);
    ASSERT_EQ(bytes.size(), 7u + 64000u);
    EXPECT_EQ(bytes.substr(0, 7), std::string("\xFD\x00\xA0\x00\x00\x00\xFA", 7));
    // A painted picture, not a blank or a flat fill.
    const std::set<char> attributes(bytes.begin() + 7, bytes.end());
    EXPECT_GE(attributes.size(), 40u);
  }
}

// The colours of "ice.map" in 6-bit components, entry by entry.
std::vector<std::array<int, 3>> ice_map_colours() {
  std::vector<std::array<int, 3>> colours;
  for (const std::string& line : crlf_lines(contents(data_folder / "ice.map"))) {
    const std::vector<int> numbers = comma_numbers(line);
    EXPECT_EQ(numbers.size(), 3u) << line;
    if (numbers.size() != 3) continue;
    for (int n : numbers) {
      EXPECT_TRUE(n >= 0 && n <= 252 && n % 4 == 0) << line;
    }
    colours.push_back({numbers[0] / 4, numbers[1] / 4, numbers[2] / 4});
  }
  return colours;
}

TEST(BundledData, IceMapHolds255TriplesFromBlack) {
  const auto colours = ice_map_colours();
  ASSERT_EQ(colours.size(), 255u);
  EXPECT_EQ(colours[0], (std::array<int, 3>{0, 0, 0}));
}

TEST(BundledData, GlintBandOfTheLandscapeStreaksInDarkerShadesOfItsOwnHue) {
  const auto colours = ice_map_colours();
  ASSERT_EQ(colours.size(), 255u);
  const auto brightness = [&](int a) { return colours[a][0] + colours[a][1] + colours[a][2]; };
  const std::string pixels = picture_pixels("scape.pic");
  int above_20 = 0;
  std::set<int> sampled;
  for (int y = 187; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      const int a = static_cast<std::uint8_t>(pixels[y * 320 + x]);
      if (a > 20) ++above_20, sampled.insert(a);
    }
  EXPECT_GE(above_20, 320 * 13 * 9 / 10) << "the band should be mostly bright";
  // A streak may be sampled again, so the relation must hold down the chain.
  for (int a : sampled)
    for (int streak = a - 20; streak > 0; streak -= 20) {
      SCOPED_TRACE(streak);
      ASSERT_LT(streak, 255);
      EXPECT_LE(brightness(streak), brightness(streak + 20));
      const auto& lit = colours[streak + 20];
      const auto& dark = colours[streak];
      // Same hue family: the strongest component of the lit shade stays strong.
      const int strongest = lit[2] >= lit[0] && lit[2] >= lit[1] ? 2 : lit[1] >= lit[0] ? 1 : 0;
      for (int c = 0; c < 3; ++c) EXPECT_LE(dark[c], dark[strongest] + 2);
    }
}

// Column records as the scrollers take them: twelve numbers to a line.
std::vector<std::vector<int>> column_records(const char* name) {
  std::vector<std::vector<int>> records;
  for (const std::string& line : crlf_lines(contents(data_folder / name))) {
    records.push_back(comma_numbers(line));
    EXPECT_EQ(records.back().size(), 12u) << line;
  }
  return records;
}

TEST(BundledData, ScrollTextsAreColumnRecordsOfOneLineEach) {
  const struct {
    const char* name;
    std::size_t fewest, most;  // columns: tens of seconds at each scroller's pace
  } cases[] = {{"korvan5.scr", 1500, 3000}, {"korvan4.txt", 3000, 4800 - 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto records = column_records(c.name);
    EXPECT_GE(records.size(), c.fewest);
    EXPECT_LE(records.size(), c.most);
    std::set<int> attributes;
    for (const auto& record : records)
      for (int value : record) {
        EXPECT_TRUE(value >= 0 && value <= 254) << value;
        attributes.insert(value);
      }
    EXPECT_GE(attributes.size(), 12u) << "ink shaded along a ramp, a shadow, black";
  }
}

TEST(BundledData, WaveScrollTextEndsRightAfterItsLastRecord) {
  fixtures::scratch_folder folder;
  fixtures::start(korvan5::identity());
  std::filesystem::copy_file(data_folder / "korvan5.scr", "korvan5.scr");
  services::open_input("i", 1, "korvan5.scr");
  std::size_t numbers = 0;
  services::single value = 0;
  while (services::at_end_of_file(1) == 0) {
    services::read_number(1, value);
    ++numbers;
  }
  services::close_file({1});
  EXPECT_EQ(numbers, column_records("korvan5.scr").size() * 12);
}

TEST(BundledData, GeneratorWritesTheSameFilesAgain) {
  fixtures::scratch_folder folder;
  const std::string command =
      std::string(KORVAN_BUILD_DIR) + "/korvan-generate-data again >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  for (const char* name : {"ovntro1.pic", "ovntro.pic", "descene1.pic", "loading.pic",
                           "korvan5.scr", "ice.map", "scape.pic", "korvan4.txt", "later.pic"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(contents(std::filesystem::path("again") / name), contents(data_folder / name));
  }
}

// The generator's comparison of an earlier data folder with its own pictures: each
// picture beside the earlier one, both widened to 960x720. Against the bundled folder
// the two halves are the same picture; a folder without whole pictures is refused.
TEST(BundledData, GeneratorSetsEachPictureBesideAnEarlierOne) {
  fixtures::scratch_folder folder;
  const std::string generator = std::string(KORVAN_BUILD_DIR) + "/korvan-generate-data again";
  const auto exit_status = [](const std::string& command) {
    return WEXITSTATUS(std::system((command + " >/dev/null 2>&1").c_str()));
  };
  ASSERT_EQ(exit_status(generator + " --compare " + data_folder.string() + " side"), 0);
  for (const std::string name : {"ovntro1", "ovntro", "descene1", "loading", "scape", "later"}) {
    SCOPED_TRACE(name);
    const std::string png = contents("side/" + name + ".png");
    const platform::native_frame frame =
        tools::decode_png(std::span(reinterpret_cast<const std::uint8_t*>(png.data()), png.size()));
    ASSERT_EQ(frame.width, 960 + 16 + 960);
    ASSERT_EQ(frame.height, 720);
    const std::string picture = picture_pixels((name + ".pic").c_str());
    for (int y : {0, 3, 4, 359, 719})
      for (int x = 0; x < 960; ++x) {
        const auto attribute = static_cast<std::uint8_t>(picture[y * 200 / 720 * 320 + x / 3]);
        ASSERT_EQ(frame.indices[y * frame.width + x], attribute) << x << "," << y;
        ASSERT_EQ(frame.indices[y * frame.width + 976 + x], attribute) << x << "," << y;
        if (x < 16) {
          ASSERT_EQ(frame.indices[y * frame.width + 960 + x], 0);
        }
      }
  }
  std::filesystem::copy(data_folder, "earlier");
  const std::string whole = contents("earlier/ovntro1.pic");
  for (const std::string& broken :
       {whole.substr(0, whole.size() - 1), whole + '\0', "\xFE" + whole.substr(1), std::string()}) {
    std::ofstream("earlier/ovntro1.pic", std::ios::binary) << broken;
    EXPECT_EQ(exit_status(generator + " --compare earlier refused"), 1) << broken.size();
    EXPECT_FALSE(std::filesystem::exists("refused/ovntro1.png"));
  }
}

// A whole run in the data folder, as ./play runs it, without a presenter.
struct in_data_folder {
  std::filesystem::path previous = std::filesystem::current_path();
  in_data_folder() { std::filesystem::current_path(data_folder); }
  ~in_data_folder() { std::filesystem::current_path(previous); }
};

// The farewell of korvan5 is wiped by the restore of the start-up screen; the close
// hooks run before that restore, so one of them sees it.
std::string rows_at_close;
void remember_rows_at_close() {
  rows_at_close.clear();
  if (display::view().mode->mode == 0)
    for (int row = 1; row <= 4; ++row) rows_at_close += fixtures::text_row(row) + "|";
}

TEST(BundledData, Korvan5PlaysToItsFarewell) {
  in_data_folder here;
  services::register_close_hook(remember_rows_at_close);
  EXPECT_EQ(fixtures::run(korvan5::identity(), korvan5::run), 0);
  EXPECT_EQ(fixtures::captured_output, "");
  EXPECT_EQ(rows_at_close.substr(0, 41), "By the way..... there was no other Music|");
  EXPECT_EQ(display::view().mode->text_columns, 80);
}

// korvan4's scroller ends when a read finds no more numbers; the error it raises runs
// the error resets, and one of them keeps the band as it was at that moment.
int errors_raised = 0;
std::vector<std::uint8_t> band_at_error;
void remember_band_at_error() {
  ++errors_raised;
  band_at_error.assign(display::view().mode13_window.begin() + 188 * 320,
                       display::view().mode13_window.begin() + 200 * 320);
}

TEST(BundledData, Korvan4ScrollsAllItsColumnsAndPlaysToItsCredits) {
  in_data_folder here;
  services::register_error_reset(remember_band_at_error);
  errors_raised = 0;
  EXPECT_EQ(fixtures::run(korvan4::identity(), korvan4::run), 0);
  EXPECT_EQ(fixtures::captured_output, "");
  EXPECT_EQ(display::view().mode->mode, 0);
  EXPECT_EQ(fixtures::text_row(1).substr(0, 38), "Complete demo and artwork created by: ");
  // One error in the whole run, the end of the scroller's data. The band had been
  // shifted once more for the column that never came: columns 0 to 318 hold the last 319
  // records, and column 319 still holds the newest.
  EXPECT_EQ(errors_raised, 1);
  const auto records = column_records("korvan4.txt");
  ASSERT_EQ(band_at_error.size(), 12u * 320u);
  ASSERT_GE(records.size(), 320u);
  for (int x = 0; x < 320; ++x)
    for (int k = 0; k < 12; ++k)
      ASSERT_EQ(band_at_error[k * 320 + x], records[records.size() - 319 + std::min(x, 318)][k])
          << "column " << x << " row " << 188 + k;
}

}  // namespace
