#include "web/gif_encoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <string_view>

namespace web {
namespace {

constexpr int largest_code = 4095;  // codes have at most 12 bits

void put_byte(std::vector<std::uint8_t>& out, int value) {
  out.push_back(static_cast<std::uint8_t>(value));
}
void put_word(std::vector<std::uint8_t>& out, int value) {
  put_byte(out, value & 0xFF);
  put_byte(out, (value >> 8) & 0xFF);
}

// Codes into bytes, least significant bit first.
struct bit_writer {
  std::vector<std::uint8_t>& out;
  std::uint32_t bits = 0;
  int count = 0;
  void put(int code, int width) {
    bits |= static_cast<std::uint32_t>(code) << count;
    count += width;
    while (count >= 8) {
      out.push_back(static_cast<std::uint8_t>(bits));
      bits >>= 8;
      count -= 8;
    }
  }
  void flush() {
    if (count > 0) out.push_back(static_cast<std::uint8_t>(bits));
    bits = 0;
    count = 0;
  }
};

// The string table: (prefix code, next index) to code, open addressing over a table
// twice the codes' number; emptied at every clear.
struct string_table {
  static constexpr std::size_t size = 8192;
  std::array<std::uint32_t, size> keys;  // prefix << 8 | index, plus one; 0 is empty
  std::array<std::uint16_t, size> codes;
  void clear() { keys.fill(0); }
  static std::size_t slot_of(std::uint32_t key) { return (key * 2654435761u) >> 19; }
  // The code of the string, or -1; `slot` is left where it would go.
  int find(std::uint32_t key, std::size_t& slot) const {
    slot = slot_of(key);
    while (keys[slot] != 0) {
      if (keys[slot] == key) return codes[slot];
      slot = (slot + 1) & (size - 1);
    }
    return -1;
  }
};

}  // namespace

std::vector<std::uint8_t> lzw_compress(std::span<const std::uint8_t> indices, int min_code_size) {
  std::vector<std::uint8_t> out;
  out.reserve(indices.size() / 2 + 16);
  bit_writer writer{out};
  const int clear_code = 1 << min_code_size, end_code = clear_code + 1;
  static string_table table;  // 48 KB, too large for a browser's stack
  table.clear();
  int width = min_code_size + 1, next_code = end_code + 1;
  writer.put(clear_code, width);
  if (indices.empty()) {
    writer.put(end_code, width);
    writer.flush();
    return out;
  }
  int prefix = indices[0];
  for (std::size_t i = 1; i < indices.size(); ++i) {
    const int index = indices[i];
    const std::uint32_t key = (static_cast<std::uint32_t>(prefix) << 8 | index) + 1;
    std::size_t slot;
    const int found = table.find(key, slot);
    if (found >= 0) {
      prefix = found;
      continue;
    }
    writer.put(prefix, width);
    // The decoder adds this string when it reads the next code, so the width grows once
    // the code after the one added would not fit.
    table.keys[slot] = key;
    table.codes[slot] = static_cast<std::uint16_t>(next_code);
    ++next_code;
    if (next_code > (1 << width) && width < 12) ++width;
    if (next_code > largest_code) {
      writer.put(clear_code, width);
      table.clear();
      width = min_code_size + 1;
      next_code = end_code + 1;
    }
    prefix = index;
  }
  writer.put(prefix, width);
  // The decoder adds a string for the last code too, and may widen its codes before the
  // end code.
  if (next_code == (1 << width) && width < 12) ++width;
  writer.put(end_code, width);
  writer.flush();
  return out;
}

namespace {

// The rectangle in which two pictures differ; empty when they are the same.
platform::pixel_rect changed_rect(std::span<const platform::rgb8> before,
                                  std::span<const platform::rgb8> after, int width, int height) {
  const auto row_same = [&](int y) {
    const std::size_t at = static_cast<std::size_t>(y) * width;
    return std::memcmp(before.data() + at, after.data() + at, width * sizeof(platform::rgb8)) == 0;
  };
  int top = 0, bottom = height;
  while (top < bottom && row_same(top)) ++top;
  if (top == bottom) return {};
  while (row_same(bottom - 1)) --bottom;
  int left = width, right = 0;
  for (int y = top; y < bottom; ++y) {
    const platform::rgb8* a = before.data() + static_cast<std::size_t>(y) * width;
    const platform::rgb8* b = after.data() + static_cast<std::size_t>(y) * width;
    int l = 0;
    while (l < left && a[l] == b[l]) ++l;
    left = std::min(left, l);
    int r = width;
    while (r > right && a[r - 1] == b[r - 1]) --r;
    right = std::max(right, r);
  }
  return {left, top, right, bottom};
}

// Writes the waiting rectangle of the current picture, on view for `delay` centiseconds.
void write_waiting(gif_animation& gif, long delay) {
  const platform::pixel_rect r = gif.waiting;
  const int w = r.right - r.left, h = r.bottom - r.top;
  // The colours of the rectangle, in order of first use, and each pixel's index. A
  // picture of a frame has at most 256; past that (which a frame never gives) a colour
  // takes the nearest one already in the table.
  constexpr std::size_t slots = 1024;
  std::array<std::uint32_t, slots> seen_colour;  // colour + 1; 0 is empty
  std::array<std::uint8_t, slots> seen_index;
  seen_colour.fill(0);
  std::vector<platform::rgb8> table;
  std::vector<std::uint8_t> indices(static_cast<std::size_t>(w) * h);
  std::uint32_t last_colour = 0;
  std::uint8_t last_index = 0;
  std::size_t at = 0;
  for (int y = r.top; y < r.bottom; ++y) {
    const platform::rgb8* row = gif.current.data() + static_cast<std::size_t>(y) * gif.width;
    for (int x = r.left; x < r.right; ++x) {
      const platform::rgb8 c = row[x];
      const std::uint32_t colour = (c.red << 16 | c.green << 8 | c.blue) + 1u;
      if (colour != last_colour) {
        std::size_t slot = (colour * 2654435761u) >> 22;
        while (seen_colour[slot] != 0 && seen_colour[slot] != colour) slot = (slot + 1) % slots;
        if (seen_colour[slot] == 0) {
          if (table.size() < 256) {
            seen_index[slot] = static_cast<std::uint8_t>(table.size());
            table.push_back(c);
          } else {
            int best = 0, best_distance = std::numeric_limits<int>::max();
            for (std::size_t i = 0; i < table.size(); ++i) {
              const int dr = table[i].red - c.red, dg = table[i].green - c.green,
                        db = table[i].blue - c.blue;
              const int distance = dr * dr + dg * dg + db * db;
              if (distance < best_distance) {
                best_distance = distance;
                best = static_cast<int>(i);
              }
            }
            seen_index[slot] = static_cast<std::uint8_t>(best);
          }
          seen_colour[slot] = colour;
        }
        last_colour = colour;
        last_index = seen_index[slot];
      }
      indices[at++] = last_index;
    }
  }
  int bits = 1;
  while ((std::size_t{1} << bits) < table.size()) ++bits;
  table.resize(std::size_t{1} << bits, platform::rgb8{0, 0, 0});

  std::vector<std::uint8_t>& out = gif.bytes;
  // The picture stays on view (disposal: left in place) for its delay.
  put_byte(out, 0x21);
  put_byte(out, 0xF9);
  put_byte(out, 4);
  put_byte(out, 1 << 2);
  put_word(out, static_cast<int>(std::clamp<long>(delay, 0, 0xFFFF)));
  put_byte(out, 0);
  put_byte(out, 0);
  // The image, with its own colour table.
  put_byte(out, 0x2C);
  put_word(out, r.left);
  put_word(out, r.top);
  put_word(out, w);
  put_word(out, h);
  put_byte(out, 0x80 | (bits - 1));
  for (const platform::rgb8& c : table) {
    put_byte(out, c.red);
    put_byte(out, c.green);
    put_byte(out, c.blue);
  }
  const int min_code_size = std::max(2, bits);
  put_byte(out, min_code_size);
  const std::vector<std::uint8_t> codes = lzw_compress(indices, min_code_size);
  for (std::size_t i = 0; i < codes.size(); i += 255) {
    const std::size_t n = std::min<std::size_t>(255, codes.size() - i);
    put_byte(out, static_cast<int>(n));
    out.insert(out.end(), codes.begin() + static_cast<std::ptrdiff_t>(i),
               codes.begin() + static_cast<std::ptrdiff_t>(i + n));
  }
  put_byte(out, 0);
  ++gif.frames_written;
}

}  // namespace

gif_animation begin_gif(int width, int height, bool loop) {
  gif_animation gif;
  gif.width = width;
  gif.height = height;
  std::vector<std::uint8_t>& out = gif.bytes;
  for (const char c : std::string_view("GIF89a")) put_byte(out, c);
  put_word(out, width);
  put_word(out, height);
  put_byte(out, 0);  // no global colour table: every picture brings its own
  put_byte(out, 0);  // background colour
  put_byte(out, 0);  // pixel aspect: not given
  if (loop) {
    // The application extension that makes players loop, with a count of 0: for ever.
    put_byte(out, 0x21);
    put_byte(out, 0xFF);
    put_byte(out, 11);
    for (const char c : std::string_view("NETSCAPE2.0")) put_byte(out, c);
    put_byte(out, 3);
    put_byte(out, 1);
    put_word(out, 0);
    put_byte(out, 0);
  }
  gif.current.assign(static_cast<std::size_t>(width) * height, platform::rgb8{0, 0, 0});
  return gif;
}

void add_picture(gif_animation& gif, std::span<const platform::rgb8> picture, long start) {
  // The first picture is written whole; a later one as what changed.
  const platform::pixel_rect changed =
      gif.any ? changed_rect(gif.current, picture, gif.width, gif.height)
              : platform::pixel_rect{0, 0, gif.width, gif.height};
  if (changed.empty()) return;
  if (gif.any && start > gif.waiting_start) {
    write_waiting(gif, start - gif.waiting_start);
    gif.waiting = changed;
  } else {
    // The picture before is never seen: this one takes its place, over both rectangles.
    gif.waiting = gif.any ? platform::united(gif.waiting, changed) : changed;
  }
  gif.waiting_start = start;
  gif.any = true;
  std::copy(picture.begin(), picture.end(), gif.current.begin());
}

std::vector<std::uint8_t> finish_gif(gif_animation& gif, long end) {
  if (!gif.any) add_picture(gif, gif.current, 0);
  write_waiting(gif, std::max(1L, end - gif.waiting_start));
  put_byte(gif.bytes, 0x3B);
  return std::move(gif.bytes);
}

}  // namespace web
