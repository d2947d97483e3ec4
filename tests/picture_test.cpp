/*
 * Writes picture files to disk, loads them and compares the 64 KB mode 13 window byte by byte. The
 * fixture fills the window with one marker value before each test, so a stray write shows up as
 * well as a wrong one. A test builds its file with write_picture, mostly from pattern data, runs
 * display::load_picture, through error_of where the error number matters, and hands the expected
 * bytes to expect_window. Some tests also compare counters read before and after the load: visible
 * changes, platform reads and virtual time.
 */
#include "display/picture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "display/display.h"
#include "fixtures.h"
#include "machine/clock.h"
#include "machine/costs.h"
#include "services/data_file.h"
#include "services/errors.h"

namespace {

constexpr std::uint8_t untouched = 0xEE;

struct PictureTest : ::testing::Test {
  fixtures::scratch_folder folder;

  // The descriptors are counted last, so whatever the services opened at their start belongs to
  // the baseline that TearDown compares with.
  void SetUp() override {
    fixtures::start_services_trapped();
    display::set_screen_mode(13);
    display::state().mode13_window.fill(untouched);
    open_descriptors = descriptors();
  }

  void TearDown() override {
    // No load leaves its file open, whatever happened.
    EXPECT_EQ(descriptors(), open_descriptors);
  }

  // The directory iterator holds a descriptor of its own while it lists the folder. It is counted
  // in both calls, so only the comparison means anything, not the number itself.
  static std::size_t descriptors() {
    const auto entries = std::filesystem::directory_iterator("/proc/self/fd");
    return static_cast<std::size_t>(std::distance(begin(entries), end(entries)));
  }
  std::size_t open_descriptors = 0;
};

// The i / 320 term shifts each row: byte 0 is 0, and byte 320, just below it, is 2241 mod 256 =
// 193. A row stored in the wrong place therefore doesn't match its neighbour.
std::vector<std::uint8_t> pattern(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 320);
  return bytes;
}

// A picture file: kind byte, segment, offset, length, then the data as given (which
// may be shorter or longer than the length says).
void write_picture(const std::string& name, std::uint16_t segment, std::uint16_t offset,
                   std::uint16_t length, const std::vector<std::uint8_t>& data,
                   std::uint8_t kind = 0xFD) {
  // Each word is stored low byte first: segment 0xA000 becomes 00 A0. The length is written as
  // given and never checked against data, which lets the tests make files that are too short or
  // too long.
  std::vector<std::uint8_t> bytes = {kind,
                                     static_cast<std::uint8_t>(segment),
                                     static_cast<std::uint8_t>(segment >> 8),
                                     static_cast<std::uint8_t>(offset),
                                     static_cast<std::uint8_t>(offset >> 8),
                                     static_cast<std::uint8_t>(length),
                                     static_cast<std::uint8_t>(length >> 8)};
  bytes.insert(bytes.end(), data.begin(), data.end());
  std::ofstream out(name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Runs f and gives the number of the trapped error it raised, or 0 if it raised none. Other
// exceptions pass through and fail the test.
template <typename F>
int error_of(F f) {
  try {
    f();
  } catch (const services::trapped_error& e) {
    return e.number;
  }
  return 0;
}

// How many bytes of the window from start on hold the pattern, and whether every other
// byte is untouched.
void expect_window(std::size_t start, const std::vector<std::uint8_t>& stored) {
  const auto& window = display::view().mode13_window;
  // The whole window is walked, not just the stored range, so an empty stored means that every
  // byte must still be untouched. The assertion leaves only this helper at the first mismatch; the
  // calling test goes on.
  for (std::size_t i = 0; i < window.size(); ++i) {
    const bool inside = i >= start && i < start + stored.size();
    const std::uint8_t expected = inside ? stored[i - start] : untouched;
    ASSERT_EQ(window[i], expected) << "window byte " << i;
  }
}

TEST_F(PictureTest, FullScreenPictureFillsTheScreenRowByRow) {
  using namespace machine::cost;
  // 64000 bytes are 320 * 200, the visible screen. With the 7 header bytes, 125 reads of 512 cover
  // 64000 and one more fetches the last 7, hence 126.
  const std::vector<std::uint8_t> data = pattern(64000);
  write_picture("full.pic", 0xA000, 0, 64000, data);
  const std::uint64_t changes = display::view().visible_changes;
  const std::uint64_t reads = services::platform_reads();
  const machine::dots before = machine::virtual_now();
  display::load_picture("full.pic");
  expect_window(0, data);
  EXPECT_EQ(display::visible_pixel(display::view(), 319, 0), data[319]);
  EXPECT_EQ(display::visible_pixel(display::view(), 5, 199), data[199 * 320 + 5]);
  EXPECT_GT(display::view().visible_changes, changes);
  // 64007 bytes in 126 reads of 512; nothing read past the data.
  EXPECT_EQ(services::platform_reads() - reads, 126u);
  // The header bytes cost only their reading, while each picture byte costs its reading and a
  // pixel store.
  EXPECT_EQ(machine::virtual_now() - before, service_call + 126 * buffer_refill + 7 * file_byte +
                                                 64000 * (file_byte + mode13_pixel));
}

TEST_F(PictureTest, PartialPicturesAndOtherLoadAddresses) {
  // window_start is segment * 16 + offset - 0xA0000, worked out by hand: 0xA010 gives 0xA0100, so
  // 256. data_size is what the file holds, and length is what its header claims.
  struct load_case {
    std::uint16_t segment, offset, length;
    std::size_t data_size, window_start;
    std::uint8_t kind;
  };
  const std::vector<load_case> cases = {
      {0xA000, 0, 32000, 32000, 0, 0xFD},            // the top 100 rows
      {0xA000, 0, 100, 400, 0, 0xFD},                // bytes after the length are ignored
      {0xA000, 0, 640, 640, 0, 0x00},                // the kind byte is not examined
      {0xA010, 0, 320, 320, 256, 0xFD},              // segment * 16 + offset
      {0x9FFF, 0x10, 320, 320, 0, 0xFD},             // the same address in another form
      {0xA000, 0xFF00, 0x100, 0x100, 0xFF00, 0xFD},  // up to the window's last byte
      {0xA000, 0, 0, 0, 0, 0xFD},
  };
  for (const load_case& c : cases) {
    // Filled again for each case, or bytes from the case before would look like stray writes.
    display::state().mode13_window.fill(untouched);
    write_picture("part.pic", c.segment, c.offset, c.length, pattern(c.data_size), c.kind);
    EXPECT_EQ(error_of([] { display::load_picture("part.pic"); }), 0);
    std::vector<std::uint8_t> stored = pattern(c.data_size);
    // Cuts the expected bytes to the header's length: the second case has 400 in the file, but
    // only the first 100 may arrive.
    stored.resize(c.length);
    SCOPED_TRACE(c.segment * 16 + c.offset);
    expect_window(c.window_start, stored);
  }
}

TEST_F(PictureTest, BytesOnlyInTheHiddenPartChangeNothingVisible) {
  // The screen shows offsets 0 to 63999; these 1536 bytes fill the rest, up to 65535.
  write_picture("hidden.pic", 0xA000, 64000, 1536, pattern(1536));
  const std::uint64_t changes = display::view().visible_changes;
  display::load_picture("hidden.pic");
  expect_window(64000, pattern(1536));
  EXPECT_EQ(display::view().visible_changes, changes);
}

TEST_F(PictureTest, ShortFileKeepsWhatItGaveAndRaisesBadFileMode) {
  write_picture("short.pic", 0xA000, 0, 64000, pattern(1000));
  EXPECT_EQ(error_of([] { display::load_picture("short.pic"); }), 54);
  // The 1000 bytes that were there stay in the window even though the load failed. The header-only
  // file below is loaded over them, so the same check again proves it stored nothing.
  expect_window(0, pattern(1000));
  // A file that ends inside the header stores nothing.
  std::ofstream("header.pic", std::ios::binary).write("\xFD\x00\xA0", 3);
  EXPECT_EQ(error_of([] { display::load_picture("header.pic"); }), 54);
  expect_window(0, pattern(1000));
}

TEST_F(PictureTest, RefusedLoadsLeaveTheScreenUntouched) {
  std::filesystem::create_directory("folder");
  // Addresses that miss the window, 0xA0000 to 0xAFFFF: 0xB8000 lies beyond it and 0x9FFFF one
  // byte below. The next two start inside at 0xAFF00, where 0x100 bytes still fit, but end 256
  // bytes and one byte too far. A range that only partly fits is refused whole.
  write_picture("text.pic", 0xB800, 0, 4000, pattern(4000));
  write_picture("below.pic", 0x9FFF, 0x000F, 16, pattern(16));
  write_picture("past.pic", 0xA000, 0xFF00, 0x200, pattern(0x200));
  write_picture("one_past.pic", 0xA000, 0xFF00, 0x101, pattern(0x101));
  write_picture("high.pic", 0xFFFF, 0xFFFF, 16, pattern(16));
  struct refused_case {
    std::string name;
    int error;
  };
  const std::vector<refused_case> cases = {
      {"missing.pic", 53}, {"nowhere/x.pic", 76}, {"folder", 75},  {"", 52},
      {"text.pic", 5},     {"below.pic", 5},      {"past.pic", 5}, {"high.pic", 5},
      {"one_past.pic", 5},
  };
  for (const refused_case& c : cases) {
    const std::uint64_t changes = display::view().visible_changes;
    EXPECT_EQ(error_of([&] { display::load_picture(c.name); }), c.error) << c.name;
    EXPECT_EQ(display::view().visible_changes, changes) << c.name;
    // The window is not refilled between cases, so a byte stored by any refused load also fails
    // the cases after it.
    expect_window(0, {});
  }
}

}  // namespace
