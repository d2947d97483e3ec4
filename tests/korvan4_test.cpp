#include "korvan4/korvan4.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "display/display.h"
#include "fixtures.h"
#include "machine/clock.h"
#include "machine/keyboard_queue.h"
#include "services/data_file.h"
#include "services/keys.h"

namespace {

using fixtures::write_file;

std::uint8_t pixel(int x, int y) { return display::view().mode13_window[y * 320 + x]; }

// A map of 255 grey-blue shades, one line per entry.
std::string map_file() {
  std::string text;
  for (int i = 0; i < 255; ++i) {
    const int level = (i % 64) * 4;
    text += std::to_string(level) + "," + std::to_string(level) + "," +
            std::to_string(252 - level) + "\r\n";
  }
  return text;
}

struct Korvan4Test : ::testing::Test {
  fixtures::scratch_folder folder;
  void SetUp() override {
    fixtures::start(korvan4::identity());
    services::set_error_trap();
  }
  void TearDown() override { machine::set_operation_hook(nullptr); }
};

TEST_F(Korvan4Test, MapAndPictureSetAllEntries) {
  write_file("ice.map", map_file());
  write_file("scape.pic", fixtures::full_picture(33));
  korvan4::palette_map_and_picture("scape.pic");
  const display::display_state& s = display::view();
  EXPECT_EQ(s.mode->mode, 13);
  EXPECT_EQ(s.palette[1], (display::rgb6{1, 1, 62}));
  EXPECT_EQ(s.palette[254], (display::rgb6{62, 62, 1}));
  EXPECT_EQ(s.palette[255], (display::rgb6{63, 0, 25}));
  EXPECT_EQ(pixel(100, 100), 33);
  // Entry 2's red of 8/4: the quarters 0.5 and 1.5 of reds 2 and 6 round to even.
  write_file("ice.map", "2,0,0\r\n6,0,0\r\n");
  EXPECT_EQ(fixtures::error_of([] { korvan4::palette_map_and_picture("scape.pic"); }), 62);
  EXPECT_EQ(display::view().palette[0], (display::rgb6{0, 0, 0}));
  EXPECT_EQ(display::view().palette[1], (display::rgb6{2, 0, 0}));
  // The sum is rounded once: a blue of 1 adds 64 to the green byte, a green of 1 64 to the
  // red byte, and set_palette_entry rejects the entry.
  for (const char* record : {"0,0,1\r\n", "0,1,0\r\n"}) {
    services::close_file({1});
    write_file("ice.map", std::string("4,8,12\r\n") + record);
    const display::rgb6 kept = display::view().palette[1];
    EXPECT_EQ(fixtures::error_of([] { korvan4::palette_map_and_picture("scape.pic"); }), 5)
        << record;
    EXPECT_EQ(display::view().palette[0], (display::rgb6{1, 2, 3}));
    EXPECT_EQ(display::view().palette[1], kept);
  }
}

std::vector<std::uint8_t> band_before_clear;
std::vector<std::uint8_t> band_now;
void keep_band(machine::dots) {
  band_before_clear = band_now;
  const auto& window = display::view().mode13_window;
  band_now.assign(window.begin() + 187 * 320, window.begin() + 200 * 320);
}

TEST_F(Korvan4Test, GlintStreaksTwentyEntriesBelowTheSample) {
  display::set_screen_mode(13);
  auto& window = display::state().mode13_window;
  for (int y = 187; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      window[y * 320 + x] = static_cast<std::uint8_t>(15 + (x * 7 + y) % 60);
  std::array<std::uint8_t, 13 * 320> expected;
  std::copy(window.begin() + 187 * 320, window.begin() + 200 * 320, expected.begin());

  // The streaks as the sampling must draw them, computed apart from the display.
  services::reset_random();
  std::vector<std::pair<int, int>> first_samples;
  for (int pass = 0; pass < 4096; ++pass) {
    const float x = services::to_float(services::next_random() * 319);
    const float y = services::to_float(services::next_random() * 12 + 187);
    const int px = static_cast<int>(std::nearbyint(x)), py = static_cast<int>(std::nearbyint(y));
    if (pass < 2) first_samples.emplace_back(px, py);
    const int streak = expected[(py - 187) * 320 + px] - 20;
    if (streak <= 0) continue;
    const int end = std::min(319, static_cast<int>(std::nearbyint(x + 8.0f)));
    for (int cx = px; cx <= end; ++cx)
      expected[(py - 187) * 320 + cx] = static_cast<std::uint8_t>(streak);
  }
  EXPECT_EQ(first_samples, (std::vector<std::pair<int, int>>{{225, 193}, {185, 190}}));

  services::reset_random();
  band_now.clear();
  machine::set_operation_hook(keep_band);
  korvan4::glint();
  machine::set_operation_hook(nullptr);
  ASSERT_EQ(band_before_clear.size(), expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), band_before_clear.begin()));
  for (int y = 187; y < 200; ++y)
    for (int x = 0; x < 320; ++x) ASSERT_EQ(pixel(x, y), 0);
}

// n column records, record i holding the attributes 1 + (i % 200) + k.
std::string columns(int n) {
  std::string text;
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < 12; ++k) text += std::to_string(1 + (i % 200) + k) + "\r\n";
  return text;
}

TEST_F(Korvan4Test, ScrollerEndsAtTheEndOfItsData) {
  display::set_screen_mode(13);
  write_file("korvan4.txt", columns(1) + "7\r\n8\r\n");
  EXPECT_EQ(fixtures::error_of(korvan4::bottom_band_scroller), 62);
  // The second column got its first two rows; the rest keep the first record's pixels.
  EXPECT_EQ(pixel(318, 188), 1);
  EXPECT_EQ(pixel(319, 188), 7);
  EXPECT_EQ(pixel(319, 189), 8);
  EXPECT_EQ(pixel(319, 190), 3);
  EXPECT_EQ(pixel(319, 187), 0);
}

TEST_F(Korvan4Test, EscEndsTheScrollerAfterThePass) {
  const struct {
    std::vector<std::string> keys;
    int passes;
  } cases[] = {
      {{"\x1B"}, 1}, {{"a", "\x1B"}, 2}, {{std::string("\0\x1B", 2), "\x1B"}, 2}, {{}, 15}};
  for (const auto& c : cases) {
    display::set_screen_mode(13);
    services::close_file({1});
    machine::clear_keys();
    for (const std::string& key : c.keys) machine::push_key(key);
    write_file("korvan4.txt", columns(4801));
    EXPECT_EQ(fixtures::error_of(korvan4::bottom_band_scroller), 0);
    // Column 319 holds the last column read: 320 per pass.
    const int last = c.passes * 320 - 1;
    EXPECT_EQ(pixel(319, 188), 1 + last % 200) << c.passes;
    EXPECT_EQ(pixel(318, 199), 1 + (last - 1) % 200 + 11) << c.passes;
  }
}

// Esc typed while the scroller runs, at a virtual time, as a viewer types it. The scroller
// polls at the start of each pass, so the pass under way when the key comes runs on, the
// next pass takes the key and runs to its end, and the scroller stops after it. Each
// record shows its pass (1 + pass) in row 188, which tells when each pass began.
// Times from the scroller's start.
machine::dots scroll_start = 0, esc_time = -1;  // -1: no Esc
std::vector<machine::dots> pass_starts;
bool esc_typed = false;
void type_esc_and_see_passes(machine::dots now) {
  now -= scroll_start;
  if (!esc_typed && esc_time >= 0 && now >= esc_time) esc_typed = machine::push_key("\x1B");
  const std::size_t pass = pixel(319, 188);
  if (pass == pass_starts.size() + 1) pass_starts.push_back(now);
}

TEST_F(Korvan4Test, EscTypedDuringAPassEndsTheScrollerAfterTheNextPass) {
  std::string records;
  for (int i = 0; i < 4801; ++i)
    for (int k = 0; k < 12; ++k) records += std::to_string(k == 0 ? 1 + i / 320 : 50 + k) + ",";
  write_file("korvan4.txt", records);
  auto scroll = [](machine::dots esc_at) {
    display::set_screen_mode(13);
    services::close_file({1});
    machine::clear_keys();
    pass_starts.clear();
    scroll_start = machine::virtual_now();
    esc_time = esc_at;
    esc_typed = false;
    machine::set_operation_hook(type_esc_and_see_passes);
    EXPECT_EQ(fixtures::error_of(korvan4::bottom_band_scroller), 0);
    machine::set_operation_hook(nullptr);
    return pass_starts;
  };
  const std::vector<machine::dots> unhurried = scroll(-1);
  ASSERT_EQ(unhurried.size(), 15u);
  for (const double seconds : {0.8, 1.5}) {
    SCOPED_TRACE(seconds);
    const auto at = static_cast<machine::dots>(seconds * machine::dots_per_second);
    // The first pass that begins after the key takes it and is the last.
    const std::size_t polled =
        std::upper_bound(unhurried.begin(), unhurried.end(), at) - unhurried.begin();
    ASSERT_GE(polled, 1u);
    ASSERT_LT(polled, 15u);
    EXPECT_EQ(scroll(at).size(), polled + 1);
    // That pass ran to its end: its last record is in column 319.
    EXPECT_EQ(pixel(319, 188), polled + 1);
    EXPECT_EQ(pixel(318, 188), polled + 1);
    EXPECT_EQ(pixel(0, 188), polled + 1);
  }
}

std::vector<std::array<std::uint8_t, 640 * 350>> frames;
std::uint64_t last_changes = 0;
void keep_frames(machine::dots) {
  const display::display_state& s = display::view();
  if (s.mode->mode == 9 && s.visible_changes != last_changes && s.active_page == 1)
    frames.push_back(s.mode9_pages[0]);
  last_changes = s.visible_changes;
}

std::array<std::uint8_t, 640 * 350> expected_frame(const std::array<display::point, 4>& p,
                                                   const std::array<display::point, 4>& q) {
  display::set_screen_mode(9);
  display::set_screen_mode(9, std::nullopt, 1, 1);
  display::fill_box(0, 0, 639, 349, 0);
  for (int i = 0; i < 4; ++i)
    display::draw_line(p[i].x, p[i].y, p[(i + 1) % 4].x, p[(i + 1) % 4].y, 15);
  for (int i = 0; i < 4; ++i)
    display::draw_line(q[i].x, q[i].y, q[(i + 1) % 4].x, q[(i + 1) % 4].y, 9);
  return display::view().mode9_pages[1];
}

TEST_F(Korvan4Test, OutlineFramesFollowTheirCorners) {
  frames.clear();
  last_changes = display::view().visible_changes;
  machine::set_operation_hook(keep_frames);
  korvan4::rotating_outline();
  machine::set_operation_hook(nullptr);
  ASSERT_EQ(frames.size(), 71u);
  EXPECT_EQ(frames[0], expected_frame({{{135, 200}, {-7, 290}, {-227, 290}, {-85, 200}}},
                                      {{{420, 492}, {278, 582}, {58, 582}, {200, 492}}}));
  EXPECT_EQ(frames[35], expected_frame({{{537, 158}, {609, 197}, {389, 197}, {317, 158}}},
                                       {{{297, 170}, {369, 209}, {149, 209}, {77, 170}}}));
  // Frame 12: the second outline lies just below the screen; frame 70 is empty.
  EXPECT_EQ(std::count(frames[12].begin(), frames[12].end(), 9), 0);
  EXPECT_GT(std::count(frames[11].begin(), frames[11].end(), 9), 0);
  EXPECT_EQ(std::count(frames[70].begin(), frames[70].end(), 0), 640 * 350);
}

std::vector<int> modes_seen;
void keep_modes(machine::dots) {
  const int mode = display::view().mode->mode;
  if (modes_seen.empty() || modes_seen.back() != mode) modes_seen.push_back(mode);
}

TEST_F(Korvan4Test, EveryMissingFileStillEndsInTheCredits) {
  const struct {
    const char* missing;
    std::vector<int> modes;
  } cases[] = {
      {nullptr, {0, 13, 9, 13, 0}},     {"ice.map", {0, 9, 13, 0}},
      {"scape.pic", {0, 13, 9, 13, 0}}, {"korvan4.txt", {0, 13, 9, 13, 0}},
      {"later.pic", {0, 13, 9, 13, 0}},
  };
  for (const auto& c : cases) {
    write_file("ice.map", map_file());
    write_file("scape.pic", fixtures::full_picture(40));
    write_file("later.pic", fixtures::full_picture(41));
    write_file("korvan4.txt", columns(30));
    if (c.missing) std::filesystem::remove(c.missing);
    modes_seen.clear();
    machine::set_operation_hook(keep_modes);
    EXPECT_EQ(fixtures::run(korvan4::identity(), korvan4::run), 0);
    machine::set_operation_hook(nullptr);
    EXPECT_EQ(fixtures::captured_output, "");
    EXPECT_EQ(modes_seen, c.modes) << (c.missing ? c.missing : "none");
    EXPECT_EQ(fixtures::text_row(1).substr(0, 44), "Complete demo and artwork created by: Orvath");
    EXPECT_EQ(fixtures::text_row(6).substr(0, 13),
              "\xB0\xB0\xB0\xB1\xB1\xB1\xB2\xB2\xB2\xDB\xDB\xDB ");
    EXPECT_EQ(fixtures::text_row(8).substr(0, 20), "Or call Drevhold at ");
    EXPECT_EQ(display::view().text_pages[0][5 * 80].attribute, 0x1C);
    EXPECT_EQ(display::view().text_pages[0][5 * 80 + 79].attribute, 0x07);
    EXPECT_EQ(display::view().cursor_row, 9);
  }
}

}  // namespace
