// korvan-record's options and their values (tools/option_values.cpp and parse_options in
// tools/korvan_record.cpp): what is refused with status 2, and the forms a new user types.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "record_helpers.h"

namespace {

using namespace record_helpers;

// Checks the command line by running the built tool whole: each case goes through run_tool as
// shell text, and the test judges the exit status and what was printed. The first test expects
// refusals, apart from two decimal forms at its end; the second expects mostly accepted forms and
// the messages that go with them. Both lay down korvan5's data first, and the runs of a test share
// the current folder, so files of an earlier run can still be there for a later one.
TEST_F(WholeRun, BadOptionsAndUnwritableOutputsExitWithTwo) {
  write_korvan5_data("data");
  // A regular file where the last two cases need a folder: one names it as the output folder, the
  // other a folder inside it.
  std::ofstream("plain") << "x";
  // The shell takes the quotes away, so '' arrives as an empty value, while a bare --gif at the
  // end has no value at all and --gif= carries an empty one in the same word.
  const char* cases[] = {"",
                         "korvan6",
                         "korvan5 extra",
                         "korvan5 --bogus",
                         "korvan5 --gif",
                         "korvan5 --gif ''",
                         "korvan5 --png ''",
                         "korvan5 --text ''",
                         "korvan5 --y4m ''",
                         "korvan5 --video ''",
                         "korvan5 --data ''",
                         "korvan5 --gif=",
                         "korvan5 --video run.avi",
                         "korvan5 --video -",
                         "korvan5 --video run.mp4 --size 641x480",
                         "korvan5 --size 640",
                         "korvan5 --size 0x480",
                         "korvan5 --size 8192x8192",
                         "korvan5 --fps 0",
                         "korvan5 --look crt",
                         "korvan5 --look",
                         "korvan5 --fps 1001",
                         "korvan5 --fps 0.5",
                         "korvan5 --fps 29.97.1",
                         "korvan5 --fps 30000/0",
                         "korvan5 --fps /1001",
                         "korvan5 --fps -30",
                         "korvan5 --key 1:esq",
                         "korvan5 --key 1:2555",
                         "korvan5 --key 1",
                         "korvan5 --key x:27",
                         "korvan5 --key 1:0,999",
                         "korvan5 --key 0x1:27",
                         "korvan5 --until -1",
                         "korvan5 --until 0x10",
                         "korvan5 --until 1e3",
                         "korvan5 --until inf",
                         "korvan5 --until .",
                         "korvan5 --data missing",
                         "korvan5 --data data --gif missing/run.gif",
                         "korvan5 --data data --png plain",
                         "korvan5 --data data --text plain/inside"};
  for (const char* arguments : cases) {
    const tool_run run = run_tool(arguments);
    EXPECT_EQ(run.status, 2) << arguments;
    EXPECT_TRUE(run.err.starts_with("korvan-record: ")) << arguments << ": " << run.err;
  }
  // Decimal seconds are taken as they are.
  EXPECT_EQ(run_tool("korvan5 --data data --until 0.25 --key .1:27").status, 0);
  // Digits may be missing on one side of the point, as here and in .1 above; the lone point among
  // the refused cases has none on either.
  EXPECT_EQ(run_tool("korvan5 --data data --until 1.").status, 0);
}

// What a new user types: broadcast and fractional rates, keys by name, -h, no output at
// all (a warning, the run made), and the summary of a run that ended with a report.
TEST_F(WholeRun, TheFormsANewUserTypesAreTaken) {
  write_korvan5_data("data");
  // The spaces around each rate make the search match a whole header field: without the last one,
  // F60:1 would also be found in F60:1001.
  const struct {
    const char* fps;
    const char* header_rate;
  } rates[] = {{"29.97", " F30000:1001 "},
               {"30000/1001", " F30000:1001 "},
               {"59.94", " F60000:1001 "},
               {"12.5", " F25:2 "},
               {"60", " F60:1 "}};
  for (const auto& rate : rates) {
    SCOPED_TRACE(rate.fps);
    const tool_run run = run_tool(
        std::string("korvan5 --data data --until 0.2 --y4m a.y4m --size 8x6 --fps ") + rate.fps);
    // Stops here on a failed run, since a.y4m may still be the stream of the rate before.
    ASSERT_EQ(run.status, 0) << run.err;
    // The size must be that of --size: read_y4m steps by 6 + 72 bytes a frame, 48 of luma and two
    // chroma planes of 4 x 3.
    EXPECT_NE(read_y4m("a.y4m", 8, 6).header.find(rate.header_rate), std::string::npos);
    EXPECT_NE(run.err.find(" frames, recorded at "), std::string::npos) << run.err;
  }
  const tool_run named =
      run_tool("korvan5 --data data --until 0.2 --key 0.1:esc --key .1:F1 --gif a.gif");
  EXPECT_EQ(named.status, 0) << named.err;
  const tool_run bad_key = run_tool("korvan5 --data data --key 1:esq --gif a.gif");
  EXPECT_EQ(bad_key.status, 2);
  EXPECT_NE(bad_key.err.find("0,SCAN for an extended key"), std::string::npos) << bad_key.err;
  const tool_run help = run_tool("-h");
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("Usage: korvan-record PROGRAM")) << help.out;
  const tool_run nothing = run_tool("korvan5 --data data --until 0.2");
  EXPECT_EQ(nothing.status, 0);
  EXPECT_NE(nothing.err.find("korvan-record: warning: no output asked for"), std::string::npos)
      << nothing.err;
  fs::create_directory("empty");
  // The folder exists, unlike the missing one refused with 2 above, so the run starts, and the
  // program's own error report still leaves status 0.
  const tool_run reported = run_tool("korvan5 --data empty --gif a.gif");
  EXPECT_EQ(reported.status, 0);
  EXPECT_NE(reported.err.find("the program ended with the error report \"File not found\", "
                              "exit status 0"),
            std::string::npos)
      << reported.err;
  EXPECT_NE(reported.err.find("korvan-record: korvan5: none of its data files"), std::string::npos)
      << reported.err;
}

}  // namespace
