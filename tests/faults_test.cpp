// Faults around the process: a standard output that is closed, a pipe nobody reads, a
// full device, and a capture that the disk cannot hold. The run still ends as the
// programs define it, and nothing half-written is left behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "display/display.h"
#include "korvan4/korvan4.h"
#include "korvan5/korvan5.h"
#include "machine/clock.h"
#include "platform/presenter.h"
#include "platform/runner.h"
#include "services/data_file.h"
#include "services/errors.h"
#include "tests/child_process.h"
#include "tests/fixtures.h"

namespace fs = std::filesystem;

namespace {

const std::string build_dir = KORVAN_BUILD_DIR;

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// korvan5 in an empty folder: the first picture is missing, so the run ends with the
// error report, which goes to standard output.
TEST(StandardOutputFaults, Korvan5EndsNormallyWhateverStandardOutputIs) {
  if (!child_process::available) GTEST_SKIP() << child_process::why_unavailable;
  fixtures::scratch_folder folder;
  const std::string program = build_dir + "/korvan5";

  const child_process::result to_file =
      child_process::run({program}, folder.path, child_process::output::file);
  ASSERT_TRUE(to_file.exited) << "signal " << to_file.signal;
  EXPECT_EQ(to_file.status, 0);
  EXPECT_TRUE(read_text(folder.path / "stdout.txt")
                  .starts_with("\r\nFile not found in module KORVAN5  at address "));

  for (const child_process::output out :
       {child_process::output::closed, child_process::output::reader_gone,
        child_process::output::full_device}) {
    SCOPED_TRACE(static_cast<int>(out));
    const child_process::result r = child_process::run({program}, folder.path, out);
    EXPECT_TRUE(r.exited) << "ended by signal " << r.signal;
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.error_output, "");
  }
}

// The capture tool under a file-size limit of 32 KB: the GIF and the video stream of a
// whole run outgrow it. The tool says why and leaves no file under the name, nor a
// temporary one beside it.
TEST(CaptureFaults, AFileTooLargeForTheDiskLeavesNoPartialFile) {
  if (!child_process::available) GTEST_SKIP() << child_process::why_unavailable;
  fixtures::scratch_folder folder;
  fs::create_directory("data");
  for (const char* name : {"ovntro1.pic", "ovntro.pic", "descene1.pic", "loading.pic"}) {
    std::vector<std::uint8_t> pixels(64000);
    for (std::size_t k = 0; k < pixels.size(); ++k)
      pixels[k] = static_cast<std::uint8_t>(k * 7 / 5);
    fixtures::write_file(std::string("data/") + name, fixtures::picture_file(pixels));
  }
  fixtures::write_file("data/korvan5.scr", fixtures::numbers_file(std::vector<int>(24, 3)));

  for (const char* output : {"--gif", "--y4m"}) {
    SCOPED_TRACE(output);
    const child_process::result r = child_process::run(
        {build_dir + "/korvan-record", "korvan5", "--data", "data", output, "run.out"}, folder.path,
        child_process::output::file, 32 * 1024);
    ASSERT_TRUE(r.exited) << "ended by signal " << r.signal;
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.error_output.find("korvan-record: cannot write"), std::string::npos)
        << r.error_output;
    EXPECT_NE(r.error_output.find("File too large"), std::string::npos) << r.error_output;
    for (const auto& entry : fs::directory_iterator(folder.path))
      EXPECT_EQ(entry.path().filename().string().find("run.out"), std::string::npos)
          << entry.path();
  }
}

// The viewer ends the program from the presenter's pump at the first refresh at or
// after a chosen time, as the window does for its close button and for Ctrl+C.
struct closing_presenter : platform::presenter {
  machine::dots close_at = 0;
  bool closed = false;
  void present(const display::display_state&, machine::dots) override {}
  void pump() override {
    if (closed || machine::virtual_now() < close_at) return;
    closed = true;
    services::end_program();
  }
};

struct closed_run {
  int status;
  bool closed;
  machine::dots length;
};

closed_run run_closing_at(const platform::program& program, machine::dots close_at) {
  platform::start_machine(program.identity);
  fixtures::captured_output.clear();
  services::set_standard_output_sink(fixtures::capture_output);
  services::set_redirection(false, true);
  closing_presenter viewer;
  viewer.close_at = close_at;
  platform::install_presenter(&viewer);
  int status = -1;
  try {
    status = platform::run_steps(program);
  } catch (...) {
    ADD_FAILURE() << "a run closed at " << close_at << " ended by another exception";
  }
  platform::install_presenter(nullptr);
  return {status, viewer.closed, machine::virtual_now()};
}

// Closed at the first refreshes and then at 40 points across the whole run, so that
// every phase is cut short somewhere: each time the run ends with status 0, the
// start-up screen back, nothing reported and file number 1 free again.
void expect_clean_close_in_every_phase(const platform::program& program,
                                       const std::string& data_file) {
  const closed_run whole = run_closing_at(program, std::numeric_limits<machine::dots>::max());
  ASSERT_EQ(whole.status, 0);
  ASSERT_FALSE(whole.closed);
  std::vector<machine::dots> times;
  for (int k = 0; k < 8; ++k) times.push_back(k * machine::dots_per_refresh);
  for (int k = 1; k < 40; ++k) times.push_back(whole.length * k / 40);
  for (const machine::dots at : times) {
    SCOPED_TRACE("closed at " + std::to_string(machine::to_seconds(at)) + " s");
    const closed_run r = run_closing_at(program, at);
    EXPECT_TRUE(r.closed);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(fixtures::captured_output, "");
    const display::display_state& s = display::view();
    EXPECT_TRUE(s.mode->mode == 0 && s.mode->text_columns == 80);
    EXPECT_NO_THROW({
      services::open_input("i", 1, data_file);
      services::close_file({1});
    });
  }
}

TEST(ViewerCloses, Korvan5EndsCleanlyInEveryPhase) {
  fixtures::scratch_folder folder;
  for (const char* name : {"ovntro1.pic", "ovntro.pic", "descene1.pic", "loading.pic"})
    fixtures::write_file(name, fixtures::full_picture(40));
  fixtures::write_file("korvan5.scr", fixtures::numbers_file(std::vector<int>(36, 7)));
  expect_clean_close_in_every_phase({"korvan5", "korvan5", korvan5::identity(), korvan5::run},
                                    "korvan5.scr");
}

TEST(ViewerCloses, Korvan4EndsCleanlyInEveryPhase) {
  fixtures::scratch_folder folder;
  std::vector<int> map;
  for (int k = 0; k < 255 * 3; ++k) map.push_back(k % 64 * 4);
  fixtures::write_file("ice.map", fixtures::numbers_file(map));
  fixtures::write_file("scape.pic", fixtures::full_picture(60));
  fixtures::write_file("later.pic", fixtures::full_picture(61));
  fixtures::write_file("korvan4.txt", fixtures::numbers_file(std::vector<int>(120, 9)));
  expect_clean_close_in_every_phase({"korvan4", "korvan4", korvan4::identity(), korvan4::run},
                                    "korvan4.txt");
}

}  // namespace
