// Data files and pictures that anyone may have replaced: whatever a file holds or is, a
// read ends with a number or a numbered error, and a whole run ends the way the program
// defines it (korvan5 with its error report, korvan4 at its credits).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "display/display.h"
#include "display/picture.h"
#include "fixtures.h"
#include "korvan4/korvan4.h"
#include "korvan5/korvan5.h"
#include "services/data_file.h"
#include "services/errors.h"
#include "tests/fixtures.h"

using namespace std::string_literals;

namespace {

using fixtures::write_file;

struct HostileFilesTest : ::testing::Test {
  fixtures::scratch_folder folder;

  void SetUp() override {
    fixtures::start(korvan5::identity());
    services::set_error_trap();
  }
  void TearDown() override { services::start_files(); }
};

using fixtures::error_of;

// A file of one byte repeated: how many fields it gives, their values all 0, and the
// end. Each field is read by at most one platform read per 512 bytes.
TEST_F(HostileFilesTest, FilesOfOneRepeatedByte) {
  constexpr std::size_t size = 300'000;
  struct repeated_case {
    char byte;
    std::size_t fields;
  };
  const std::vector<repeated_case> cases = {
      {'\x1a', 0},   // the end-of-data mark ends the data before any field
      {'\r', size},  // every carriage return ends one empty field
      {'\n', 1},     // line feeds neither end a field nor count in it
      {'\0', 1},     // byte 0 is skipped inside the one field
      {' ', 0},      // spaces before a field: the data ends first
      {',', size},   // every comma ends one empty field
  };
  for (const repeated_case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.byte));
    write_file("data.txt", std::string(size, c.byte));
    services::open_input("i", 1, "data.txt");
    const std::uint64_t reads_before = services::platform_reads();
    std::size_t fields = 0;
    bool only_zeros = true;
    int error = 0;
    while (error == 0 && fields <= size) {
      services::single v = -99;
      error = error_of([&] { services::read_number(1, v); });
      if (error == 0) ++fields, only_zeros = only_zeros && v == 0;
    }
    EXPECT_EQ(error, 62);
    EXPECT_EQ(fields, c.fields);
    EXPECT_TRUE(only_zeros);
    EXPECT_EQ(services::at_end_of_file(1), -1);
    EXPECT_LE(services::platform_reads() - reads_before, size / 512 + 2);
    services::close_file({1});
  }
}

TEST_F(HostileFilesTest, NumbersFarOutOfRange) {
  struct scan_case {
    std::string text;
    float value;
    int error;
  };
  const std::vector<scan_case> cases = {
      {std::string(5000, '0') + "1", 1, 0},  // leading zeros are not significant
      {std::string(5000, '9'), 0, 6},
      {"1." + std::string(5000, '9'), 2, 0},
      {"-" + std::string(3000, '7') + "E-2990", -7.7777778e9f, 0},
      {"0." + std::string(5000, '0') + "1", 0, 0},
      {"1E" + std::string(40, '9'), 0, 6},  // an exponent beyond every integer type
      {"-1D" + std::string(40, '9'), 0, 6},
      {"1E-" + std::string(40, '9'), 0, 0},
      {"0E" + std::string(40, '9'), 0, 0},  // zero stays zero at any scale
      {"&H" + std::string(40, 'F'), 0, 6},
      {"&H" + std::string(38, '0') + "1F", 31, 0},
      {"&H1" + std::string(8, '0'), 0, 6},  // 2 to the 32: no wrap to 0
      {"&H1" + std::string(39, '0'), 0, 6},
      {"&O" + std::string(40, '7'), 0, 6},
      {"&" + std::string(40, '1'), 0, 6},
  };
  for (const scan_case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 12) + "... (" + std::to_string(c.text.size()) + ")");
    write_file("data.txt", c.text);
    services::open_input("i", 1, "data.txt");
    services::single v = -99;
    EXPECT_EQ(error_of([&] { services::read_number(1, v); }), c.error);
    EXPECT_EQ(v, c.error != 0 ? -99.0f : c.value);
    services::close_file({1});
  }
}

// Names that are not files to read. /proc/self/mem opens but refuses a read at its
// start, which gives a file that cannot be read even to root.
TEST_F(HostileFilesTest, NamesThatAreNotReadableFiles) {
  std::filesystem::create_symlink("nowhere.txt", "dangling");
  std::filesystem::create_symlink("loop", "loop");
  std::filesystem::create_symlink("/proc/self/mem", "unreadable");
  struct name_case {
    std::string name;
    int open_error;     // of open_input and of load_picture
    int read_error;     // of the first read, when the open succeeded
    int picture_error;  // 0: any numbered error
  };
  const std::vector<name_case> cases = {
      {"dangling", 53, 0, 53},
      {"loop", 53, 0, 53},
      {"unreadable", 0, 75, 0},
  };
  display::set_screen_mode(13);
  for (const name_case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(error_of([&] { services::open_input("i", 1, c.name); }), c.open_error);
    if (c.open_error == 0) {
      services::single v = -99;
      EXPECT_EQ(error_of([&] { services::read_number(1, v); }), c.read_error);
      EXPECT_EQ(v, -99.0f);
    }
    services::close_file({1});
    const std::uint64_t changes = display::view().visible_changes;
    const int picture_error = error_of([&] { display::load_picture(c.name); });
    if (c.picture_error != 0)
      EXPECT_EQ(picture_error, c.picture_error);
    else
      EXPECT_NE(picture_error, 0);
    EXPECT_EQ(display::view().visible_changes, changes);
    // Neither left its file open: number 1 opens again.
    write_file("good.txt", "1");
    services::open_input("i", 1, "good.txt");
    services::close_file({1});
  }
}

// A named pipe that nobody writes to, put where a data file or a picture belongs: the
// open must not wait for a writer that never comes; the data simply ends. Run in a
// child process with an alarm, so that a hang fails the test instead of stopping it.
TEST_F(HostileFilesTest, NamedPipeWithoutWriterEndsTheData) {
  ASSERT_EQ(mkfifo("pipe", 0600), 0);
  const pid_t child = fork();
  if (child == 0) {
    alarm(10);
    int outcome = 0;
    try {
      services::open_input("i", 1, "pipe");
      if (services::at_end_of_file(1) != -1) outcome |= 1;
      services::single v = 0;
      if (error_of([&] { services::read_number(1, v); }) != 62) outcome |= 2;
      services::close_file({1});
      display::set_screen_mode(13);
      if (error_of([] { display::load_picture("pipe"); }) != 54) outcome |= 4;
    } catch (...) {
      outcome |= 8;
    }
    _exit(outcome);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Scroller files of both programs, each hostile in its own way, and what the report of
// korvan5 says about it ("" for a normal end).
struct scroller_case {
  const char* what;
  std::string contents;        // a file of this content, or:
  const char* link = nullptr;  // a symbolic link to this
  bool folder = false;
  std::string korvan5_message;
};

std::vector<scroller_case> hostile_scrollers() {
  return {
      {"end mark only", std::string(1000, '\x1a'), nullptr, false, ""},
      {"carriage returns only", std::string(1200, '\r'), nullptr, false, ""},
      {"line feeds only", std::string(1000, '\n'), nullptr, false, "Input past end of file"},
      {"zero bytes only", std::string(1000, '\0'), nullptr, false, "Input past end of file"},
      {"overflow", "1,2,3,1E40,5,6,7,8,9,10,11,12\r\n", nullptr, false, "Overflow"},
      {"long hex", "&H" + std::string(40, '1') + "\r\n", nullptr, false, "Overflow"},
      {"huge exponent", "1E" + std::string(40, '9'), nullptr, false, "Overflow"},
      {"type mark", "3.5%\r\n", nullptr, false, "Type mismatch"},
      {"thousands of digits", std::string(3000, '1'), nullptr, false, "Overflow"},
      {"dangling link", "", "nowhere.scr", false, "File not found"},
      {"unreadable", "", "/proc/self/mem", false, "Path/File access error"},
      {"folder", "", nullptr, true, "Path/File access error"},
  };
}

void place(const std::string& name, const scroller_case& c) {
  std::filesystem::remove_all(name);
  if (c.link)
    std::filesystem::create_symlink(c.link, name);
  else if (c.folder)
    std::filesystem::create_directory(name);
  else
    write_file(name, c.contents);
}

TEST_F(HostileFilesTest, Korvan5EndsWithTheReportOnAHostileScrollerFile) {
  for (const char* name : {"ovntro1.pic", "ovntro.pic", "descene1.pic", "loading.pic"})
    write_file(name, fixtures::full_picture(9));
  for (const scroller_case& c : hostile_scrollers()) {
    SCOPED_TRACE(c.what);
    place("korvan5.scr", c);
    EXPECT_EQ(fixtures::run(korvan5::identity(), korvan5::run), 0);
    if (c.korvan5_message.empty()) {
      EXPECT_EQ(fixtures::captured_output, "");
    } else {
      EXPECT_TRUE(fixtures::captured_output.starts_with("\r\n" + c.korvan5_message +
                                                        " in module KORVAN5  at address "))
          << fixtures::captured_output;
    }
    EXPECT_EQ(display::view().mode->text_columns, 80);  // the start-up screen is back
  }
}

TEST_F(HostileFilesTest, Korvan5ReportsAPictureShorterThanItsHeader) {
  for (const char* name : {"ovntro1.pic", "ovntro.pic", "descene1.pic", "loading.pic"})
    write_file(name, fixtures::full_picture(9));
  write_file("ovntro.pic", fixtures::full_picture(9).substr(0, 7 + 1000));
  write_file("korvan5.scr", "");
  EXPECT_EQ(fixtures::run(korvan5::identity(), korvan5::run), 0);
  EXPECT_TRUE(fixtures::captured_output.starts_with("\r\nBad file mode in module KORVAN5 "))
      << fixtures::captured_output;
}

std::string good_map() {
  std::string text;
  for (int k = 0; k < 255; ++k) text += "1,2,3\r\n";
  return text;
}

void expect_credits() {
  EXPECT_EQ(fixtures::captured_output, "");
  EXPECT_EQ(display::view().mode->text_columns, 80);
  EXPECT_TRUE(fixtures::text_row(1).starts_with("Complete demo and artwork created by: Orvath"))
      << fixtures::text_row(1);
}

TEST_F(HostileFilesTest, Korvan4ReachesItsCreditsOnAHostileScrollerFile) {
  write_file("ice.map", good_map());
  write_file("scape.pic", fixtures::full_picture(9));
  write_file("later.pic", fixtures::full_picture(10));
  for (const scroller_case& c : hostile_scrollers()) {
    SCOPED_TRACE(c.what);
    place("korvan4.txt", c);
    EXPECT_EQ(fixtures::run(korvan4::identity(), korvan4::run), 0);
    expect_credits();
  }
}

// The map and the pictures of korvan4 hostile too: a folder, a short picture, a map
// cut short, an unreadable map; the credits come all the same.
TEST_F(HostileFilesTest, Korvan4ReachesItsCreditsOnHostileMapsAndPictures) {
  struct files_case {
    const char* what;
    void (*prepare)();
  };
  const std::vector<files_case> cases = {
      {"short pictures",
       [] {
         write_file("scape.pic", fixtures::full_picture(9).substr(0, 500));
         write_file("later.pic", fixtures::full_picture(9).substr(0, 3));
       }},
      {"pictures are folders",
       [] {
         for (const char* name : {"scape.pic", "later.pic"}) {
           std::filesystem::remove(name);
           std::filesystem::create_directory(name);
         }
       }},
      {"map cut short", [] { write_file("ice.map", "1,2,3\r\n4,5"); }},
      {"map unreadable",
       [] {
         std::filesystem::remove("ice.map");
         std::filesystem::create_symlink("/proc/self/mem", "ice.map");
       }},
      {"map of carriage returns", [] { write_file("ice.map", std::string(765, '\r')); }},
  };
  for (const files_case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* name : {"ice.map", "scape.pic", "later.pic"})
      std::filesystem::remove_all(name);
    write_file("ice.map", good_map());
    write_file("scape.pic", fixtures::full_picture(9));
    write_file("later.pic", fixtures::full_picture(10));
    write_file("korvan4.txt", fixtures::numbers_file(std::vector<int>(120, 5)));
    c.prepare();
    EXPECT_EQ(fixtures::run(korvan4::identity(), korvan4::run), 0);
    expect_credits();
  }
}

}  // namespace
