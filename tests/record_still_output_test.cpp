// The still (tools/still_output.cpp): one true-colour PNG, the picture on view at the end.
#include <gtest/gtest.h>

#include <string>

#include "record_helpers.h"

namespace {

using namespace record_helpers;

// --still: one true-colour PNG at the 4:3 size, the picture on view at --until.
TEST_F(WholeRun, AStillIsThePictureOnViewAtTheEnd) {
  write_korvan5_data("data");
  ASSERT_EQ(run_tool("korvan5 --data data --until 0.2 --size 64x48 --still early.png").status, 0);
  const tool_run late = run_tool("korvan5 --data data --until 3 --size 64x48 --still late.png");
  ASSERT_EQ(late.status, 0) << late.err;
  EXPECT_NE(late.err.find("late.png: a still of 64x48"), std::string::npos) << late.err;
  for (const char* name : {"early.png", "late.png"}) {
    const std::string png = read_file(name);
    ASSERT_GT(png.size(), 33u) << name;
    // IHDR: 64 x 48, 8 bits, colour type 2 (RGB).
    EXPECT_EQ(png.substr(16, 10), std::string("\0\0\0\x40\0\0\0\x30\x08\x02", 10)) << name;
  }
  EXPECT_NE(read_file("early.png"), read_file("late.png"));
}

}  // namespace
