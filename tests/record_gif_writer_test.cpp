// The GIF writer (tools/gif_writer.cpp): its files read back by giflib, and its colours
// of a picture with more than 256.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <vector>

#include "record_helpers.h"
#include "tools/gif_writer.h"

namespace {

using namespace record_helpers;

std::vector<rgb8> to_rgb(const native_frame& f) {
  std::vector<rgb8> out;
  for (std::uint8_t i : f.indices) out.push_back(f.palette[i]);
  return out;
}

TEST(GifWriter, WritesTheChangedRegionsWithTheirDelays) {
  fixtures::scratch_folder folder;
  const std::vector<rgb8> a = to_rgb(small_frame(20, 15, 1)), b = to_rgb(small_frame(20, 15, 2));
  std::vector<rgb8> c = a, d = a;
  c[7 * 20 + 4] = {1, 2, 3};
  d[2 * 20 + 9] = {4, 5, 6};
  {
    tools::gif_writer gif("out.gif", 20, 15);
    gif.add(a, {0, 0, 20, 15}, 0);
    gif.add(b, {0, 0, 20, 15}, 2);
    gif.add(c, {0, 0, 20, 15}, 2);  // replaces b, never seen
    gif.add(d, {9, 2, 10, 3}, 6);   // only the pixel at (9, 2) differs from c
    gif.finish(70000);              // past the delay field's 65535 cs
  }
  const decoded_gif gif = decode_gif("out.gif");
  EXPECT_EQ(gif.width, 20);
  EXPECT_EQ(gif.delays, (std::vector<int>{2, 4, 65535, 70000 - 6 - 65535}));
  ASSERT_EQ(gif.pictures.size(), 4u);
  EXPECT_EQ(gif.pictures[0], a);
  EXPECT_EQ(gif.pictures[1], c);
  std::vector<rgb8> c_and_d = c;
  c_and_d[2 * 20 + 9] = d[2 * 20 + 9];
  EXPECT_EQ(gif.pictures[2], c_and_d);
  EXPECT_EQ(gif.pictures[3], c_and_d);
  // Nothing but the finished file is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1);
}

TEST(GifWriter, MoreThan256ColoursKeepTheCommonOnesExact) {
  std::vector<rgb8> pixels;
  for (int i = 0; i < 256; ++i)
    for (int n = 0; n < 3; ++n) pixels.push_back({static_cast<std::uint8_t>(i), 0, 200});
  for (int i = 0; i < 44; ++i) pixels.push_back({static_cast<std::uint8_t>(i * 5), 255, 0});
  const tools::gif_colours colours = tools::quantize(pixels, 812, 0, 0, 812, 1);
  ASSERT_EQ(colours.table.size(), 256u);
  for (int i = 0; i < 768; ++i) ASSERT_EQ(colours.table[colours.indices[i]], pixels[i]) << i;
  // A rare colour becomes the nearest common one.
  EXPECT_EQ(colours.table[colours.indices[768 + 10]], (rgb8{50, 0, 200}));
}

}  // namespace
