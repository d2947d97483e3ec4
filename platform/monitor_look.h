#pragma once
// The looks a frame can be shown in. `sharp` is scale_to_4_3 itself. `vga` is the
// picture as a VGA monitor at 31 kHz drew it: each source line as the scanlines the
// monitor traced for it (two for a 200-line mode, one for 350 lines and for text at 400),
// each scanline a beam whose height grows with its brightness, softened a little across,
// with a faint glow around bright parts. It is computed from the scaled picture's sizes
// alone, in integers through tables made once per size: the same bytes on every run.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/frame_render.h"
#include "platform/motion.h"

namespace platform {

enum class look { sharp, vga };

// "sharp" or "vga"; nothing for any other name.
std::optional<look> look_named(std::string_view name);
const char* name_of(look l);

// The look KORVAN_LOOK asks for: sharp when it is unset or empty. Throws
// std::invalid_argument, naming the value, for any other word.
look look_from_environment();

// The scanlines a VGA monitor traced for a frame of this many lines: 200-line modes
// are drawn twice per line.
int scanlines_of(int source_height);

// Whether the vga look can show scanlines at this height of the 4:3 picture: it needs at
// least two output lines per scanline, else the picture is shown sharp.
bool scanlines_fit(int source_height, int shown_height);

// Says on standard error, once a process, that the vga look is shown sharp at this size.
void say_shown_sharp(int source_height, int shown_height);

// Where the colour bytes of one pixel lie in an output buffer; `alpha` (or a padding
// byte) is set to 255, -1 when there is none.
struct pixel_layout {
  int bytes = 3, red = 0, green = 1, blue = 2, alpha = -1;
};
constexpr pixel_layout rgb_layout{3, 0, 1, 2, -1};  // rgb8
constexpr pixel_layout rgba_layout{4, 0, 1, 2, 3};  // a canvas's ImageData
constexpr pixel_layout xrgb_layout{4, 2, 1, 0, 3};  // 0xXXRRGGBB in little-endian memory

// Output rows [first, end) that a call changed.
struct row_span {
  int first = 0, end = 0;
  bool empty() const { return end <= first; }
};

// The vga look of one output size, and what it keeps between frames so that only the
// output rows whose source lines (or their glow) changed are computed again.
struct monitor_look {
  struct column {
    int first, second;
    std::uint32_t weight;  // of the second, 0 to 256
  };
  struct row {
    int upper_line, lower_line;    // source lines of the scanlines above and below, -1 none
    int upper_table, lower_table;  // their beam tables
    int glow_line;                 // the source line whose glow lies here
    int both_table;                // where both scanlines are of one line: their sum's table
  };
  int source_width = 0, source_height = 0, width = 0, height = 0;
  pixel_layout layout;
  pixel_rect shown;
  int scanlines = 0;
  bool fits = false;           // false: the picture is drawn sharp (scanlines_fit)
  std::vector<column> across;  // one per shown column
  // A row's light is spread across from a pool of words, 4 bytes in the layout's order
  // each: the light per source pixel, then per blend weight the blend of each pixel with
  // the next. Each shown column is one word of it (`gather`); where the plan has too many
  // weights for that, `gather` is empty and the blends are mixed column by column.
  std::vector<std::uint32_t> blend_weights;
  std::vector<std::uint32_t> gather;
  std::vector<std::uint32_t> pool;
  // Per source pixel, the shown columns [column_reaching, column_past) that read it.
  std::vector<int> column_reaching, column_past;
  std::vector<row> down;  // one per shown row
  // Per row phase, the light a scanline gives that row for each component value.
  std::vector<std::array<std::uint8_t, 256>> tables;
  // Per pair of tables of a row whose scanlines show one line, the light of both.
  std::vector<std::array<std::uint8_t, 256>> both_tables;
  int glow_radius_across = 0, glow_radius_down = 0;
  std::uint64_t glow_multiplier = 0;  // the glow's sum to a component, in 1/2^32

  // Per source line and pixel, 4 bytes in the layout's order: the glow.
  std::vector<std::uint8_t> glow_rows;
  std::vector<std::uint16_t> glow_across_sums;  // per source pixel and component
  std::vector<std::uint32_t> glow_scratch, glow_sum;
  // The source as drawn, in colours, and what the last indexed frame was.
  std::vector<rgb8> colours, black_line, line_scratch;
  std::vector<std::uint8_t> drawn_indices;
  std::array<rgb8, 256> drawn_palette{};
  bool drawn_indexed = false;
  bool drawn_any = false;
  std::vector<std::uint8_t> line_changed, glow_changed, row_changed;
  std::vector<std::pair<int, int>> row_parts;
  // Per source line and pixel, whether its colour (of a changed line) or its glow (of a
  // line whose glow changed) changed, and per line the span of its changed pixels.
  std::vector<std::uint8_t> pixel_changed, glow_pixel_changed;
  std::vector<int> changed_first, changed_end;
};

// Plans the look for frames of source size at the output size, unless it is planned for
// them already; returns whether the plan changed (the output is then drawn whole).
bool plan_monitor_look(monitor_look& m, int source_width, int source_height, int width, int height,
                       pixel_layout layout);

// Brings `pixels` (the whole output, `pitch` bytes a row, made by this look before) to
// the frame in the vga look and returns the rows it changed; after a new plan every row,
// the letterbox black. The look must fit (m.fits).
row_span draw_monitor_look(monitor_look& m, const native_frame& frame, std::uint8_t* pixels,
                           std::ptrdiff_t pitch);
// The same of a picture in colours (a blend of refreshes): the look is made of the source's
// colours alone, so an indexed frame and its colours give the same bytes.
row_span draw_monitor_look(monitor_look& m, const colour_frame& frame, std::uint8_t* pixels,
                           std::ptrdiff_t pitch);

// The frame at width x height in a look, letterboxed as scale_to_4_3 does; vga falls
// back to sharp where its scanlines do not fit.
std::vector<rgb8> scale_in_look(const native_frame& frame, int width, int height, look l);

}  // namespace platform
