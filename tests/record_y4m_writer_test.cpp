// The YUV4MPEG2 writer (tools/y4m_writer.cpp): its header and its colours, byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "record_helpers.h"
#include "tools/y4m_writer.h"

namespace {

using namespace record_helpers;

TEST(Y4mWriter, HeaderRateAndLimitedRangeColours) {
  fixtures::scratch_folder folder;
  {
    tools::y4m_writer y4m("out.y4m", 4, 2, {60, 1});
    y4m.add(std::vector<rgb8>(8, rgb8{255, 255, 255}), {0, 0, 4, 2});
    y4m.add(std::vector<rgb8>(8, rgb8{255, 255, 255}), {});
    std::vector<rgb8> half_red(8, rgb8{255, 255, 255});
    for (int x = 2; x < 4; ++x) half_red[x] = half_red[4 + x] = {255, 0, 0};
    y4m.add(half_red, {2, 0, 4, 2});  // only the right 2x2 block is converted again
    // Blocks of mixed colours: half black, half (0, 0, 85); red over black.
    std::vector<rgb8> mixed(8, rgb8{0, 0, 0});
    mixed[1] = mixed[5] = {0, 0, 85};
    mixed[2] = mixed[3] = {255, 0, 0};
    y4m.add(mixed, {0, 0, 4, 2});
    y4m.finish();
  }
  const std::string bytes = read_file("out.y4m");
  // The range is named, so that a reader need not guess it.
  const std::string header = "YUV4MPEG2 W4 H2 F60:1 Ip A1:1 C420jpeg XCOLORRANGE=LIMITED\n";
  const std::string white = "FRAME\n" + std::string(8, '\xEB') + std::string(4, '\x80');
  const std::string half =
      std::string("FRAME\n") + "\xEB\xEB\x52\x52\xEB\xEB\x52\x52" + "\x80\x5A\x80\xF0";
  // By hand from BT.601's limited range: Y = 16 + 219 (0.299 R + 0.587 G + 0.114 B) / 255
  // gives black 16, (0, 0, 85) 24.3, red 81.5 (82 in the integer form); the left block's
  // mean (0, 0, 42.5) gives Cb = 128 + 224 (B - Y') / 1.772 / 255 = 146.7 and Cr 125.0, the
  // right block's (127.5, 0, 0) Cb 109.1 and Cr 184.0.
  const std::string mixed =
      std::string("FRAME\n") + "\x10\x18\x52\x52\x10\x18\x10\x10" + "\x93\x6D" + "\x7D\xB8";
  EXPECT_EQ(bytes, header + white + white + half + mixed);
}

}  // namespace
