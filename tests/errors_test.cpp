#include "services/errors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
    services::set_redirection(false, true);
  }
  void TearDown() override { services::set_standard_output_sink(nullptr); }
};

int status_of_untrapped(int number) {
  try {
    services::raise_error(static_cast<services::error_number>(number));
  } catch (const services::program_end& end) {
    return end.status;
  }
  return -1;
}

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
  services::start_program({"KORVAN4 ", 0x1F4A, true, 0x0210, 2});
  services::at_statement(0x0300);
  status_of_untrapped(5);
  EXPECT_EQ(output,
            "\r\nIllegal function call in line 2 of module KORVAN4  at address 1F4A:0300\r\n");
  output.clear();
  services::start_program({"KORVAN4 ", 0x1F4A, true, 0x0210, 2});
  services::at_statement(0x0100);
  status_of_untrapped(5);
  EXPECT_EQ(output,
            "\r\nIllegal function call in No line number in module KORVAN4  at address "
            "1F4A:0100\r\n");
}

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

TEST_F(ErrorsTest, EndProgramClosesFilesBeforeItRestoresTheScreen) {
  services::start_program({"TEST    "});
  services::register_termination_hook(termination_hook);
  services::register_close_hook(close_hook);
  services::register_close_hook(close_hook);
  EXPECT_THROW(services::end_program(), services::program_end);
  EXPECT_EQ(calls, (std::vector<std::string>{"close", "restore"}));
}

TEST_F(ErrorsTest, AnErrorWhileEndingIsNotTrapped) {
  services::start_program({"TEST    "});
  services::set_error_trap();
  services::register_close_hook(failing_hook);
  EXPECT_THROW(services::end_program(), services::program_end);
  EXPECT_NE(output.find("Illegal function call"), std::string::npos);
}

}  // namespace
