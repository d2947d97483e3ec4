// The vga look (platform/monitor_look.h) at 1920x1440: a whole picture (a new palette,
// as in a fade) and the band a scroller changes at each refresh, beside the sharp
// scaling of the same pictures. The window draws one such frame per host refresh.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/ratio_report.h"
#include "machine/clock.h"
#include "platform/frame_render.h"
#include "platform/monitor_look.h"

namespace {

constexpr int width = 1920, height = 1440;

// A picture of many colours, and the same with a band of `rows` lines moved one pixel
// left, as a scroller moves its band.
platform::native_frame picture(int source_width, int source_height, int shift, int band_top,
                               int rows) {
  platform::native_frame f;
  f.width = source_width, f.height = source_height;
  f.indices.resize(static_cast<std::size_t>(source_width) * source_height);
  f.palette.resize(256);
  for (int i = 0; i < 256; ++i)
    f.palette[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                    static_cast<std::uint8_t>(i * 7)};
  for (int y = 0; y < source_height; ++y)
    for (int x = 0; x < source_width; ++x) {
      const int moved = y >= band_top && y < band_top + rows ? x + shift : x;
      f.indices[y * source_width + x] = static_cast<std::uint8_t>((moved / 3 + y) * 37 % 256);
    }
  return f;
}

// The look drawn from a, then from b and a in turns, one drawing an iteration.
void draw_in_turns(benchmark::State& state, const platform::native_frame& a,
                   const platform::native_frame& b) {
  platform::monitor_look m;
  platform::plan_monitor_look(m, a.width, a.height, width, height, platform::xrgb_layout);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * height * 4);
  platform::draw_monitor_look(m, a, out.data(), width * 4);
  bool odd = false;
  for (auto _ : state) {
    odd = !odd;
    benchmark::DoNotOptimize(platform::draw_monitor_look(m, odd ? b : a, out.data(), width * 4));
  }
}

// Every refresh a new palette: each output row is computed again.
void whole_picture(benchmark::State& state, int source_width, int source_height) {
  platform::native_frame a = picture(source_width, source_height, 0, 0, 0), b = a;
  for (auto& c : b.palette) c.red = static_cast<std::uint8_t>(c.red ^ 1);
  draw_in_turns(state, a, b);
}

// A band of 21 lines moves every refresh: korvan5's wave scroller changes lines 176 to 196.
void scroller_band(benchmark::State& state) {
  const platform::native_frame a = picture(320, 200, 0, 176, 21);
  const platform::native_frame b = picture(320, 200, 1, 176, 21);
  draw_in_turns(state, a, b);
}

void sharp_whole_picture(benchmark::State& state) {
  const platform::native_frame a = picture(320, 200, 0, 0, 0);
  const platform::scaling_plan plan = platform::plan_scaling(320, 200, width, height);
  std::vector<platform::rgb8> out(static_cast<std::size_t>(width) * height);
  for (auto _ : state)
    benchmark::DoNotOptimize(platform::scale_region(plan, a, {0, 0, 320, 200}, out.data()));
}

void plan_only(benchmark::State& state) {
  for (auto _ : state) {
    platform::monitor_look m;
    benchmark::DoNotOptimize(
        platform::plan_monitor_look(m, 320, 200, width, height, platform::xrgb_layout));
  }
}

BENCHMARK_CAPTURE(whole_picture, mode13, 320, 200)
    ->Name("vga_look/whole/mode13")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(whole_picture, mode9, 640, 350)
    ->Name("vga_look/whole/mode9")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(whole_picture, text, 720, 400)
    ->Name("vga_look/whole/text")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(scroller_band)->Name("vga_look/band_21/mode13")->Unit(benchmark::kMillisecond);
BENCHMARK(sharp_whole_picture)->Name("sharp/whole/mode13")->Unit(benchmark::kMillisecond);
BENCHMARK(plan_only)->Name("vga_look/plan/mode13")->Unit(benchmark::kMillisecond);

// The window's share is 5 % of a core: at 60 host refreshes a second, 833 µs a frame.
const bench::ratio_line ratios[] = {
    {"vga_look/band_21/mode13", bench::limit_kind::seconds, 0.05 / 60},
};

}  // namespace

int main(int argc, char** argv) { return bench::run_with_ratios(argc, argv, ratios); }
