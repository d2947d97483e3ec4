// Where korvan-record's outputs go and how they are written (tools/output_paths.cpp, and
// platform/output_file.cpp, which writes every one of them): whole under a temporary
// name, through symbolic links, never two outputs on one file, never half a file on a
// full disk.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/output_file.h"
#include "record_helpers.h"
#include "tools/output_paths.h"

namespace {

using namespace record_helpers;

TEST(OutputFile, NothingAppearsUnderTheFinalNameUnlessCommitted) {
  fixtures::scratch_folder folder;
  {
    platform::output_file file("half.bin");
    file.write(std::string("partial"));
  }
  EXPECT_TRUE(fs::is_empty("."));
  EXPECT_THROW(platform::output_file("missing/x.bin"), platform::output_failure);
  std::ofstream("plain") << "x";
  EXPECT_THROW(tools::prepare_folder("plain"), platform::output_failure);
  platform::write_whole_file("whole.bin", std::vector<std::uint8_t>{1, 2, 3});
  EXPECT_EQ(read_bytes("whole.bin"), (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 2);
}

// A name that is a symbolic link is written through: the link stays, and its target
// (even one that does not exist yet, or a link to a link) gets the file.
TEST(OutputFile, WritesThroughASymbolicLinkToItsTarget) {
  fixtures::scratch_folder folder;
  fs::create_directory("elsewhere");
  std::ofstream("elsewhere/old.bin") << "old";
  fs::create_symlink("elsewhere/old.bin", "to-old.bin");
  fs::create_symlink("to-old.bin", "to-to-old.bin");
  fs::create_symlink("elsewhere/new.bin", "to-new.bin");
  platform::write_whole_file("to-to-old.bin", std::vector<std::uint8_t>{7});
  platform::write_whole_file("to-new.bin", std::vector<std::uint8_t>{8, 9});
  EXPECT_TRUE(fs::is_symlink("to-old.bin"));
  EXPECT_TRUE(fs::is_symlink("to-to-old.bin"));
  EXPECT_TRUE(fs::is_symlink("to-new.bin"));
  EXPECT_EQ(read_bytes("elsewhere/old.bin"), (std::vector<std::uint8_t>{7}));
  EXPECT_EQ(read_bytes("elsewhere/new.bin"), (std::vector<std::uint8_t>{8, 9}));
  EXPECT_EQ(std::distance(fs::directory_iterator("elsewhere"), fs::directory_iterator()), 2);
  fs::create_symlink("loop", "loop");
  EXPECT_THROW(platform::write_whole_file("loop", {}), platform::output_failure);
}

// A committed file gives its place among the temporaries back: after more files than
// there are places, a temporary still open is one an ending signal removes.
TEST(OutputFile, TemporariesAreTrackedAfterManyCommittedFiles) {
  fixtures::scratch_folder folder;
  for (int i = 0; i < 100; ++i)
    platform::write_whole_file("frame" + std::to_string(i) + ".bin", std::vector<std::uint8_t>{1});
  platform::output_file open("last.bin");
  open.write(std::string("partial"));
  ASSERT_TRUE(fs::exists(open.writing_path()));
  platform::remove_temporaries();
  EXPECT_FALSE(fs::exists(open.writing_path())) << open.writing_path();
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 100);
}

// Outputs that would land on one file or folder, and an output option given twice, are
// refused with status 2 before anything is written; a character device takes several.
TEST_F(WholeRun, CollidingAndRepeatedOutputsAreRefusedBeforeTheRun) {
  write_korvan5_data("data");
  fs::create_directory("sub");
  std::ofstream("kept.gif") << "kept";
  fs::create_hard_link("kept.gif", "hard.y4m");
  fs::create_symlink("target.gif", "link.gif");
  struct refusal {
    const char* arguments;
    const char* message;
  };
  const refusal cases[] = {
      {"--video a.mp4 --video b.mkv", "--video is given twice"},
      {"--gif a.gif --gif=b.gif", "--gif is given twice"},
      {"--png p --png q", "--png is given twice"},
      {"--gif same --y4m same", "are the same file"},
      {"--gif same.gif --y4m ./sub/../same.gif", "are the same file"},
      {"--gif link.gif --y4m target.gif", "are the same file"},
      {"--gif kept.gif --y4m hard.y4m", "are the same file"},
      {"--png frames --gif frames", "are the same file"},
      {"--png frames --text frames", "are the same folder: each writes its own frames.txt"},
      {"--png frames --text sub/../frames", "are the same folder"},
      {"--gif same.gif --still same.gif", "are the same file"},
      {"--png -", "--png needs a folder name"},  // never a folder "-" in the data folder
      {"--text -", "--text needs a folder name"},
  };
  for (const refusal& c : cases) {
    const tool_run run = run_tool(std::string("korvan5 --data data --until 1 ") + c.arguments);
    EXPECT_EQ(run.status, 2) << c.arguments;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.arguments << ": " << run.err;
    for (const char* written : {"a.mp4", "b.mkv", "a.gif", "b.gif", "p", "q", "same", "same.gif",
                                "target.gif", "frames", "data/-"})
      EXPECT_FALSE(fs::exists(written)) << c.arguments << ": " << written;
    EXPECT_EQ(read_file("kept.gif"), "kept") << c.arguments;
  }
  const tool_run devices =
      run_tool("korvan5 --data data --until 1 --gif /dev/null --y4m /dev/null");
  EXPECT_EQ(devices.status, 0) << devices.err;
}

// From the root folder a relative output is "/name", not "//name".
TEST(OutputPaths, ARelativeNameFromTheRootHasOneSlash) {
  const fs::path kept = fs::current_path();
  fs::current_path("/");
  const std::string resolved = tools::absolute_path("rel.gif");
  fs::current_path(kept);
  EXPECT_EQ(resolved, "/rel.gif");
}

TEST_F(WholeRun, AFullDiskLeavesNoHalfWrittenFile) {
  write_korvan5_data("data");
  const tool_run run = run_tool("korvan5 --data data --gif run.gif --y4m -", "/dev/full");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("No space left on device"), std::string::npos) << run.err;
  for (const auto& entry : fs::directory_iterator("."))
    EXPECT_EQ(entry.path().filename().string().find("run.gif"), std::string::npos) << entry.path();
  // A device is written as it is, never replaced by a renamed file.
  const tool_run full = run_tool("korvan5 --data data --until 1 --y4m /dev/full");
  EXPECT_EQ(full.status, 2);
  EXPECT_NE(full.err.find("No space left on device"), std::string::npos) << full.err;
  EXPECT_EQ(run_tool("korvan5 --data data --until 1 --gif /dev/null").status, 0);
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// An output named by a symbolic link goes to the link's target; the link stays.
TEST_F(WholeRun, AnOutputThatIsASymbolicLinkIsWrittenThrough) {
  write_korvan5_data("data");
  fs::create_directory("target");
  fs::create_symlink("target/run.gif", "link.gif");
  const tool_run run = run_tool("korvan5 --data data --until 1 --gif link.gif");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::is_symlink("link.gif"));
  EXPECT_EQ(read_file("target/run.gif").substr(0, 6), "GIF89a");
}

}  // namespace
