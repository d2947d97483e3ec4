// The scan-out of the visible page: render_native (attributes and the widened palette at
// the mode's own size) and scale_to_4_3 to 640x480, for a mode-13, a mode-9 and a text
// frame. The window renders the native frame at each shown refresh; captures also scale.
// And the blend of motion (platform/motion.h): two refreshes of mode 13 that differ in
// every row mixed in linear light, the worst a smooth frame costs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "bench/bench_setup.h"
#include "bench/ratio_report.h"
#include "display/display.h"
#include "machine/clock.h"
#include "platform/frame_render.h"
#include "platform/motion.h"

namespace {

// Each frame drawn with the display operations: stripes and boxes in many attributes,
// or a screen full of text in several colours.
void draw_mode13_frame() {
  bench::start_services();
  display::set_screen_mode(13);
  for (int y = 0; y < 200; ++y) display::draw_line(0, y, 319, y, y);
  for (int i = 0; i < 20; ++i) display::fill_box(i * 16, i * 10, i * 16 + 15, i * 10 + 9, 255 - i);
}

void draw_mode9_frame() {
  bench::start_services();
  display::set_screen_mode(9);
  for (int y = 0; y < 350; ++y) display::draw_line(0, y, 639, y, y % 16);
  for (int i = 0; i < 35; ++i) display::draw_line(0, i * 10, 639, 349 - i * 10, 15 - i % 16);
}

void draw_text_frame() {
  bench::start_services();
  display::set_screen_mode(0);
  display::set_text_width(80, 25);
  for (int row = 0; row < 24; ++row) {
    display::set_colors(row % 15 + 1, row % 8);
    display::print_line(std::string(80, static_cast<char>('A' + row)));
  }
}

void render_only(benchmark::State& state, void (*draw)()) {
  draw();
  for (auto _ : state) {
    platform::native_frame frame = platform::render_native(display::view(), 0);
    benchmark::DoNotOptimize(frame.indices.data());
  }
}

void scale_only(benchmark::State& state, void (*draw)()) {
  draw();
  const platform::native_frame frame = platform::render_native(display::view(), 0);
  for (auto _ : state) {
    std::vector<platform::rgb8> out = platform::scale_to_4_3(frame, 640, 480);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * 640 * 480);
}

void render_and_scale(benchmark::State& state, void (*draw)()) {
  draw();
  for (auto _ : state) {
    const platform::native_frame frame = platform::render_native(display::view(), 0);
    std::vector<platform::rgb8> out = platform::scale_to_4_3(frame, 640, 480);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * 640 * 480);
}

BENCHMARK_CAPTURE(render_only, mode13, draw_mode13_frame)
    ->Name("render_native/mode13")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(render_only, mode9, draw_mode9_frame)
    ->Name("render_native/mode9")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(render_only, text, draw_text_frame)
    ->Name("render_native/text")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(scale_only, mode13, draw_mode13_frame)
    ->Name("scale_to_4_3/mode13")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(scale_only, mode9, draw_mode9_frame)
    ->Name("scale_to_4_3/mode9")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(scale_only, text, draw_text_frame)
    ->Name("scale_to_4_3/text")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(render_and_scale, mode13, draw_mode13_frame)
    ->Name("scan_out/mode13")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(render_and_scale, mode9, draw_mode9_frame)
    ->Name("scan_out/mode9")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(render_and_scale, text, draw_text_frame)
    ->Name("scan_out/text")
    ->Unit(benchmark::kMicrosecond);

// Two refreshes of the mode-13 frame, the second moved one pixel along every row, with
// the weights a 60 Hz frame gives them.
void blend_two(benchmark::State& state) {
  draw_mode13_frame();
  const platform::native_frame first = platform::render_native(display::view(), 0);
  platform::native_frame second = first;
  for (int y = 0; y < 200; ++y)
    std::rotate(second.indices.begin() + y * 320, second.indices.begin() + y * 320 + 1,
                second.indices.begin() + y * 320 + 320);
  const platform::native_frame* frames[] = {&first, &second};
  const std::int64_t weights[] = {3, 7};
  for (auto _ : state) {
    platform::colour_frame out = platform::blend_frames(frames, weights);
    benchmark::DoNotOptimize(out.pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * 320 * 200);
}
BENCHMARK(blend_two)->Name("motion_blend/mode13_two_refreshes")->Unit(benchmark::kMicrosecond);

// The presenters' share is 5 % of one core; at one frame per virtual refresh (70.086 a
// second) the window's render_native gets 5 % of a refresh period. A recording scales
// every frame too and keeps pace when a whole scan-out fits in one refresh period.
const double refresh_period = machine::to_seconds(machine::dots_per_refresh);
using bench::limit_kind;
const bench::ratio_line ratios[] = {
    {"render_native/mode13", limit_kind::seconds, 0.05 * refresh_period},
    {"render_native/mode9", limit_kind::seconds, 0.05 * refresh_period},
    {"render_native/text", limit_kind::seconds, 0.05 * refresh_period},
    {"scan_out/mode13", limit_kind::seconds, refresh_period},
    {"scan_out/mode9", limit_kind::seconds, refresh_period},
    {"scan_out/text", limit_kind::seconds, refresh_period},
    // A smooth frame at 60 Hz within the 5 % share of its period.
    {"motion_blend/mode13_two_refreshes", limit_kind::seconds, 0.05 / 60},
};

}  // namespace

int main(int argc, char** argv) { return bench::run_with_ratios(argc, argv, ratios); }
