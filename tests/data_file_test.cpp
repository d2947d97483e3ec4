#include "services/data_file.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "display/display.h"
#include "fixtures.h"
#include "machine/clock.h"
#include "machine/costs.h"
#include "platform/presenter.h"
#include "services/errors.h"
#include "services/extended_real.h"

using namespace std::string_literals;

namespace {

// Each test runs in a fresh temporary directory of its own, as the current directory,
// with the error trap set so that a raised error arrives as trapped_error.
struct DataFileTest : ::testing::Test {
  fixtures::scratch_folder folder;

  void SetUp() override { fixtures::start_services_trapped(); }

  void TearDown() override { services::start_files(); }
};

void write_file(const std::string& name, const std::string& contents) {
  std::ofstream out(name, std::ios::binary);
  out << contents;
}

using fixtures::error_of;

std::string shown(services::single v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", services::as_float(v));
  return text;
}

// Reads a file to its end: "end | " when it is at the end at once, then each value read
// with " end" when at_end_of_file is true after it, and the error that stops the reads.
std::string trace_of(const std::string& contents) {
  write_file("data.txt", contents);
  services::open_input("i", 1, "data.txt");
  std::string trace = services::at_end_of_file(1) == -1 ? "end | " : "";
  for (int i = 0; i < 10; ++i) {
    services::single v = -99;
    const int error = error_of([&] { services::read_number(1, v); });
    if (error != 0) {
      trace += "error " + std::to_string(error);
      break;
    }
    trace += shown(v) + (services::at_end_of_file(1) == -1 ? " end" : "") + ", ";
  }
  services::close_file({1});
  return trace;
}

TEST_F(DataFileTest, FieldsAreCutAtCommaSpaceAndCarriageReturn) {
  struct field_case {
    std::string contents, trace;
  };
  const std::vector<field_case> cases = {
      {"12,34", "12, 34 end, error 62"},
      {"12 34", "12, 34 end, error 62"},
      {"12\r\n34", "12, 34 end, error 62"},
      {"12 , 34", "12, 34 end, error 62"},
      {"12   \r\n34", "12, 34 end, error 62"},
      {"12\r34", "12, 34 end, error 62"},
      {"12\n34\n", "1234 end, error 62"},
      {"12\t34", "1234 end, error 62"},
      {"1\n\r2", "12 end, error 62"},
      {"1\0"
       "2"s,
       "12 end, error 62"},
      {"12,,34", "12, 0, 34 end, error 62"},
      {"1,\t", "1, 0 end, error 62"},  // only spaces are skipped before a field
      {"1,", "1 end, error 62"},
      {"\r\n", "0 end, error 62"},
      {"1\r\n2\r\n3\r\n", "1, 2, 3 end, error 62"},
      {"1\r\n2\r\n3\r\n\r\n", "1, 2, 3, 0 end, error 62"},
      {"1\r\n2\r\n3\r\n ", "1, 2, 3, error 62"},
      {"1\r\n2", "1, 2 end, error 62"},
      {"12\x1a"
       "34,56",
       "12 end, error 62"},
      {"12,\x1a,34", "12 end, error 62"},
      {"\x1a", "end | error 62"},
      {"", "end | error 62"},
      {"   ", "error 62"},
  };
  for (const field_case& c : cases) EXPECT_EQ(trace_of(c.contents), c.trace) << c.contents;
}

TEST_F(DataFileTest, FieldTextIsScannedAsANumber) {
  struct scan_case {
    std::string text;
    float value;
    int error;
  };
  const std::vector<scan_case> cases = {
      {"1.5", 1.5f, 0},
      {"-3", -3, 0},
      {"+7", 7, 0},
      {".5", 0.5f, 0},
      {"5.", 5, 0},
      {"1E3", 1000, 0},
      {"1d2", 100, 0},
      {"2.5e-1", 0.25f, 0},
      {"0.1", 0.1f, 0},
      {"&H1F", 31, 0},
      {"&o17", 15, 0},
      {"&17", 15, 0},
      {"&HFFFF", -1, 0},
      {"&H8000", -32768, 0},
      {"&H1\tF", 1, 0},  // no blanks are skipped after "&"
      {"&", 0, 0},
      {"&H10000", 0, 6},
      {"12abc", 12, 0},
      {"1.2.3", 1.2f, 0},
      {"abc", 0, 0},
      {"-", 0, 0},
      {"\"12\"", 0, 0},
      {"1\t2\n.\t5", 12.5f, 0},
      {"16777217", 16777216, 0},
      {"123456789012345678901234567890", 1.23456789e29f, 0},
      // 10^-9 divides as the nearest working value; reciprocals multiplied end a unit off.
      {"1.04465008865517451E-9", services::extended::bits_as<float>(0x308F935Bu), 0},
      {"0." + std::string(400, '0') + "1", 0, 0},
      {"1" + std::string(400, '0'), 0, 6},
      {"3.4028235e38", FLT_MAX, 0},
      {"1E40", 0, 6},
      {"-1E40", 0, 6},
      {"1E400", 0, 6},
      {"1E-400", 0, 0},
      {"3%", 3, 0},
      {"-32768%", -32768, 0},
      {"3.5%", 0, 13},
      {"1E3%", 0, 13},
      {"40000%", 0, 13},
      {"32768%", 0, 13},
      {"32767%", 32767, 0},
      {"3\t%", 3, 0},  // a mark is checked only directly after the number
      {"3&", 3, 0},
      {"1.5&", 0, 13},
      {"2.5!", 2.5f, 0},
      {"2.5#", 2.5f, 0},
      {"&HFFFF%", -1, 0},
  };
  for (const scan_case& c : cases) {
    write_file("data.txt", c.text);
    services::open_input("I", 1, "data.txt");
    services::single v = -99;
    EXPECT_EQ(error_of([&] { services::read_number(1, v); }), c.error) << c.text;
    EXPECT_EQ(v, c.error != 0 ? -99.0f : c.value) << c.text;  // a failed read stores nothing
    services::close_file({1});
  }
}

TEST_F(DataFileTest, TinyMagnitudesBecomeSubnormalSingles) {
  write_file("data.txt", "1e-40,1e-50");
  services::open_input("i", 1, "data.txt");
  services::single v = 0;
  services::read_number(1, v);
  EXPECT_EQ(std::fpclassify(services::as_float(v)), FP_SUBNORMAL);
  EXPECT_NEAR(services::as_float(v), 1e-40, 1e-44);
  services::read_number(1, v);
  EXPECT_EQ(v, 0.0f);
}

TEST_F(DataFileTest, OpeningReportsWhatWentWrong) {
  write_file("data.txt", "5");
  std::filesystem::create_directory("folder");
  struct open_case {
    std::string mode, name;
    int number, error;
  };
  const std::vector<open_case> cases = {
      {"i", "missing.txt", 1, 53},
      {"i", "nowhere/data.txt", 1, 76},
      {"i", "data.txt/inside", 1, 76},
      {"i", "folder", 1, 75},
      {"i", "", 1, 52},
      {"i", "da\0ta.txt"s, 1, 64},
      {"i", std::string(5000, 'a'), 1, 64},
      {"i", std::string(300, 'a'), 1, 64},
      {"i", std::string(300, 'a') + "/data.txt", 1, 64},
      {"i", "nowhere/" + std::string(255, 'a'), 1, 76},
      {"", "data.txt", 1, 54},
      {"x", "data.txt", 1, 54},
      {"o", "data.txt", 1, 54},  // output files are not part of this system
      {"x", "", 1, 54},          // the mode is checked first
      {"i", "data.txt", 0, 52},
      {"i", "data.txt", 256, 52},
  };
  for (const open_case& c : cases) {
    EXPECT_EQ(error_of([&] { services::open_input(c.mode, c.number, c.name); }), c.error)
        << c.mode << " " << c.name.substr(0, 40);
    // A failed open leaves the number free.
    EXPECT_EQ(error_of([&] { services::at_end_of_file(1); }), 52) << c.name.substr(0, 40);
  }
  services::open_input("I", 1, "data.txt");
  services::single v = 0;
  services::read_number(1, v);
  EXPECT_EQ(v, 5);
}

TEST_F(DataFileTest, OpenFileNumberIsRefusedAndKeepsItsFile) {
  write_file("first.txt", "1,2");
  write_file("second.txt", "9");
  services::open_input("i", 1, "first.txt");
  services::single v = 0;
  services::read_number(1, v);
  EXPECT_EQ(error_of([] { services::open_input("i", 1, "second.txt"); }), 55);
  services::read_number(1, v);
  EXPECT_EQ(v, 2);
  // Another number opens alongside.
  services::open_input("i", 255, "second.txt");
  services::read_number(255, v);
  EXPECT_EQ(v, 9);
  services::close_file({});
  EXPECT_EQ(error_of([] { services::at_end_of_file(255); }), 52);
}

TEST_F(DataFileTest, UnopenedNumbersAreRefusedByReadsAndIgnoredByClose) {
  services::single v = 3;
  for (int number : {0, 1, 7, 256}) {
    EXPECT_EQ(error_of([&] { services::read_number(number, v); }), 52);
    EXPECT_EQ(error_of([&] { services::at_end_of_file(number); }), 52);
  }
  EXPECT_EQ(v, 3);
  EXPECT_EQ(error_of([] { services::close_file({1, 0, 300}); }), 0);
  EXPECT_EQ(error_of([] { services::close_file({}); }), 0);
}

// Root reads every file, so as root the open is tried by a child that has become the
// unprivileged user "nobody" (65534); the child's exit status is the error raised.
TEST_F(DataFileTest, FileWithoutReadPermissionIsAnAccessError) {
#ifdef __EMSCRIPTEN__
  GTEST_SKIP() << "needs another process to drop privileges; the web build cannot start one";
#endif
  write_file("locked.txt", "1");
  ASSERT_EQ(chmod("locked.txt", 0), 0);
  ASSERT_EQ(chmod(".", 0755), 0);
  const pid_t child = fork();
  if (child == 0) {
    constexpr uid_t nobody = 65534;
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setresgid(nobody, nobody, nobody) != 0 ||
                           setresuid(nobody, nobody, nobody) != 0))
      _exit(200);
    _exit(error_of([] { services::open_input("i", 1, "locked.txt"); }));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_NE(WEXITSTATUS(status), 200) << "the child could not become unprivileged";
  EXPECT_EQ(WEXITSTATUS(status), 75);
}

TEST_F(DataFileTest, ReopeningAfterCloseStartsAtTheBeginning) {
  write_file("data.txt", "4,5");
  services::single v = 0;
  for (int round = 0; round < 3; ++round) {
    services::open_input("i", 1, "data.txt");
    services::read_number(1, v);
    EXPECT_EQ(v, 4);
    services::close_file({1});
  }
}

TEST_F(DataFileTest, PlatformFileIsReadOncePer512Bytes) {
  std::string contents;
  for (int i = 0; i < 2000; ++i) contents += "1234,";
  ASSERT_EQ(contents.size(), 10000u);
  write_file("data.txt", contents);
  services::open_input("i", 1, "data.txt");
  const std::uint64_t before = services::platform_reads();
  services::single v = 0;
  int fields = 0;
  while (services::at_end_of_file(1) == 0) {
    services::read_number(1, v);
    ASSERT_EQ(v, 1234);
    ++fields;
  }
  EXPECT_EQ(fields, 2000);
  // 20 reads that give bytes (the last one 272), then one that finds the end.
  EXPECT_EQ(services::platform_reads() - before, 20u + 1u);
  EXPECT_EQ(error_of([&] { services::read_number(1, v); }), 62);
  EXPECT_EQ(services::platform_reads() - before, 21u);
}

TEST_F(DataFileTest, EveryOperationChargesItsWorkAlsoWhenItFails) {
  using namespace machine::cost;
  write_file("data.txt", "12,34");
  write_file("empty.txt", "");
  auto cost_of = [](auto f) {
    const machine::dots before = machine::virtual_now();
    error_of(f);
    return machine::virtual_now() - before;
  };
  services::single v = 0;
  EXPECT_EQ(cost_of([] { services::open_input("i", 1, "data.txt"); }), service_call);
  EXPECT_EQ(cost_of([&] { services::read_number(1, v); }),
            service_call + buffer_refill + 3 * file_byte + field_scan);
  EXPECT_EQ(cost_of([] { services::at_end_of_file(1); }), service_call + file_byte);
  EXPECT_EQ(cost_of([] { services::close_file({1}); }), service_call);
  services::open_input("i", 2, "empty.txt");
  EXPECT_EQ(cost_of([&] { services::read_number(2, v); }), service_call + buffer_refill);
  EXPECT_EQ(cost_of([] { services::open_input("i", 3, "missing.txt"); }), service_call);
}

// The clock's time at each refresh a read reaches.
std::vector<machine::dots> refresh_moments;
void note_refresh(machine::dots) { refresh_moments.push_back(machine::virtual_now()); }

// A field read from the buffer reaches the refresh at the byte whose charge reaches it,
// as a field read from the file does: a refresh at the end of each of the read's charges
// and a dot to either side, for a field of 6 bytes after a first one that filled the buffer, and
// for the same field first in the file.
TEST_F(DataFileTest, AFieldReachesTheRefreshAtTheByteWhoseChargeReachesIt) {
  using namespace machine::cost;
  for (const bool from_buffer : {true, false}) {
    // The call, then a refill when the field is first, then a byte at a time ('2' to the
    // comma), then the scan: the refresh comes with the first charge that reaches it.
    std::vector<machine::dots> charges = {service_call};
    if (!from_buffer) charges.push_back(buffer_refill);
    for (int bytes = 0; bytes < 6; ++bytes) charges.push_back(file_byte);
    charges.push_back(field_scan);
    // The refresh at each charge's end, a dot before it and a dot after it.
    std::vector<machine::dots> gaps = {1};
    machine::dots total = 0;
    for (const machine::dots c : charges) {
      total += c;
      for (const machine::dots g : {total - 1, total, total + 1}) gaps.push_back(g);
    }
    gaps.pop_back();  // beyond the read
    for (const machine::dots gap : gaps) {
      write_file("data.txt", from_buffer ? "1,23456,7" : "23456,7");
      services::open_input("i", 1, "data.txt");
      services::single v = 0;
      if (from_buffer) services::read_number(1, v);
      // gap dots before the next refresh.
      machine::advance(machine::next_refresh() - machine::virtual_now() - gap);
      const machine::dots start = machine::virtual_now();
      refresh_moments.clear();
      machine::set_refresh_hook(note_refresh);
      services::read_number(1, v);
      machine::set_refresh_hook(nullptr);
      EXPECT_EQ(v, 23456);
      // The call's charge is settled with the first byte's.
      machine::dots expected = start, charged = 0;
      for (std::size_t i = 0; i < charges.size(); ++i) {
        charged += charges[i];
        if (i > 0 && charged >= gap) {
          expected += charged;
          break;
        }
      }
      ASSERT_EQ(refresh_moments.size(), 1u) << gap;
      EXPECT_EQ(refresh_moments[0], expected) << "gap " << gap << (from_buffer ? " buffered" : "");
      services::close_file({1});
    }
  }
}

TEST_F(DataFileTest, EndOfProgramClosesEveryFile) {
  write_file("data.txt", "1");
  services::open_input("i", 1, "data.txt");
  services::open_input("i", 2, "data.txt");
  try {
    services::end_program();
  } catch (const services::program_end&) {
  }
  services::program_identity identity;
  identity.module_name = "TEST    ";
  services::start_program(identity);
  services::set_error_trap();
  EXPECT_EQ(error_of([] { services::at_end_of_file(1); }), 52);
  EXPECT_EQ(error_of([] { services::at_end_of_file(2); }), 52);
}

long peak_memory_kilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// A field of 200 MB without a separator (48 MB in the slower sanitizer build), streamed
// through a pipe, reads as one number without holding the field.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t endless_field_bytes = 48u << 20;
#else
constexpr std::size_t endless_field_bytes = 200u << 20;
#endif

TEST_F(DataFileTest, EndlessFieldReadsInConstantMemory) {
#ifdef __EMSCRIPTEN__
  GTEST_SKIP() << "needs a second thread to write the pipe; the web build has no threads";
#endif
  constexpr std::size_t field_bytes = endless_field_bytes;
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  std::thread writer([write_end = ends[1]] {
    std::string chunk(1 << 16, '2');
    auto put = [write_end](const std::string& text) {
      for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = write(write_end, text.data() + done, text.size() - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
      }
    };
    put("1.");
    for (std::size_t sent = 0; sent < field_bytes; sent += chunk.size()) put(chunk);
    put(",7");
    close(write_end);
  });
  const long before = peak_memory_kilobytes();
  services::open_input("i", 1, "/dev/fd/" + std::to_string(ends[0]));
  services::single v = 0;
  services::read_number(1, v);
  EXPECT_EQ(v, 1.22222222f);
  services::read_number(1, v);
  EXPECT_EQ(v, 7);
  EXPECT_EQ(services::at_end_of_file(1), -1);
  services::close_file({1});
  writer.join();
  close(ends[0]);
  EXPECT_LT(peak_memory_kilobytes() - before, 16 * 1024);
}

// A viewer that ends the program from its pump once Ctrl+C has reached the process as
// SIGINT, as the window does.
volatile std::sig_atomic_t interrupted = 0;
struct interruptible_viewer : platform::presenter {
  void present(const display::display_state&, machine::dots) override {}
  void pump() override {
    if (interrupted) services::end_program();
  }
};

// A field that never ends (a device of zeros) and a pipe whose writer stays silent: the
// read goes on for ever, yet SIGINT ends the program within a second.
TEST_F(DataFileTest, TheViewerEndsTheProgramWhileAReadNeverEnds) {
#ifdef __EMSCRIPTEN__
  GTEST_SKIP() << "needs a second thread to interrupt the read; the web build has no threads";
#endif
  std::filesystem::create_symlink("/dev/zero", "zeros.txt");
  ASSERT_EQ(mkfifo("silent.txt", 0600), 0);
  // Held open by the test, which writes nothing: the read waits for data, not its end.
  const int silent_writer = open("silent.txt", O_RDWR | O_NONBLOCK);
  ASSERT_GE(silent_writer, 0);
  struct sigaction on_interrupt {
  }, previous{};
  on_interrupt.sa_handler = [](int) { interrupted = 1; };
  sigaction(SIGINT, &on_interrupt, &previous);
  interruptible_viewer viewer;
  platform::install_presenter(&viewer);

  for (const char* name : {"zeros.txt", "silent.txt"}) {
    SCOPED_TRACE(name);
    interrupted = 0;
    services::open_input("i", 1, name);
    std::atomic<bool> ended = false;
    std::chrono::steady_clock::time_point sent_at;
    std::thread interrupter([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      sent_at = std::chrono::steady_clock::now();
      kill(getpid(), SIGINT);
      // A read that holds the quit would hold this test for ever.
      for (int k = 0; k < 300 && !ended; ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (!ended) {
        std::fprintf(stderr, "%s: SIGINT did not end the read within 3 s\n", name);
        std::_Exit(1);
      }
    });
    int status = -1;
    services::single v = 0;
    try {
      services::read_number(1, v);
    } catch (const services::program_end& end) {
      status = end.status;
    }
    const auto ended_at = std::chrono::steady_clock::now();
    ended = true;
    interrupter.join();
    EXPECT_EQ(status, 0);
    EXPECT_LT(ended_at - sent_at, std::chrono::seconds(1));
    services::start_program({"TEST    "});
    services::set_error_trap();
  }
  platform::install_presenter(nullptr);
  sigaction(SIGINT, &previous, nullptr);
  close(silent_writer);
}

}  // namespace
