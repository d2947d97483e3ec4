/*
 * Checks how a numbered error is reported or trapped and what happens when a program ends. Without
 * a trap, raise_error prints a report and leaves by throwing program_end; with one it throws
 * trapped_error instead. The report is built from what start_program and at_statement set
 * beforehand, so both come before the raise. Text and hook calls are gathered in two globals,
 * which the fixture empties before each test.
 */
#include "services/errors.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fixtures.h"
#include "platform/runner.h"

namespace {

std::string output;
std::vector<std::string> calls;

void collect(std::string_view text) { output += text; }

struct ErrorsTest : ::testing::Test {
  void SetUp() override {
    platform::start_machine({"TEST    "});
    output.clear();
    calls.clear();
    services::set_standard_output_sink(collect);
    // Output counts as redirected, so by default the report goes to the collector without being
    // drawn on the screen.
    services::set_redirection(false, true);
  }
  // Detaches the collector, so that later tests do not keep writing into this file's string.
  void TearDown() override { services::set_standard_output_sink(nullptr); }
};

// Gives the exit status, or -1 if raise_error simply returns. A trapped_error is not caught here
// and would fail the calling test.
int status_of_untrapped(int number) {
  try {
    services::raise_error(static_cast<services::error_number>(number));
  } catch (const services::program_end& end) {
    return end.status;
  }
  return -1;
}

// The module name is a field of eight characters, so its trailing blank and the separating one
// make two spaces. Segment and offset are printed as four upper-case hex digits.
TEST_F(ErrorsTest, UntrappedReportIsPrintedByteForByteAndEndsWithStatusZero) {
  services::start_program({"KORVAN5 ", 0x1F4A});
  services::at_statement(0x00E8);
  EXPECT_EQ(status_of_untrapped(53), 0);
  EXPECT_EQ(output, "\r\nFile not found in module KORVAN5  at address 1F4A:00E8\r\n");
}

TEST_F(ErrorsTest, NumberWithoutMessageIsUnprintable) {
  services::start_program({"KORVAN5 ", 0x1F4A});
  services::at_statement(0x0abc);
  EXPECT_EQ(status_of_untrapped(1), 0);
  EXPECT_EQ(output, "\r\nUnprintable error in module KORVAN5  at address 1F4A:0ABC\r\n");
}

TEST_F(ErrorsTest, LineLabelNamesTheLineAtOrBeforeTheLocation) {
  const struct {
    std::uint16_t location;
    const char* line;
  } cases[] = {
      {0x0300, "line 2 of "},          // after the label
      {0x0210, "line 2 of "},          // exactly at it
      {0x020F, "No line number in "},  // just before it
      {0x0100, "No line number in "},
  };
  for (const auto& c : cases) {
    output.clear();
    services::start_program({"KORVAN4 ", 0x1F4A, true, 0x0210, 2});
    services::at_statement(c.location);
    status_of_untrapped(5);
    char address[5];
    std::snprintf(address, sizeof address, "%04X", c.location);
    EXPECT_EQ(output, std::string("\r\nIllegal function call in ") + c.line +
                          "module KORVAN4  at address 1F4A:" + address + "\r\n");
  }
}

// The report is drawn if output is not redirected or if the screen is watched; redirecting the
// input makes no difference.
TEST_F(ErrorsTest, TheReportIsDrawnOnTheScreenOnlyWhereSomeoneSeesIt) {
  const struct {
    bool input_redirected, output_redirected, watched, drawn;
  } cases[] = {
      {true, false, false, true},   // standard output is the screen
      {false, true, false, false},  // redirected, and nobody watches the screen
      {false, true, true, true},    // redirected, but a window shows the run
  };
  for (const auto& c : cases) {
    // A new start gives each case a blank row 2; otherwise the text drawn by the first case could
    // pass for that of the second.
    platform::start_machine({"KORVAN5 ", 0x1F4A});
    services::set_standard_output_sink(collect);
    services::set_redirection(c.input_redirected, c.output_redirected);
    services::set_screen_watched(c.watched);
    output.clear();
    services::at_statement(0x00E8);
    EXPECT_EQ(status_of_untrapped(53), 0);
    // Text to standard output in every case.
    EXPECT_EQ(output, "\r\nFile not found in module KORVAN5  at address 1F4A:00E8\r\n");
    // The screen of the start-up stays, so what was drawn on it is still there.
    EXPECT_EQ(fixtures::text_row(2).substr(0, 14),
              c.drawn ? "File not found" : std::string(14, ' '))
        << c.output_redirected << c.watched;
  }
}

// Two errors are raised after setting the trap once, so the second shows that catching one does
// not clear it.
TEST_F(ErrorsTest, TrapTakesNumberedErrorsAndStaysSet) {
  services::start_program({"KORVAN4 "});
  services::set_error_trap();
  for (int number : {53, 62}) {
    try {
      services::raise_error(static_cast<services::error_number>(number));
      FAIL();
    } catch (const services::trapped_error& e) {
      EXPECT_EQ(e.number, number);
    }
  }
  EXPECT_TRUE(services::error_trap_set());
  EXPECT_EQ(output, "");
}

void close_hook() { calls.push_back("close"); }
void termination_hook() { calls.push_back("restore"); }
void failing_hook() {
  calls.push_back("fail");
  services::raise_error(services::error_number::illegal_function_call);
}

// The termination hook is registered first, so the expected order cannot come from the order of
// registration. The close hook is registered twice but runs once.
TEST_F(ErrorsTest, EndProgramClosesFilesBeforeItRestoresTheScreen) {
  services::start_program({"TEST    "});
  services::register_termination_hook(termination_hook);
  services::register_close_hook(close_hook);
  services::register_close_hook(close_hook);
  EXPECT_THROW(services::end_program(), services::program_end);
  EXPECT_EQ(calls, (std::vector<std::string>{"close", "restore"}));
}

// Although a trap is set, the error raised by the close hook must be printed and end the program;
// a trapped_error escaping from end_program would fail the check.
TEST_F(ErrorsTest, AnErrorWhileEndingIsNotTrapped) {
  services::start_program({"TEST    "});
  services::set_error_trap();
  services::register_close_hook(failing_hook);
  EXPECT_THROW(services::end_program(), services::program_end);
  EXPECT_NE(output.find("Illegal function call"), std::string::npos);
}

}  // namespace
