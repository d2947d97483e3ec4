/*
 * Turns a graphics frame of palette indices into the escape sequences that paint it in real
 * pixels. update_pixel_picture drives the rest: it lays the picture out anew when a size changes,
 * finds the frame rows that differ from the last frame, scales the cell rows they touch with
 * band_image and encodes them through sixel_image or kitty_image. The pixel_picture carries the
 * last frame, the layout and the scaling spans from call to call, so it must match what the
 * terminal really shows; clearing its drawn flag forces a full repaint.
 */
#include "platform/terminal/terminal_pixels.h"

#include <zlib.h>

#include <algorithm>
#include <bitset>
#include <cmath>

namespace platform {
namespace {

constexpr int sixel_registers = 256;
// The image protocol takes its data in pieces of at most this many base64 characters.
constexpr std::size_t kitty_chunk = 4096;

// Takes a row and column counted from 0; the terminal counts from 1, hence the added ones.
std::string cursor_to(int row, int column) {
  return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}

// The index of the frame pixel a picture pixel shows: the nearest, or when shrinking
// the one that stands out of what it covers, else the most covered one.
std::uint16_t picture_pixel(const native_frame& frame, const axis_span& across,
                            const axis_span& down) {
  // Picks the frame pixel with the largest weight in the span; on a tie max_element gives the
  // first, so the left or upper one wins.
  const auto nearest = [&](const axis_span& span) {
    return span.first +
           static_cast<int>(std::max_element(span.weights.begin(), span.weights.end()) -
                            span.weights.begin());
  };
  const int x = nearest(across), y = nearest(down);
  const std::uint16_t centre = frame.indices[static_cast<std::size_t>(y) * frame.width + x];
  // One frame pixel each way means there is nothing to weigh up, so the averaging below is left
  // out.
  if (across.weights.size() == 1 && down.weights.size() == 1) return centre;
  float red = 0, green = 0, blue = 0;
  for (std::size_t dy = 0; dy < down.weights.size(); ++dy)
    for (std::size_t dx = 0; dx < across.weights.size(); ++dx) {
      const rgb8 c =
          frame.palette[frame.indices[static_cast<std::size_t>(down.first + dy) * frame.width +
                                      across.first + dx]];
      // A pixel's share is the product of its two weights. The weights of a span have to add up to
      // about 1, or the sums would not fit the bytes they are rounded to.
      const float w = across.weights[dx] * down.weights[dy];
      red += c.red * w;
      green += c.green * w;
      blue += c.blue * w;
    }
  const rgb8 average{static_cast<std::uint8_t>(std::lround(red)),
                     static_cast<std::uint8_t>(std::lround(green)),
                     static_cast<std::uint8_t>(std::lround(blue))};
  // A negative result means that no covered pixel stands out from the average, and the most
  // covered one is kept.
  const int kept = standing_out(frame, across, down, average);
  return kept < 0 ? centre : static_cast<std::uint16_t>(kept);
}

// Sixel colours go from 0 to 100, not to 255; adding 127 rounds to the nearest: 170 gives 17127 /
// 255 = 67.
int percent(std::uint8_t c) { return (c * 100 + 127) / 255; }

void append_sixel_run(std::string& out, char sixel, int count) {
  // A repeat such as "!4~" takes 3 characters, so it starts to save at 4; a run of 3 is no longer
  // written out.
  if (count >= 4) {
    out += '!';
    out += std::to_string(count);
    out += sixel;
  } else {
    out.append(static_cast<std::size_t>(count), sixel);
  }
}

std::string base64(const unsigned char* data, std::size_t size) {
  static constexpr char digits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((size + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < size; i += 3) {
    const unsigned v = unsigned(data[i]) << 16 | unsigned(data[i + 1]) << 8 | data[i + 2];
    out += digits[v >> 18];
    out += digits[v >> 12 & 63];
    out += digits[v >> 6 & 63];
    out += digits[v & 63];
  }
  // One or two bytes are left over: one gives two digits and "==", two give three digits and "=",
  // so the length stays a multiple of 4.
  if (i < size) {
    const unsigned v = unsigned(data[i]) << 16 | (i + 1 < size ? unsigned(data[i + 1]) << 8 : 0);
    out += digits[v >> 18];
    out += digits[v >> 12 & 63];
    out += i + 1 < size ? digits[v >> 6 & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace

// Fits the picture first, then splits its offset into whole cells and a rest in pixels. With 80 x
// 24 cells of 8 x 16 there are 640 x 368 pixels, so the picture is 491 x 368 with 74 pixels to its
// left: first_column 9, left 2, and 62 image columns.
pixel_layout lay_out_pixels(const pixel_geometry& g) {
  pixel_layout layout;
  // Without a usable size the layout stays all zero, which update_pixel_picture takes as nothing
  // to draw.
  if (g.columns <= 0 || g.rows <= 0 || g.cell_width <= 0 || g.cell_height <= 0) return layout;
  // Host: sizes in 64 bits, and the picture no larger than largest_picture_*, whatever
  // size the terminal claims.
  const std::int64_t width = std::int64_t{g.columns} * g.cell_width;
  // A terminal of a single row keeps that row for the picture, as giving it up would leave no
  // height.
  const std::int64_t height = std::int64_t{g.rows > 1 ? g.rows - 1 : g.rows} * g.cell_height;
  const std::int64_t fit_width = std::min<std::int64_t>(width, largest_picture_width);
  const std::int64_t fit_height = std::min<std::int64_t>(height, largest_picture_height);
  // Compares with 4:3 by cross-multiplying, free of rounding: a wider area is bound by its height,
  // else by its width.
  if (fit_width * 3 > fit_height * 4) {
    layout.height = static_cast<int>(fit_height);
    layout.width = std::max(1, static_cast<int>(std::lround(fit_height * 4.0 / 3.0)));
  } else {
    layout.width = static_cast<int>(fit_width);
    layout.height = std::max(1, static_cast<int>(std::lround(fit_width * 3.0 / 4.0)));
  }
  const int left = static_cast<int>((width - layout.width) / 2);
  const int top = static_cast<int>((height - layout.height) / 2);
  layout.first_column = left / g.cell_width;
  layout.first_row = top / g.cell_height;
  layout.left = left - layout.first_column * g.cell_width;
  layout.top = top - layout.first_row * g.cell_height;
  // Rounded up, so that a cell the picture covers only in part is still within the images.
  layout.image_columns = (layout.left + layout.width + g.cell_width - 1) / g.cell_width;
  layout.image_rows = (layout.top + layout.height + g.cell_height - 1) / g.cell_height;
  return layout;
}

indexed_image band_image(const native_frame& frame, const pixel_layout& layout,
                         const pixel_geometry& geometry, const std::vector<axis_span>& across,
                         const std::vector<axis_span>& down, int row) {
  indexed_image image;
  image.width = layout.image_columns * geometry.cell_width;
  image.height = geometry.cell_height;
  image.palette = frame.palette;
  // The first index past the frame's palette, so no pixel of the frame can be mistaken for border;
  // the palette must be small enough for this to fit 16 bits.
  const auto border = static_cast<std::uint16_t>(image.palette.size());
  image.palette.push_back({0, 0, 0});
  image.indices.assign(static_cast<std::size_t>(image.width) * image.height, border);
  // Enlarging, each picture pixel across is one frame pixel: found once for the band.
  std::vector<int> nearest(static_cast<std::size_t>(layout.width), -1);
  for (int px = 0; px < layout.width; ++px)
    if (across[px].weights.size() == 1) nearest[px] = across[px].first;
  const axis_span* previous = nullptr;
  for (int y = 0; y < image.height; ++y) {
    const int py = row * geometry.cell_height + y - layout.top;
    if (py < 0 || py >= layout.height) continue;
    std::uint16_t* out = &image.indices[static_cast<std::size_t>(y) * image.width + layout.left];
    const axis_span& span_down = down[py];
    // A picture row that shows the same frame row as the one above is the same.
    if (previous && previous->first == span_down.first && span_down.weights.size() == 1 &&
        previous->weights.size() == 1) {
      // previous is set only once a line of this band has been drawn, so the line above exists in
      // the image and is already filled.
      std::copy(out - image.width, out - image.width + layout.width, out);
      continue;
    }
    previous = &span_down;
    const bool single_down = span_down.weights.size() == 1;
    const std::uint8_t* source =
        &frame.indices[static_cast<std::size_t>(span_down.first) * frame.width];
    for (int px = 0; px < layout.width; ++px) {
      // The direct lookup holds only when both directions show a single frame pixel; otherwise
      // picture_pixel has to choose among those covered.
      out[px] = single_down && nearest[px] >= 0 ? source[nearest[px]]
                                                : picture_pixel(frame, across[px], span_down);
    }
  }
  return image;
}

// Works in bands of six pixel rows: it gathers a bit pattern per colour and column, then writes
// the colours of the band one over the other. Every index must lie within the palette, whose last
// entry is taken to be the border.
std::string sixel_image(const indexed_image& image) {
  // Colour registers for the colours the image uses; with more than there are, the
  // border takes the darkest colour used.
  const std::size_t colours = image.palette.size();
  std::vector<char> used(colours, 0);
  for (std::uint16_t index : image.indices) used[index] = 1;
  std::vector<int> register_of(colours, -1);
  int registers = 0;
  for (std::size_t i = 0; i < colours; ++i)
    if (used[i]) register_of[i] = registers++;
  std::vector<std::uint16_t> indices = image.indices;
  // Giving up the border's own register saves one: 256 frame colours and the border need 257, and
  // fit once the border shares the darkest.
  if (registers > sixel_registers) {
    const std::size_t border = colours - 1;
    std::size_t darkest = 0;
    auto brightness = [&](std::size_t i) {
      return image.palette[i].red + image.palette[i].green + image.palette[i].blue;
    };
    // Colour 0 is just a starting point and may be unused, so the first used colour replaces it
    // however bright it is.
    for (std::size_t i = 1; i < border; ++i)
      if (used[i] && (!used[darkest] || brightness(i) < brightness(darkest))) darkest = i;
    for (std::uint16_t& index : indices)
      if (index == border) index = static_cast<std::uint16_t>(darkest);
    register_of.assign(colours, -1);
    registers = 0;
    for (std::size_t i = 0; i < border; ++i)
      if (used[i]) register_of[i] = registers++;
  }

  std::string out =
      "\x1bP0;1;0q\"1;1;" + std::to_string(image.width) + ";" + std::to_string(image.height);
  for (std::size_t i = 0; i < colours; ++i) {
    if (register_of[i] < 0) continue;
    const rgb8 c = image.palette[i];
    out += '#' + std::to_string(register_of[i]) + ";2;" + std::to_string(percent(c.red)) + ";" +
           std::to_string(percent(c.green)) + ";" + std::to_string(percent(c.blue));
  }
  const int width = image.width;
  std::vector<int> first(colours), last(colours);
  // The sixel of each colour at each column of the band of six rows under way.
  std::vector<std::uint8_t> sixels(colours * static_cast<std::size_t>(width), 0);
  for (int top = 0; top < image.height; top += 6) {
    const int band = std::min(6, image.height - top);
    // An empty range, first past the last column and last at -1, marks a colour that does not
    // occur in this band.
    std::fill(first.begin(), first.end(), width);
    std::fill(last.begin(), last.end(), -1);
    for (int k = 0; k < band; ++k) {
      const std::uint16_t* line = &indices[static_cast<std::size_t>(top + k) * width];
      for (int x = 0; x < width; ++x) {
        const std::uint16_t index = line[x];
        // Bit k stands for the k-th row of the band from the top, so a column of one colour over
        // six rows gets 63.
        sixels[index * static_cast<std::size_t>(width) + x] |= static_cast<std::uint8_t>(1 << k);
        first[index] = std::min(first[index], x);
        last[index] = std::max(last[index], x);
      }
    }
    bool first_colour = true;
    for (std::size_t colour = 0; colour < colours; ++colour) {
      if (last[colour] < 0) continue;
      // Goes back to the start of the same band, so that the next colour is laid over the ones
      // before; the blanks of each leave the others' pixels alone.
      if (!first_colour) out += '$';
      first_colour = false;
      out += '#' + std::to_string(register_of[colour]);
      if (first[colour] > 0) append_sixel_run(out, '?', first[colour]);
      std::uint8_t* bits = &sixels[colour * width];
      // No sixel character is 0, so the first column always opens a new run, and the count of 0
      // keeps an empty one from being written.
      char run = 0;
      int count = 0;
      for (int x = first[colour]; x <= last[colour]; ++x) {
        const char sixel = static_cast<char>(63 + bits[x]);
        // Cleared while read, so the table is all zero again for the next band; no bits are set
        // outside first to last.
        bits[x] = 0;
        if (sixel == run) {
          ++count;
          continue;
        }
        if (count > 0) append_sixel_run(out, run, count);
        run = sixel;
        count = 1;
      }
      if (count > 0) append_sixel_run(out, run, count);
    }
    out += '-';
  }
  out += "\x1b\\";
  return out;
}

std::string kitty_chunks(const std::string& keys, const std::string& data) {
  std::string out;
  // The test for 0 lets empty data still give one sequence, with the keys and m=0. Data of 10000
  // characters goes out as 4096, 4096 and 1808, and as 4096 is a multiple of 4 no base64 group is
  // split.
  for (std::size_t at = 0; at < data.size() || at == 0; at += kitty_chunk) {
    const bool more = at + kitty_chunk < data.size();
    out += "\x1b_G";
    if (at == 0) out += keys;
    out += more ? "m=1;" : "m=0;";
    out.append(data, at, kitty_chunk);
    out += "\x1b\\";
    if (data.empty()) break;
  }
  return out;
}

std::string kitty_image(const indexed_image& image, int id, int columns) {
  std::vector<unsigned char> rgb(static_cast<std::size_t>(image.width) * image.height * 3);
  const rgb8* palette = image.palette.data();
  unsigned char* to = rgb.data();
  for (std::uint16_t index : image.indices) {
    const rgb8 c = palette[index];
    *to++ = c.red;
    *to++ = c.green;
    *to++ = c.blue;
  }
  // compressBound gives room for the worst case; compress2 then puts the true length in
  // packed_size, and just that many bytes are encoded. Level 1 favours speed over size.
  uLongf packed_size = compressBound(static_cast<uLong>(rgb.size()));
  std::vector<unsigned char> packed(packed_size);
  compress2(packed.data(), &packed_size, rgb.data(), static_cast<uLong>(rgb.size()), 1);
  const std::string data = base64(packed.data(), packed_size);

  // s and v are the size in pixels, c and r the cells it is fitted to. q=2 keeps the terminal from
  // replying, as its replies would arrive among the keys.
  return kitty_chunks("a=T,f=24,o=z,s=" + std::to_string(image.width) +
                          ",v=" + std::to_string(image.height) + ",i=" + std::to_string(id) +
                          ",p=1,c=" + std::to_string(columns) + ",r=1,C=1,q=2,",
                      data);
}

std::string update_pixel_picture(pixel_picture& picture, const native_frame& frame,
                                 const pixel_geometry& geometry, terminal_graphics graphics) {
  // A frame of another size needs new spans even in an unchanged terminal, and its rows cannot be
  // compared with the last one's.
  const bool whole = !picture.drawn || !(picture.geometry == geometry) ||
                     picture.last.width != frame.width || picture.last.height != frame.height;
  if (whole) {
    picture.geometry = geometry;
    picture.layout = lay_out_pixels(geometry);
    picture.across = scaling_axis(frame.width, picture.layout.width);
    picture.down = scaling_axis(frame.height, picture.layout.height);
  }
  const std::vector<char> changed =
      whole ? std::vector<char>(std::max(frame.height, 0), 1) : changed_rows(picture.last, frame);
  // Stored only after the comparison above, which needs the old frame.
  picture.last = frame;
  picture.drawn = true;
  const pixel_layout& layout = picture.layout;
  std::string out;
  if (layout.width <= 0 || frame.width <= 0 || frame.height <= 0) return out;

  for (int row = 0; row < layout.image_rows; ++row) {
    // The picture rows in this cell row, and the frame rows they show.
    const int from = std::max(0, row * geometry.cell_height - layout.top);
    const int to = std::min(layout.height, (row + 1) * geometry.cell_height - layout.top);
    // Guards the lookup of down[to - 1] below: a cell row without picture lines has no span to ask
    // for.
    if (from >= to) continue;
    const axis_span& last_span = picture.down[to - 1];
    const int first_source = picture.down[from].first;
    const int last_source = last_span.first + static_cast<int>(last_span.weights.size()) - 1;
    // The search ends at its own end when none of the frame rows this cell row shows has changed;
    // what the terminal has there is still right. When shrinking, the last span may cover several
    // frame rows, and all of them count.
    if (std::find(changed.begin() + first_source, changed.begin() + last_source + 1, 1) ==
        changed.begin() + last_source + 1)
      continue;
    const indexed_image image =
        band_image(frame, layout, geometry, picture.across, picture.down, row);
    out += cursor_to(layout.first_row + row, layout.first_column);
    if (graphics == terminal_graphics::sixel) {
      out += sixel_image(image);
    } else {
      // The number follows from the screen row and starts at 1, so a row sent again replaces its
      // own earlier image and leaves its neighbours.
      out += kitty_image(image, layout.first_row + row + 1, layout.image_columns);
    }
  }
  return out;
}

}  // namespace platform
