// The pixel operations of the graphics modes: pixels, lines with their clipping, boxes,
// block capture and put, page copy. All work on the active page and share the last point.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "display/display.h"
#include "display/mode_table.h"
#include "services/errors.h"
#include "services/reals.h"

namespace display {

using services::single;

namespace {

// The text mode has no pixels: every drawing operation refuses it.
const mode_description& require_graphics(const display_state& s) {
  if (!is_graphics(*s.mode)) refuse(services::error_number::illegal_function_call);
  return *s.mode;
}

// A coordinate that is not a whole number of the 16-bit range: rounded a half to even
// into 32 bits, of which the low 16 bits count. Kept out of line, away from the usual case.
[[gnu::noinline]] std::int16_t to_coordinate_rounded(single value) {
  // The conversion raises error 6 beyond 32 bits; the call is charged before that.
  const float v = as_float(value);
  if (!(v >= -2147483648.0f && v < 2147483648.0f)) charge();
  const std::int32_t whole = services::to_int32(value);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(whole)));
}

// A whole number of the 16-bit range, the usual argument, is its own coordinate; it
// converts without side effects (-32768 takes the rounding path, which gives the same).
inline bool whole_coordinate(single value, std::int16_t& coordinate) {
  const float v = as_float(value);
  if (!(std::fabs(v) <= 32767.0f)) return false;
  const auto whole = static_cast<std::int32_t>(v);
  coordinate = static_cast<std::int16_t>(whole);
  return static_cast<float>(whole) == v;
}

// A real coordinate: nearest integer, a half to even, into 32 bits; the low 16 bits count.
inline std::int16_t to_coordinate(single value) {
  std::int16_t coordinate;
  return whole_coordinate(value, coordinate) ? coordinate : to_coordinate_rounded(value);
}

point to_point(single x, single y) {
  const std::int16_t px = to_coordinate(x);
  return {px, to_coordinate(y)};
}

// The side-effect-free conversion of a point with whole coordinates. The block transfers
// convert this way before their first call, so the coordinates stay in registers; when it
// fails they convert again through to_point, in the usual order.
inline bool whole_point(single x, single y, point& p) {
  // Both converted, whatever the first gives, so no branch sits between them.
  const bool whole_x = whole_coordinate(x, p.x);
  const bool whole_y = whole_coordinate(y, p.y);
  return whole_x && whole_y;
}

// A point given as integers: its low 16 bits, taken as they are.
inline point integer_point(int x, int y) {
  return {static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)};
}

// As unsigned comparisons: a negative coordinate becomes larger than any width.
bool on_screen(const mode_description& m, int x, int y) {
  return static_cast<unsigned>(x) < static_cast<unsigned>(m.width) &&
         static_cast<unsigned>(y) < static_cast<unsigned>(m.height);
}

// Two points converted in order, each becoming the last point as soon as it is converted.
struct point_pair {
  point first, second;
};
point_pair points_in_order(display_state& s, single x1, single y1, single x2, single y2) {
  const point first = to_point(x1, y1);
  s.last_point = first;
  const point second = to_point(x2, y2);
  s.last_point = second;
  return {first, second};
}

// The colour of a line or box: -1 stands for the foreground colour.
std::uint8_t drawing_colour(const display_state& s, int attribute) {
  return drawing_attribute(*s.mode, attribute == -1 ? s.foreground : attribute);
}

// ---- Line clipping in 16-bit arithmetic ------------------------------------------

int outcode(const mode_description& m, point p) {
  return (p.x < 0 ? 1 : 0) + (p.x > m.width - 1 ? 2 : 0) + (p.y < 0 ? 4 : 0) +
         (p.y > m.height - 1 ? 8 : 0);
}

// A clipping division in 16 bits.
// Kept: the PC refused it with error 6 when the dividend's magnitude has more than 14 bits
// beyond the divisor's, even where the quotient would fit; only absurd lines meet it.
std::int32_t clip_quotient(std::int32_t dividend, std::int16_t divisor) {
  const int excess = std::bit_width(static_cast<std::uint32_t>(std::abs(dividend))) -
                     std::bit_width(static_cast<std::uint32_t>(std::abs(divisor)));
  if (divisor == 0 || excess > 14) refuse(services::error_number::overflow);
  return dividend / divisor;  // truncates towards zero
}

// Where the segment from A to B meets the edge at across = edge: the new along-coordinate
// of A. With rounding of the remainder part, half up.
std::int16_t intersect(std::int16_t a_across, std::int16_t a_along, std::int16_t b_across,
                       std::int16_t b_along, std::int16_t edge) {
  const auto d = static_cast<std::int16_t>(b_across - a_across);
  const auto n = static_cast<std::int16_t>(b_along - a_along);
  const auto t = static_cast<std::int16_t>(edge - a_across);
  const auto q = static_cast<std::int16_t>(clip_quotient(n, d));
  const auto r = static_cast<std::int16_t>(n - q * d);
  const std::int32_t v = clip_quotient(2 * r * t, d);
  const std::int32_t h = v >= 0 ? (v + 1) >> 1 : v >> 1;
  return static_cast<std::int16_t>(a_along + q * t + h);
}

struct segment {
  point first{}, second{};
  bool second_moved_last = false;
};

// The outcode loop: moves one outside end onto one edge per round. False when nothing
// of the segment lies on the screen.
bool clip(const mode_description& m, segment& seg) {
  const auto right = static_cast<std::int16_t>(m.width - 1);
  const auto bottom = static_cast<std::int16_t>(m.height - 1);
  // Mended: rounded ends of huge lines could chase each other for ever; exact arithmetic
  // needs at most four rounds per end, so after 1000 the line is dropped.
  for (int round = 0; round < 1000; ++round) {
    const int c1 = outcode(m, seg.first);
    const int c2 = outcode(m, seg.second);
    if ((c1 | c2) == 0) return true;
    if ((c1 & c2) != 0) return false;
    point& a = c1 != 0 ? seg.first : seg.second;
    const point b = c1 != 0 ? seg.second : seg.first;
    seg.second_moved_last = c1 == 0;
    const int c = c1 != 0 ? c1 : c2;
    if (c & 1) {
      a.y = intersect(a.x, a.y, b.x, b.y, 0);
      a.x = 0;
    } else if (c & 2) {
      a.y = intersect(a.x, a.y, b.x, b.y, right);
      a.x = right;
    } else if (c & 4) {
      a.x = intersect(a.y, a.x, b.y, b.x, 0);
      a.y = 0;
    } else {
      a.x = intersect(a.y, a.x, b.y, b.x, bottom);
      a.y = bottom;
    }
  }
  return false;
}

// Draws a segment that lies on the screen by the line rule; returns the pixels set.
std::int64_t draw_segment(display_state& s, const segment& seg, std::uint8_t colour,
                          std::uint16_t style) {
  const mode_description& m = *s.mode;
  std::uint8_t* pixels = page_pixels(s, s.active_page);
  const int stride = m.width;
  point start = seg.first, end = seg.second;
  if (start.x == end.x) {
    if (seg.second_moved_last) std::swap(start, end);
  } else if (end.x < start.x) {
    std::swap(start, end);
  }
  const int dx = end.x - start.x;
  const int dy = std::abs(end.y - start.y);
  const int step_y = end.y >= start.y ? 1 : -1;
  int x = start.x, y = start.y;

  if (dy == 0 && style == solid_line) {
    std::memset(pixels + y * stride + x, colour, dx + 1);
    return dx + 1;
  }
  std::int64_t set = 0;
  auto plot = [&](int k) {
    if (style & (0x8000u >> (k & 15))) {
      pixels[y * stride + x] = colour;
      ++set;
    }
  };
  if (dx > dy) {
    // Kept: the error term steps a row once j * dy / dx + 3/4 reaches the next whole
    // number, the PC's early threshold, so the lines are the ones it drew.
    int e = 4 * dy - dx;
    for (int j = 0; j <= dx; ++j) {
      plot(j);
      if (e < 0) {
        e += 4 * dy;
      } else {
        e += 4 * (dy - dx);
        y += step_y;
      }
      ++x;
    }
  } else if (dx > 0) {
    int e = 4 * dx - dy;
    for (int j = 0; j <= dy; ++j) {
      plot(j);
      if (e < 0) {
        e += 4 * dx;
      } else {
        e += 4 * (dx - dy);
        ++x;
      }
      y += step_y;
    }
  } else {
    for (int j = 0; j <= dy; ++j) {
      plot(j);
      y += step_y;
    }
  }
  return set;
}

inline void line_between(display_state& s, point first, point second, int attribute,
                         std::int16_t style) {
  const std::uint8_t colour = drawing_colour(s, attribute);
  const mode_description& m = *s.mode;
  segment seg{first, second};
  std::int64_t set = 0;
  // Both ends on the screen: the clipper would leave the segment as it is.
  const bool inside = on_screen(m, first.x, first.y) && on_screen(m, second.x, second.y);
  if (inside && first.y == second.y && static_cast<std::uint16_t>(style) == solid_line) {
    // A solid row: one fill, whichever end comes first.
    const int left = std::min(first.x, second.x);
    const int run = std::abs(second.x - first.x) + 1;
    std::memset(page_pixels(s, s.active_page) + first.y * m.width + left, colour, run);
    set = run;
  } else if (inside || clip(m, seg)) {
    set = draw_segment(s, seg, colour, static_cast<std::uint16_t>(style));
  }
  s.line_style = solid_line;
  if (set > 0) note_visible_drawing(s);
  charge(single_pixels(m, set));
}

void store_word(std::uint8_t* at, int value) {
  at[0] = static_cast<std::uint8_t>(value & 0xFF);
  at[1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

int load_word(const std::uint8_t* at) { return at[0] | (at[1] << 8); }

// One row of a block: narrow rows (the scrollers' one-pixel columns) byte by byte, where a
// library call would cost more than the copy.
void copy_row(std::uint8_t* to, const std::uint8_t* from, int count) {
  if (count < 16) {
    for (int k = 0; k < count; ++k) to[k] = from[k];
  } else {
    std::memcpy(to, from, count);
  }
}

std::size_t data_size(const mode_description& m, int width, int height) {
  return static_cast<std::size_t>((width * m.bits_per_pixel + 7) / 8) * m.planes * height;
}

}  // namespace

void set_pixel(single x, single y, int attribute) {
  note_screen_used();
  display_state& s = state();
  const mode_description& m = require_graphics(s);
  const std::uint8_t colour = drawing_attribute(m, attribute);
  const point p = to_point(x, y);
  s.last_point = p;
  if (!on_screen(m, p.x, p.y)) {
    charge();
    return;
  }
  page_pixels(s, s.active_page)[p.y * m.width + p.x] = colour;
  note_visible_drawing(s);
  charge(single_pixels(m, 1));
}

std::int16_t read_pixel(single x, single y) {
  note_screen_used();
  const display_state& s = state();
  const mode_description& m = require_graphics(s);
  const point p = to_point(x, y);
  if (!on_screen(m, p.x, p.y)) {
    charge();
    return -1;
  }
  const std::int16_t attribute = page_pixels(s, s.active_page)[p.y * m.width + p.x];
  charge(single_pixels(m, 1));
  return attribute;
}

namespace {
// An operation's coordinates that are not all whole numbers convert after the checks that
// come before them, in the usual order. Out of line, so that the usual case keeps its
// arguments in registers across its first calls.
[[gnu::noinline]] void draw_line_rounded(single x1, single y1, single x2, single y2, int attribute,
                                         std::int16_t style) {
  note_screen_used();
  display_state& s = state();
  require_graphics(s);
  const auto [first, second] = points_in_order(s, x1, y1, x2, y2);
  line_between(s, first, second, attribute, style);
}
}  // namespace

void draw_line(single x1, single y1, single x2, single y2, int attribute, std::int16_t style) {
  point first{}, second{};
  const bool whole_first = whole_point(x1, y1, first);
  const bool whole_second = whole_point(x2, y2, second);
  if (!(whole_first && whole_second)) return draw_line_rounded(x1, y1, x2, y2, attribute, style);
  note_screen_used();
  display_state& s = state();
  require_graphics(s);
  s.last_point = second;
  line_between(s, first, second, attribute, style);
}

void draw_line_to(single x2, single y2, int attribute, std::int16_t style) {
  note_screen_used();
  display_state& s = state();
  require_graphics(s);
  const point first = s.last_point;
  const point second = to_point(x2, y2);
  s.last_point = second;
  line_between(s, first, second, attribute, style);
}

void fill_box(single x1, single y1, single x2, single y2, int attribute, std::int16_t /*style*/) {
  note_screen_used();
  display_state& s = state();
  const mode_description& m = require_graphics(s);
  const auto [first, second] = points_in_order(s, x1, y1, x2, y2);
  const std::uint8_t colour = drawing_colour(s, attribute);
  s.line_style = solid_line;

  int left = std::min(first.x, second.x), right = std::max(first.x, second.x);
  int top = std::min(first.y, second.y), bottom = std::max(first.y, second.y);
  if (right < 0 || left > m.width - 1 || bottom < 0 || top > m.height - 1) {
    charge();
    return;
  }
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, m.width - 1);
  bottom = std::min(bottom, m.height - 1);
  const int run = right - left + 1;
  std::uint8_t* pixels = page_pixels(s, s.active_page);
  for (int y = top; y <= bottom; ++y) std::memset(pixels + y * m.width + left, colour, run);
  note_visible_drawing(s);
  charge(bulk_pixels(m, static_cast<std::int64_t>(run) * (bottom - top + 1)));
}

std::size_t block_size(int width, int height) {
  return 4 + data_size(*state().mode, width, height);
}

namespace {
// A capture once its corners are converted.
inline void capture_rectangle(display_state& s, point first, point second,
                              std::span<std::uint8_t> buffer, std::size_t offset) {
  const mode_description& m = *s.mode;
  // Only rectangles wholly on the screen are captured.
  if (!on_screen(m, first.x, first.y) || !on_screen(m, second.x, second.y))
    refuse(services::error_number::illegal_function_call);
  const int left = std::min(first.x, second.x), top = std::min(first.y, second.y);
  const int width = std::abs(second.x - first.x) + 1;
  const int height = std::abs(second.y - first.y) + 1;
  const std::size_t size = 4 + data_size(m, width, height);
  if (offset > buffer.size() || buffer.size() - offset < size)
    refuse(services::error_number::illegal_function_call);

  std::uint8_t* block = buffer.data() + offset;
  store_word(block, width * m.bits_per_pixel);
  store_word(block + 2, height);
  std::uint8_t* data = block + 4;
  const std::uint8_t* pixels = page_pixels(s, s.active_page);
  // The stride in a local: the byte stores below could otherwise alias the mode record.
  const int stride = m.width, planes = m.planes;
  if (planes == 1) {
    const std::uint8_t* from = pixels + top * stride + left;
    if (width == 1) {
#pragma GCC unroll 4
      for (int r = 0; r < height; ++r, from += stride) data[r] = *from;
    } else {
      for (int r = 0; r < height; ++r, from += stride, data += width) copy_row(data, from, width);
    }
  } else {
    // Mode 9: each row as its four bit planes in turn, plane 0 first, bit 7 leftmost.
    const int plane_bytes = (width + 7) / 8;
    std::memset(data, 0, size - 4);
    for (int r = 0; r < height; ++r) {
      const std::uint8_t* row = pixels + (top + r) * stride + left;
      std::uint8_t* out = data + r * plane_bytes * planes;
      for (int x = 0; x < width; ++x) {
        const std::uint8_t bit = static_cast<std::uint8_t>(0x80 >> (x & 7));
        for (int plane = 0; plane < planes; ++plane)
          if (row[x] & (1 << plane)) out[plane * plane_bytes + x / 8] |= bit;
      }
    }
  }
  charge(bulk_pixels(m, static_cast<std::int64_t>(width) * height));
}

// As draw_line_rounded: coordinates that are not whole numbers, in the usual order.
[[gnu::noinline]] void capture_block_rounded(single x1, single y1, single x2, single y2,
                                             std::span<std::uint8_t> buffer, std::size_t offset) {
  note_screen_used();
  display_state& s = state();
  require_graphics(s);
  const auto [first, second] = points_in_order(s, x1, y1, x2, y2);
  capture_rectangle(s, first, second, buffer, offset);
}
}  // namespace

namespace {
inline void capture_between(point first, point second, std::span<std::uint8_t> buffer,
                            std::size_t offset) {
  note_screen_used();
  display_state& s = state();
  require_graphics(s);
  s.last_point = second;
  capture_rectangle(s, first, second, buffer, offset);
}
}  // namespace

void capture_block(single x1, single y1, single x2, single y2, std::span<std::uint8_t> buffer,
                   std::size_t offset) {
  point first{}, second{};
  const bool whole_first = whole_point(x1, y1, first);
  const bool whole_second = whole_point(x2, y2, second);
  if (!(whole_first && whole_second)) return capture_block_rounded(x1, y1, x2, y2, buffer, offset);
  capture_between(first, second, buffer, offset);
}

namespace {
// One byte per row from one column to another; the scrollers' twelve rows unrolled.
inline void copy_column(std::uint8_t* to, int to_stride, const std::uint8_t* from, int from_stride,
                        int height) {
  if (height == 12) {
#pragma GCC unroll 12
    for (int r = 0; r < 12; ++r) to[r * to_stride] = from[r * from_stride];
    return;
  }
  for (int r = 0; r < height; ++r) to[r * to_stride] = from[r * from_stride];
}

[[gnu::noinline]] void capture_whole_rectangle(point first, point second,
                                               std::span<std::uint8_t> buffer, std::size_t offset) {
  capture_between(first, second, buffer, offset);
}
}  // namespace

void capture_whole_block(int x1, int y1, int x2, int y2, std::span<std::uint8_t> buffer,
                         std::size_t offset) {
  const point first = integer_point(x1, y1), second = integer_point(x2, y2);
  display_state& s = state();
  // The scrollers' usual block, one column in mode 13: the same checks and the same
  // charge as the general capture, without its loops. Anything else, a refusal included,
  // takes the general path, before which nothing here has changed.
  if (s.mode == &graphics_mode_13 && first.x == second.x) {
    const int width = graphics_mode_13.width;
    const int top = std::min(first.y, second.y);
    const int height = std::abs(second.y - first.y) + 1;
    const bool fits = on_screen(graphics_mode_13, first.x, first.y) &&
                      on_screen(graphics_mode_13, second.x, second.y) && offset <= buffer.size() &&
                      buffer.size() - offset >= static_cast<std::size_t>(4 + height);
    if (fits) {
      note_screen_used();
      s.last_point = second;
      std::uint8_t* block = buffer.data() + offset;
      store_word(block, 8);
      store_word(block + 2, height);
      copy_column(block + 4, 1, s.mode13_window.data() + top * width + first.x, width, height);
      charge(work{.mode13_pixels = height});
      return;
    }
  }
  capture_whole_rectangle(first, second, buffer, offset);
}

namespace {
// A put once its place is converted and its put mode checked.
inline void put_at(display_state& s, point p, std::span<const std::uint8_t> buffer,
                   std::size_t offset, int put_mode) {
  const mode_description& m = *s.mode;
  if (offset > buffer.size() || buffer.size() - offset < 4)
    refuse(services::error_number::illegal_function_call);
  const std::uint8_t* block = buffer.data() + offset;
  // Mode 13's eight bits per pixel as a constant divisor: a shift, where a division by the
  // mode's field would cost more than a one-column block's copy.
  const int row_bits = load_word(block);
  const int width = m.bits_per_pixel == 8 ? row_bits / 8 : row_bits / m.bits_per_pixel;
  const int height = load_word(block + 2);
  if (!on_screen(m, p.x, p.y) || !on_screen(m, p.x + width - 1, p.y + height - 1))
    refuse(services::error_number::illegal_function_call);
  // Mended: a header promising more pixels than the buffer holds read past it; refused.
  if (buffer.size() - offset < 4 + data_size(m, width, height))
    refuse(services::error_number::illegal_function_call);

  const std::uint8_t* in = block + 4;
  // Mode and stride in locals: the byte stores below could otherwise alias the mode record.
  const int stride = m.width, planes = m.planes;
  const auto combine = m.combine;
  std::uint8_t* row = page_pixels(s, s.active_page) + p.y * stride + p.x;
  if (planes == 1 && put_mode == 3) {
    if (width == 1) {
#pragma GCC unroll 4
      for (int r = 0; r < height; ++r, row += stride) *row = in[r];
    } else {
      for (int r = 0; r < height; ++r, row += stride, in += width) copy_row(row, in, width);
    }
  } else if (planes == 1) {
    for (int r = 0; r < height; ++r, row += stride, in += width)
      for (int c = 0; c < width; ++c) row[c] = combine(in[c], row[c], put_mode);
  } else {
    const int plane_bytes = (width + 7) / 8;
    for (int r = 0; r < height; ++r, row += stride, in += plane_bytes * planes) {
      for (int c = 0; c < width; ++c) {
        std::uint8_t attribute = 0;
        for (int plane = 0; plane < planes; ++plane)
          if (in[plane * plane_bytes + c / 8] & (0x80 >> (c & 7))) attribute |= 1 << plane;
        row[c] = combine(attribute, row[c], put_mode);
      }
    }
  }
  if (width > 0 && height > 0) note_visible_drawing(s);
  charge(bulk_pixels(m, static_cast<std::int64_t>(width) * height));
}

// As draw_line_rounded: a place that is not whole numbers, in the usual order.
[[gnu::noinline]] void put_block_rounded(single x, single y, std::span<const std::uint8_t> buffer,
                                         std::size_t offset, int put_mode) {
  note_screen_used();
  display_state& s = state();
  require_graphics(s);
  if (put_mode < 0 || put_mode > 4) refuse(services::error_number::illegal_function_call);
  const point p = to_point(x, y);
  s.last_point = p;
  put_at(s, p, buffer, offset, put_mode);
}
}  // namespace

namespace {
inline void put_at_point(point p, std::span<const std::uint8_t> buffer, std::size_t offset,
                         int put_mode) {
  note_screen_used();
  display_state& s = state();
  require_graphics(s);
  if (put_mode < 0 || put_mode > 4) refuse(services::error_number::illegal_function_call);
  s.last_point = p;
  put_at(s, p, buffer, offset, put_mode);
}
}  // namespace

void put_block(single x, single y, std::span<const std::uint8_t> buffer, std::size_t offset,
               int put_mode) {
  point p{};
  if (!whole_point(x, y, p)) return put_block_rounded(x, y, buffer, offset, put_mode);
  put_at_point(p, buffer, offset, put_mode);
}

namespace {
[[gnu::noinline]] void put_whole_rectangle(point p, std::span<const std::uint8_t> buffer,
                                           std::size_t offset, int put_mode) {
  put_at_point(p, buffer, offset, put_mode);
}
}  // namespace

void put_whole_block(int x, int y, std::span<const std::uint8_t> buffer, std::size_t offset,
                     int put_mode) {
  const point p = integer_point(x, y);
  display_state& s = state();
  // As in capture_whole_block: one column replacing the screen's pixels in mode 13.
  if (s.mode == &graphics_mode_13 && put_mode == 3 && offset <= buffer.size() &&
      buffer.size() - offset >= 4) {
    const std::uint8_t* block = buffer.data() + offset;
    const int width = graphics_mode_13.width;
    const int height = load_word(block + 2);
    const bool fits = load_word(block) / 8 == 1 && height > 0 &&
                      on_screen(graphics_mode_13, p.x, p.y) &&
                      on_screen(graphics_mode_13, p.x, p.y + height - 1) &&
                      buffer.size() - offset >= static_cast<std::size_t>(4 + height);
    if (fits) {
      note_screen_used();
      s.last_point = p;
      copy_column(s.mode13_window.data() + p.y * width + p.x, width, block + 4, 1, height);
      note_visible_drawing(s);
      charge(work{.mode13_pixels = height});
      return;
    }
  }
  put_whole_rectangle(p, buffer, offset, put_mode);
}

void copy_page(int source, int destination) {
  note_screen_used();
  display_state& s = state();
  const mode_description& m = require_graphics(s);
  auto valid = [&m](int page) { return page >= 0 && page <= 255 && page <= m.last_page; };
  if (!valid(source) || !valid(destination)) refuse(services::error_number::illegal_function_call);
  if (source == destination) {
    charge();
    return;
  }
  const std::size_t pixels = static_cast<std::size_t>(m.width) * m.height;
  std::memcpy(page_pixels(s, destination), page_pixels(s, source), pixels);
  if (destination == s.visible_page) ++s.visible_changes;
  charge(bulk_pixels(m, static_cast<std::int64_t>(pixels)));
}

std::uint8_t visible_pixel(const display_state& s, int x, int y) {
  const mode_description& m = *s.mode;
  if (!is_graphics(m) || !on_screen(m, x, y)) return 0;
  return page_pixels(s, s.visible_page)[y * m.width + x];
}

}  // namespace display
