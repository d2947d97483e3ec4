// The vga look: scanlines per mode, beams that widen with brightness, colours kept, the
// same bytes every time, and sharp where the scanlines do not fit.
#include "platform/monitor_look.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/frame_render.h"
#include "platform/motion.h"

namespace {

using platform::look;
using platform::native_frame;
using platform::rgb8;

// A frame of the given size whose line y shows colour `line_colour(y)` everywhere.
template <typename F>
native_frame lines_frame(int width, int height, F line_colour) {
  native_frame f;
  f.width = width, f.height = height;
  f.indices.resize(static_cast<std::size_t>(width) * height);
  f.palette.resize(256);
  for (int i = 0; i < 256; ++i) f.palette[i] = {0, 0, 0};
  for (int y = 0; y < height; ++y) {
    const int index = y % 256;
    f.palette[index] = line_colour(y);
    for (int x = 0; x < width; ++x) f.indices[y * width + x] = static_cast<std::uint8_t>(index);
  }
  return f;
}

rgb8 grey(int v) {
  const auto c = static_cast<std::uint8_t>(v);
  return {c, c, c};
}

// A picture with edges, colours and a dark area: the frames the goldens are taken of.
native_frame pattern_frame(int width, int height) {
  native_frame f;
  f.width = width, f.height = height;
  f.indices.resize(static_cast<std::size_t>(width) * height);
  f.palette.resize(16);
  const rgb8 colours[16] = {{0, 0, 0},     {0, 0, 170},    {0, 170, 0},    {0, 170, 170},
                            {170, 0, 0},   {170, 0, 170},  {170, 85, 0},   {170, 170, 170},
                            {85, 85, 85},  {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
                            {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255}};
  for (int i = 0; i < 16; ++i) f.palette[i] = colours[i];
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      f.indices[y * width + x] = static_cast<std::uint8_t>(
          (x * 16 / width + (y * 4 / height) * 3) % 16 ^ ((x / 7 + y / 5) % 9 == 0 ? 15 : 0));
  return f;
}

int brightness(const std::vector<rgb8>& p, int width, int x, int y) {
  const rgb8 c = p[static_cast<std::size_t>(y) * width + x];
  return c.red + c.green + c.blue;
}

// Local maxima down a column, a run of equal values counting once.
int peaks_down(const std::vector<rgb8>& p, int width, int height, int x) {
  std::vector<int> runs;
  for (int y = 0; y < height; ++y) {
    const int b = brightness(p, width, x, y);
    if (runs.empty() || runs.back() != b) runs.push_back(b);
  }
  int peaks = 0;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const int before = i > 0 ? runs[i - 1] : 0, after = i + 1 < runs.size() ? runs[i + 1] : 0;
    if (runs[i] > before && runs[i] > after) ++peaks;
  }
  return peaks;
}

std::uint64_t fnv1a(const std::vector<rgb8>& p) {
  std::uint64_t h = 1469598103934665603ull;
  for (const rgb8& c : p)
    for (const std::uint8_t b : {c.red, c.green, c.blue}) h = (h ^ b) * 1099511628211ull;
  return h;
}

TEST(MonitorLook, OneScanlinePeakPerScanlineOfTheMode) {
  // Every line a different grey, from dim to full, so that every brightness is counted.
  struct mode_case {
    int width, height, scanlines;
  } cases[] = {{320, 200, 400}, {640, 350, 350}, {720, 400, 400}};
  for (const mode_case& c : cases) {
    const native_frame f =
        lines_frame(c.width, c.height, [&](int y) { return grey(60 + 195 * y / (c.height - 1)); });
    const auto p = platform::scale_in_look(f, 1920, 1440, look::vga);
    EXPECT_EQ(peaks_down(p, 1920, 1440, 960), c.scanlines) << c.height << " lines";
    EXPECT_EQ(peaks_down(p, 1920, 1440, 17), c.scanlines) << c.height << " lines";
  }
}

// The share of a band's rows that are at least half as bright as its brightest: the
// height of the beams against their spacing.
double lit_share(const std::vector<rgb8>& p, int width, int top, int bottom) {
  int brightest = 0, lit = 0;
  for (int y = top; y < bottom; ++y) brightest = std::max(brightest, brightness(p, width, 960, y));
  for (int y = top; y < bottom; ++y) lit += 2 * brightness(p, width, 960, y) >= brightest;
  return static_cast<double>(lit) / (bottom - top);
}

TEST(MonitorLook, BrighterLinesAreTallerAndDarkOnesLeaveAGap) {
  const native_frame f = lines_frame(320, 200, [](int y) { return grey(y < 100 ? 50 : 240); });
  const auto p = platform::scale_in_look(f, 1920, 1440, look::vga);
  const double dim = lit_share(p, 1920, 100, 600);
  const double bright = lit_share(p, 1920, 840, 1340);
  EXPECT_GT(bright, dim + 0.2) << "dim " << dim << ", bright " << bright;
  EXPECT_LT(dim, 0.65);
  // Between two dim scanlines the screen goes nearly dark.
  int darkest = 255 * 3;
  for (int y = 100; y < 600; ++y) darkest = std::min(darkest, brightness(p, 1920, 960, y));
  EXPECT_LT(darkest, 3 * 50 / 3);
}

TEST(MonitorLook, FlatAreasKeepTheirColour) {
  // Four areas, each a colour, at both sizes; the mean over an area's middle.
  const rgb8 colours[4] = {{255, 255, 255}, {170, 85, 0}, {85, 255, 255}, {40, 40, 170}};
  const native_frame f = lines_frame(320, 200, [&](int y) { return colours[y / 50]; });
  for (const auto& [width, height] : {std::pair{1920, 1440}, std::pair{1280, 960}}) {
    const auto p = platform::scale_in_look(f, width, height, look::vga);
    for (int area = 0; area < 4; ++area) {
      const int top = (area * 50 + 15) * height / 200, bottom = (area * 50 + 35) * height / 200;
      long sum[3] = {0, 0, 0};
      long count = 0;
      for (int y = top; y < bottom; ++y)
        for (int x = width / 4; x < width * 3 / 4; ++x, ++count) {
          const rgb8 c = p[static_cast<std::size_t>(y) * width + x];
          sum[0] += c.red, sum[1] += c.green, sum[2] += c.blue;
        }
      const int exact[3] = {colours[area].red, colours[area].green, colours[area].blue};
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(static_cast<double>(sum[k]) / count, exact[k], 4.0)
            << "area " << area << " component " << k << " at " << height;
    }
  }
}

TEST(MonitorLook, SharpBelowTwoLinesPerScanline) {
  for (const auto& [w, h, width, height] :
       {std::tuple{320, 200, 640, 480}, std::tuple{640, 350, 1024, 680},
        std::tuple{720, 400, 1000, 799}}) {
    const native_frame f = pattern_frame(w, h);
    EXPECT_FALSE(platform::scanlines_fit(h, height * 0 + std::min(height, width * 3 / 4)));
    EXPECT_EQ(platform::scale_in_look(f, width, height, look::vga),
              platform::scale_to_4_3(f, width, height))
        << w << "x" << h << " at " << width << "x" << height;
  }
  EXPECT_TRUE(platform::scanlines_fit(200, 800));
  EXPECT_TRUE(platform::scanlines_fit(350, 700));
  EXPECT_FALSE(platform::scanlines_fit(350, 699));
  EXPECT_EQ(platform::scale_in_look(pattern_frame(320, 200), 1920, 1440, look::sharp),
            platform::scale_to_4_3(pattern_frame(320, 200), 1920, 1440));
}

TEST(MonitorLook, GoldenPicturesPerModeAndSize) {
  // Set KORVAN_PRINT_LOOK_HASHES=1 to print the hashes after a deliberate change.
  struct golden {
    int source_width, source_height, width, height;
    std::uint64_t hash;
  } goldens[] = {
      {320, 200, 1280, 960, 0x06fced367334a91cull}, {320, 200, 1920, 1440, 0xeb3b20f1982f7647ull},
      {640, 350, 1280, 960, 0xfde4202bc4a13dc5ull}, {640, 350, 1920, 1080, 0xfffa1e9d0df39a60ull},
      {720, 400, 1280, 960, 0xdffa5591e045e45cull}, {720, 400, 1920, 1440, 0xba5a46a0643c4a22ull},
  };
  const bool print = std::getenv("KORVAN_PRINT_LOOK_HASHES") != nullptr;
  for (const golden& g : goldens) {
    const auto p = platform::scale_in_look(pattern_frame(g.source_width, g.source_height), g.width,
                                           g.height, look::vga);
    const std::uint64_t hash = fnv1a(p);
    if (print)
      std::printf("{%d, %d, %d, %d, 0x%016llxull},\n", g.source_width, g.source_height, g.width,
                  g.height, static_cast<unsigned long long>(hash));
    EXPECT_EQ(hash, g.hash) << g.source_width << "x" << g.source_height << " at " << g.width << "x"
                            << g.height;
  }
}

TEST(MonitorLook, ChangedLinesDrawnAgainMatchAWholeDrawing) {
  // A scroller's band changes between two frames; the second drawing redraws only the
  // rows the band reaches, and comes out as a drawing of the second frame alone.
  native_frame first = pattern_frame(320, 200);
  native_frame second = first;
  for (int y = 120; y < 132; ++y)
    for (int x = 0; x < 320; ++x) second.indices[y * 320 + x] = static_cast<std::uint8_t>(x % 16);
  const int width = 1600, height = 1200;
  platform::monitor_look m;
  ASSERT_TRUE(platform::plan_monitor_look(m, 320, 200, width, height, platform::rgba_layout));
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4, 7);
  const auto whole = platform::draw_monitor_look(m, first, pixels.data(), width * 4);
  EXPECT_EQ(whole.first, 0);
  EXPECT_EQ(whole.end, height);
  EXPECT_FALSE(platform::plan_monitor_look(m, 320, 200, width, height, platform::rgba_layout));
  const auto band = platform::draw_monitor_look(m, second, pixels.data(), width * 4);
  EXPECT_GT(band.first, 0);
  EXPECT_LT(band.end, height);
  EXPECT_LT(band.end - band.first, height / 4);
  EXPECT_TRUE(platform::draw_monitor_look(m, second, pixels.data(), width * 4).empty());

  const auto expected = platform::scale_in_look(second, width, height, look::vga);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(pixels[i * 4], expected[i].red) << i;
    ASSERT_EQ(pixels[i * 4 + 1], expected[i].green) << i;
    ASSERT_EQ(pixels[i * 4 + 2], expected[i].blue) << i;
    ASSERT_EQ(pixels[i * 4 + 3], 255) << i;
  }
}

TEST(MonitorLook, SparseChangesDrawnAgainMatchAWholeDrawing) {
  // Single pixels and short runs, at the edges and inside, redraw only the parts of the
  // rows whose light they (or their glow) change: the picture comes out as a drawing of
  // each frame alone, at sizes whose columns are copies of a few blends and at one whose
  // every blend is mixed itself.
  struct change {
    int x, y, count;
    std::uint8_t index;
  } changes[] = {{0, 0, 1, 15},    {319, 0, 1, 9},   {160, 100, 1, 15}, {0, 199, 3, 12},
                 {317, 199, 3, 1}, {40, 57, 1, 0},   {200, 57, 2, 14},  {100, 101, 30, 15},
                 {1, 101, 1, 15},  {318, 120, 1, 0}, {5, 3, 1, 4}};
  for (const auto& [width, height] : {std::pair{1920, 1440}, {1600, 1200}, {1100, 825}}) {
    native_frame frame = pattern_frame(320, 200);
    platform::monitor_look m;
    platform::plan_monitor_look(m, 320, 200, width, height, platform::rgba_layout);
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4, 7);
    platform::draw_monitor_look(m, frame, pixels.data(), width * 4);
    for (const change& c : changes) {
      for (int i = 0; i < c.count; ++i) frame.indices[c.y * 320 + c.x + i] = c.index;
      platform::draw_monitor_look(m, frame, pixels.data(), width * 4);
      const auto expected = platform::scale_in_look(frame, width, height, look::vga);
      for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_TRUE(pixels[i * 4] == expected[i].red && pixels[i * 4 + 1] == expected[i].green &&
                    pixels[i * 4 + 2] == expected[i].blue)
            << width << "x" << height << ", change at " << c.x << "," << c.y << ": pixel "
            << i % width << "," << i / width;
    }
  }
}

// The look of a picture in colours, drawn whole at 1600x1200 in rgba.
std::vector<std::uint8_t> look_of(const platform::colour_frame& picture) {
  platform::monitor_look m;
  platform::plan_monitor_look(m, picture.width, picture.height, 1600, 1200, platform::rgba_layout);
  std::vector<std::uint8_t> pixels(1600 * 1200 * 4, 7);
  platform::draw_monitor_look(m, picture, pixels.data(), 1600 * 4);
  return pixels;
}

TEST(MonitorLook, ABlendOfRefreshesIsDrawnInTheLook) {
  // Motion's blend is a picture in colours: the look of an indexed frame's colours is the
  // look of the frame, and a blend of two refreshes differs from either only in the rows
  // the differing lines and their glow reach.
  const native_frame before = pattern_frame(320, 200);
  native_frame after = before;
  for (int y = 120; y < 132; ++y)
    for (int x = 0; x < 320; ++x) after.indices[y * 320 + x] = static_cast<std::uint8_t>(x % 16);
  const std::vector<std::uint8_t> exact = look_of(platform::colours_of(before));
  const std::vector<std::uint8_t> later = look_of(platform::colours_of(after));
  const std::vector<rgb8> as_frame = platform::scale_in_look(before, 1600, 1200, look::vga);
  for (std::size_t i = 0; i < as_frame.size(); ++i)
    ASSERT_TRUE(exact[i * 4] == as_frame[i].red && exact[i * 4 + 1] == as_frame[i].green &&
                exact[i * 4 + 2] == as_frame[i].blue)
        << "pixel " << i;
  const native_frame* frames[] = {&before, &after};
  const std::int64_t weights[] = {1, 1};
  const std::vector<std::uint8_t> mixed = look_of(platform::blend_frames(frames, weights));
  const std::size_t row = 1600 * 4;
  int differing_rows = 0;
  for (int y = 0; y < 1200; ++y) {
    const auto at = [&](const std::vector<std::uint8_t>& p) { return p.begin() + y * row; };
    const bool same = std::equal(at(mixed), at(mixed) + row, at(exact));
    // Lines 120 to 131 are rows 720 to 792; their glow reaches three lines further.
    if (y < 700 || y >= 812) {
      EXPECT_TRUE(same) << "row " << y;
    } else if (!same) {
      ++differing_rows;
      EXPECT_FALSE(std::equal(at(mixed), at(mixed) + row, at(later))) << "row " << y;
    }
  }
  EXPECT_GE(differing_rows, 72);

  // One look drawn over indexed frames and blends in turn comes out as each alone.
  platform::monitor_look m;
  platform::plan_monitor_look(m, 320, 200, 1600, 1200, platform::rgba_layout);
  std::vector<std::uint8_t> pixels(1600 * 1200 * 4, 7);
  platform::draw_monitor_look(m, before, pixels.data(), 1600 * 4);
  platform::draw_monitor_look(m, platform::blend_frames(frames, weights), pixels.data(), 1600 * 4);
  EXPECT_TRUE(pixels == mixed);
  platform::draw_monitor_look(m, after, pixels.data(), 1600 * 4);
  EXPECT_TRUE(pixels == later);
}

TEST(MonitorLook, KorvanLookNamesTheLook) {
  EXPECT_EQ(platform::look_named("vga"), look::vga);
  EXPECT_EQ(platform::look_named("sharp"), look::sharp);
  EXPECT_EQ(platform::look_named("VGA"), std::nullopt);
  setenv("KORVAN_LOOK", "vga", 1);
  EXPECT_EQ(platform::look_from_environment(), look::vga);
  setenv("KORVAN_LOOK", "", 1);
  EXPECT_EQ(platform::look_from_environment(), look::sharp);
  setenv("KORVAN_LOOK", "crt", 1);
  EXPECT_THROW(platform::look_from_environment(), std::invalid_argument);
  unsetenv("KORVAN_LOOK");
  EXPECT_EQ(platform::look_from_environment(), look::sharp);
}

}  // namespace
