// The data folder a program is started in: all of its files, none (the bundled data is
// played, and said), or only some (the run stays, and the missing files are named).
#include "platform/data_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/fixtures.h"

namespace fs = std::filesystem;

namespace {

TEST(DataFolder, ACompleteFolderIsPlayedWithoutAWord) {
  fixtures::scratch_folder here;
  for (const std::string& name : platform::data_files_of("korvan4")) fixtures::write_file(name, "");
  const platform::data_folder_choice choice =
      platform::choose_data_folder("korvan4", here.path.string(), "/bundled");
  EXPECT_EQ(choice.run_in, "");
  EXPECT_EQ(choice.line, "");
}

TEST(DataFolder, AFolderWithoutDataPlaysTheBundledDataAndSaysSo) {
  fixtures::scratch_folder here, bundled;
  fixtures::write_file("ovntro1.pic.bak", "");  // a name near one is not one
  const std::string folder = here.path.string();
  const platform::data_folder_choice choice =
      platform::choose_data_folder("korvan5", folder, bundled.path.string());
  EXPECT_EQ(choice.run_in, fs::canonical(bundled.path).string());
  EXPECT_EQ(choice.line, "korvan5: no data files in " + folder + "; playing the bundled data in " +
                             fs::canonical(bundled.path).string());
}

TEST(DataFolder, SomeFilesAreNamedAndTheRunStays) {
  fixtures::scratch_folder here;
  const std::string folder = here.path.string();
  fixtures::write_file("scape.pic", "");
  // Any entry under the name is the program's to open, even one that leads nowhere.
  fs::create_symlink("/nonexistent", "later.pic");
  const struct {
    const char* bundled;
    std::string line;
  } cases[] = {
      {"/usr/share/korvan/data", "korvan4: " + folder +
                                     " lacks ice.map, korvan4.txt; the bundled data files are in " +
                                     "/usr/share/korvan/data"},
      {"", "korvan4: " + folder + " lacks ice.map, korvan4.txt, and no bundled data is found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bundled);
    const platform::data_folder_choice choice =
        platform::choose_data_folder("korvan4", folder, c.bundled);
    EXPECT_EQ(choice.run_in, "");
    EXPECT_EQ(choice.line, c.line);
  }
}

TEST(DataFolder, NoBundledDataLeavesTheRunWhereItIs) {
  fixtures::scratch_folder here;
  const platform::data_folder_choice choice =
      platform::choose_data_folder("korvan4", here.path.string(), "");
  EXPECT_EQ(choice.run_in, "");
  EXPECT_EQ(choice.line,
            "korvan4: none of its data files (ice.map, scape.pic, korvan4.txt, "
            "later.pic) is in " +
                here.path.string() + ", and no bundled data is found");
}

// A program of no data files has no bundled data (the test programs of the suite).
TEST(DataFolder, AProgramWithoutDataFilesHasNoBundledData) {
  EXPECT_TRUE(platform::data_files_of("fixture").empty());
  EXPECT_EQ(platform::bundled_data_folder("fixture"), "");
}

}  // namespace
