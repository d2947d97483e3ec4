// The drawing primitives and block transfer, each next to a memset or memcpy of the
// bytes it touches, on the same memory in the same run. Bytes per second in the output
// count the pixels the primitive writes (and, for block transfer, also those it reads).
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstring>

#include "bench/bench_setup.h"
#include "bench/ratio_report.h"
#include "display/display.h"

namespace {

// A 4404-byte buffer as korvan4 holds one, big enough for both block sizes.
alignas(4) std::array<std::uint8_t, 4404> block_buffer;

void enter_mode(int mode) {
  bench::start_services();
  display::set_screen_mode(mode);
}

std::uint8_t* mode13_pixels() { return display::state().mode13_window.data(); }
std::uint8_t* mode9_page(int page) { return display::state().mode9_pages[page].data(); }

// ---- Primitives -------------------------------------------------------------------

void fill_box_mode13_screen(benchmark::State& state) {
  enter_mode(13);
  int colour = 0;
  for (auto _ : state) display::fill_box(0, 0, 319, 199, ++colour & 0xFF);
  state.SetBytesProcessed(state.iterations() * 320 * 200);
}

void fill_box_mode9_page(benchmark::State& state) {
  enter_mode(9);
  int colour = 0;
  for (auto _ : state) display::fill_box(0, 0, 639, 349, ++colour & 15);
  state.SetBytesProcessed(state.iterations() * 640 * 350);
}

// The glint's band clear: rows 187 to 199 of mode 13.
void fill_box_band_320x13(benchmark::State& state) {
  enter_mode(13);
  int colour = 0;
  for (auto _ : state) display::fill_box(0, 187, 319, 199, ++colour & 0xFF);
  state.SetBytesProcessed(state.iterations() * 320 * 13);
}

// korvan4's scroller shift: the band without its leftmost column, one place left.
void capture_put_319x13(benchmark::State& state) {
  enter_mode(13);
  for (auto _ : state) {
    display::capture_block(1, 187, 319, 199, block_buffer, 0);
    display::put_block(0, 187, block_buffer, 0, 3);
  }
  state.SetBytesProcessed(state.iterations() * 2 * 319 * 13);
}

void capture_319x13(benchmark::State& state) {
  enter_mode(13);
  for (auto _ : state) display::capture_block(1, 187, 319, 199, block_buffer, 0);
  state.SetBytesProcessed(state.iterations() * 319 * 13);
}

void put_319x13(benchmark::State& state) {
  enter_mode(13);
  display::capture_block(1, 187, 319, 199, block_buffer, 0);
  for (auto _ : state) display::put_block(0, 187, block_buffer, 0, 3);
  state.SetBytesProcessed(state.iterations() * 319 * 13);
}

// korvan5's scroller shift of one column: 1 x 12 captured and put one place left.
void capture_put_1x12(benchmark::State& state) {
  enter_mode(13);
  for (auto _ : state) {
    display::capture_block(200, 180, 200, 191, block_buffer, 0);
    display::put_block(199, 181, block_buffer, 0, 3);
  }
  state.SetBytesProcessed(state.iterations() * 2 * 12);
}

void copy_page_mode9(benchmark::State& state) {
  enter_mode(9);
  display::set_screen_mode(9, std::nullopt, 1, 0);
  for (auto _ : state) display::copy_page(1, 0);
  state.SetBytesProcessed(state.iterations() * 640 * 350);
}

void horizontal_line_mode13(benchmark::State& state) {
  enter_mode(13);
  int colour = 0;
  for (auto _ : state) display::draw_line(0, 100, 319, 100, ++colour & 0xFF);
  state.SetBytesProcessed(state.iterations() * 320);
}

void horizontal_line_mode9(benchmark::State& state) {
  enter_mode(9);
  int colour = 0;
  for (auto _ : state) display::draw_line(0, 100, 639, 100, ++colour & 15);
  state.SetBytesProcessed(state.iterations() * 640);
}

void set_pixel_mode13(benchmark::State& state) {
  enter_mode(13);
  int colour = 0;
  for (auto _ : state) display::set_pixel(319, 187, ++colour & 0xFF);
  state.SetBytesProcessed(state.iterations());
}

void set_pixel_mode9(benchmark::State& state) {
  enter_mode(9);
  int colour = 0;
  for (auto _ : state) display::set_pixel(320, 175, ++colour & 15);
  state.SetBytesProcessed(state.iterations());
}

// ---- Baselines: the same bytes of the same pages, by the C library ------------------

// memset of range(0) bytes of the mode-9 page 1 (big enough for every size here).
void baseline_memset(benchmark::State& state) {
  enter_mode(9);
  const auto bytes = static_cast<std::size_t>(state.range(0));
  std::uint8_t* target = mode9_page(1);
  int colour = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(target);
    std::memset(target, ++colour & 15, bytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// memcpy of range(0) bytes from page 1 to page 0 of mode 9.
void baseline_memcpy(benchmark::State& state) {
  enter_mode(9);
  const auto bytes = static_cast<std::size_t>(state.range(0));
  std::uint8_t* target = mode9_page(0);
  const std::uint8_t* source = mode9_page(1);
  for (auto _ : state) {
    benchmark::DoNotOptimize(target);
    benchmark::DoNotOptimize(source);
    std::memcpy(target, source, bytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// A capture and a put as two copies of range(0) bytes: screen to buffer, buffer back.
void baseline_memcpy_pair(benchmark::State& state) {
  enter_mode(13);
  const auto bytes = static_cast<std::size_t>(state.range(0));
  std::uint8_t* screen = mode13_pixels();
  std::uint8_t* buffer = block_buffer.data() + 4;
  for (auto _ : state) {
    benchmark::DoNotOptimize(screen);
    benchmark::DoNotOptimize(buffer);
    std::memcpy(buffer, screen + 1, bytes);
    benchmark::ClobberMemory();
    std::memcpy(screen, buffer, bytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * 2 * state.range(0));
}

BENCHMARK(fill_box_mode13_screen)->Name("fill_box/mode13_screen");
BENCHMARK(fill_box_mode9_page)->Name("fill_box/mode9_page");
BENCHMARK(fill_box_band_320x13)->Name("fill_box/band_320x13");
BENCHMARK(capture_put_319x13)->Name("capture_put/319x13");
BENCHMARK(capture_319x13)->Name("capture_block/319x13");
BENCHMARK(put_319x13)->Name("put_block/319x13");
BENCHMARK(capture_put_1x12)->Name("capture_put/1x12");
BENCHMARK(copy_page_mode9)->Name("copy_page/mode9");
BENCHMARK(horizontal_line_mode13)->Name("horizontal_line/mode13_320");
BENCHMARK(horizontal_line_mode9)->Name("horizontal_line/mode9_640");
BENCHMARK(set_pixel_mode13)->Name("set_pixel/mode13");
BENCHMARK(set_pixel_mode9)->Name("set_pixel/mode9");
BENCHMARK(baseline_memset)
    ->Name("memset")
    ->Arg(1)
    ->Arg(320)
    ->Arg(640)
    ->Arg(4160)
    ->Arg(64000)
    ->Arg(224000);
BENCHMARK(baseline_memcpy)->Name("memcpy")->Arg(4147)->Arg(224000);
BENCHMARK(baseline_memcpy_pair)->Name("memcpy_pair")->Arg(12)->Arg(4147);

// Every primitive within 4x of the C library on the bytes it touches.
constexpr double primitive_limit = 4;
constexpr bench::ratio_line ratios[] = {
    {"fill_box/mode13_screen", bench::limit_kind::times_baseline, primitive_limit, "memset/64000"},
    {"fill_box/mode9_page", bench::limit_kind::times_baseline, primitive_limit, "memset/224000"},
    {"fill_box/band_320x13", bench::limit_kind::times_baseline, primitive_limit, "memset/4160"},
    {"capture_put/319x13", bench::limit_kind::times_baseline, primitive_limit, "memcpy_pair/4147"},
    {"capture_block/319x13", bench::limit_kind::times_baseline, primitive_limit, "memcpy/4147"},
    {"put_block/319x13", bench::limit_kind::times_baseline, primitive_limit, "memcpy/4147"},
    {"capture_put/1x12", bench::limit_kind::times_baseline, primitive_limit, "memcpy_pair/12"},
    {"copy_page/mode9", bench::limit_kind::times_baseline, primitive_limit, "memcpy/224000"},
    {"horizontal_line/mode13_320", bench::limit_kind::times_baseline, primitive_limit,
     "memset/320"},
    {"horizontal_line/mode9_640", bench::limit_kind::times_baseline, primitive_limit, "memset/640"},
    {"set_pixel/mode13", bench::limit_kind::times_baseline, primitive_limit, "memset/1"},
    {"set_pixel/mode9", bench::limit_kind::times_baseline, primitive_limit, "memset/1"},
};

}  // namespace

int main(int argc, char** argv) { return bench::run_with_ratios(argc, argv, ratios); }
