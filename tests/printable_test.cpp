// Names from outside printed in messages: control bytes become escapes, everything else
// stays as it is; korvan-record's and the programs' messages carry no control byte of a
// name given to them.
#include "platform/printable.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "tests/fixtures.h"

namespace {

TEST(Printable, ControlBytesBecomeEscapes) {
  struct printable_case {
    std::string text, shown;
  };
  // The block character passes although its last byte, 0x88, lies in the same range as the escaped
  // 0x9B, so whole characters decide, not single bytes. A backslash is doubled to keep it distinct
  // from an escape. The NUL case needs its length, 8, and the split literal stops 31 from joining
  // the hex escape.
  const printable_case cases[] = {
      {"/home/me/run.gif", "/home/me/run.gif"},
      {"caf\xc3\xa9 \xe2\x96\x88", "caf\xc3\xa9 \xe2\x96\x88"},  // UTF-8 stays
      {"/x\x1b]0;PWNED\a\nforged line", "/x\\e]0;PWNED\\x07\\nforged line"},
      {"a\tb\rc\x7f", "a\\tb\\x0Dc\\x7F"},
      {std::string("nul\0byte", 8), "nul\\x00byte"},
      {"C1 \xc2\x9b"
       "31m",
       "C1 \\xC2\\x9B31m"},  // CSI as a UTF-8 character
      {"back\\slash", "back\\\\slash"},
  };
  for (const printable_case& c : cases) EXPECT_EQ(platform::printable(c.text), c.shown) << c.shown;
}

// Newlines are let through because messages end their own lines with them. The cast matters where
// char is signed: a UTF-8 byte such as 0xC3 would be negative and count as below 0x20.
bool has_control_byte(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte < 0x20 && byte != '\n') || byte == 0x7F) return true;
  }
  return false;
}

TEST(Printable, MessagesCarryNoControlByteOfAName) {
  fixtures::scratch_folder folder;
  const std::string tool = std::string(KORVAN_BUILD_DIR) + "/korvan-record";
  const std::string korvan4 = std::string(KORVAN_BUILD_DIR) + "/korvan4";
  // Bash's $'...' quoting turns these escapes into real ESC, BEL and newline bytes. That is why
  // the commands run under bash -c rather than directly in the shell of std::system.
  const std::string hostile = "$'/x\\e]0;PWNED\\a\\nforged line'";
  const std::string commands[] = {
      tool + " korvan4 --data " + hostile + " --gif a.gif",
      tool + " korvan4 --gif " + hostile + "/a.gif",
      tool + " " + hostile,
      tool + " korvan4 --until " + hostile,
      tool + " korvan4 " + hostile,
      "KORVAN_PRESENTER=" + hostile + " " + korvan4,
      "KORVAN_TERMINAL_GRAPHICS=" + hostile + " " + korvan4,
      "KORVAN_TERMINAL_SHAPES=" + hostile + " " + korvan4,
  };
  for (const std::string& command : commands) {
    const std::string full =
        "cd '" + folder.path.string() + "' && " + command + " </dev/null >/dev/null 2>err.txt";
    const int raw = std::system(("bash -c \"" + full + "\"").c_str());
    ASSERT_TRUE(WIFEXITED(raw)) << command;
    EXPECT_EQ(WEXITSTATUS(raw), 2) << command;
    const std::string errors = fixtures::read_file(folder.path / "err.txt");
    EXPECT_FALSE(has_control_byte(errors)) << command << ": " << errors;
    // Catches a newline from the name, which has_control_byte allows. The next check requires the
    // escaped name to appear, so an empty message cannot pass.
    EXPECT_EQ(errors.find("\nforged line"), std::string::npos) << command << ": " << errors;
    EXPECT_NE(errors.find("\\e]0;PWNED"), std::string::npos) << command << ": " << errors;
  }
}

}  // namespace
