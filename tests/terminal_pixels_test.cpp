#include "platform/terminal/terminal_pixels.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <map>
#include <random>
#include <string>

#include "tests/sixel_reading.h"

namespace {

using platform::native_frame;
using platform::pixel_geometry;
using platform::rgb8;

std::string unbase64(const std::string& text) {
  std::string out;
  unsigned value = 0;
  int bits = 0;
  for (char c : text) {
    int digit;
    if (c >= 'A' && c <= 'Z')
      digit = c - 'A';
    else if (c >= 'a' && c <= 'z')
      digit = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      digit = c - '0' + 52;
    else if (c == '+')
      digit = 62;
    else if (c == '/')
      digit = 63;
    else
      continue;
    value = value << 6 | digit;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>(value >> bits & 0xFF);
    }
  }
  return out;
}

// A terminal's screen in pixels, as the image protocol's images at the cursor make it.
struct kitty_screen {
  int width, height, cell_width, cell_height;
  std::vector<rgb8> pixels;
  std::map<int, int> images;  // image number -> times sent

  kitty_screen(const pixel_geometry& g)
      : width(g.columns * g.cell_width),
        height(g.rows * g.cell_height),
        cell_width(g.cell_width),
        cell_height(g.cell_height),
        pixels(static_cast<std::size_t>(width) * height, rgb8{1, 2, 3}) {}

  void run(const std::string& bytes) {
    int row = 0, column = 0;
    std::map<std::string, std::string> keys;
    std::string data;
    for (std::size_t i = 0; i < bytes.size();) {
      ASSERT_EQ(bytes[i], '\x1b') << "at " << i;
      if (bytes[i + 1] == '[') {
        const std::size_t end = bytes.find('H', i);
        ASSERT_NE(end, std::string::npos);
        ASSERT_EQ(std::sscanf(bytes.c_str() + i, "\x1b[%d;%dH", &row, &column), 2);
        i = end + 1;
        continue;
      }
      ASSERT_EQ(bytes.compare(i, 3, "\x1b_G"), 0) << "at " << i;
      const std::size_t end = bytes.find("\x1b\\", i);
      ASSERT_NE(end, std::string::npos);
      const std::string body = bytes.substr(i + 3, end - i - 3);
      i = end + 2;
      const std::size_t semicolon = body.find(';');
      std::string control = body.substr(0, semicolon);
      for (std::size_t at = 0; at < control.size();) {
        const std::size_t comma = std::min(control.find(',', at), control.size());
        const std::string pair = control.substr(at, comma - at);
        keys[pair.substr(0, pair.find('='))] = pair.substr(pair.find('=') + 1);
        at = comma + 1;
      }
      data += body.substr(semicolon + 1);
      if (keys["m"] == "1") continue;
      place(keys, unbase64(data), row - 1, column - 1);
      keys.clear();
      data.clear();
    }
  }

  void place(std::map<std::string, std::string>& keys, const std::string& packed, int row,
             int column) {
    ASSERT_EQ(keys["a"], "T");
    ASSERT_EQ(keys["f"], "24");
    ASSERT_EQ(keys["o"], "z");
    ASSERT_EQ(keys["C"], "1");
    const int w = std::stoi(keys["s"]), h = std::stoi(keys["v"]);
    // The image fills exactly the cells it is placed over.
    ASSERT_EQ(w, std::stoi(keys["c"]) * cell_width);
    ASSERT_EQ(h, std::stoi(keys["r"]) * cell_height);
    ++images[std::stoi(keys["i"])];
    std::vector<unsigned char> rgb(static_cast<std::size_t>(w) * h * 3);
    uLongf size = static_cast<uLongf>(rgb.size());
    ASSERT_EQ(uncompress(rgb.data(), &size, reinterpret_cast<const Bytef*>(packed.data()),
                         static_cast<uLong>(packed.size())),
              Z_OK);
    ASSERT_EQ(size, rgb.size());
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const int sx = column * cell_width + x, sy = row * cell_height + y;
        ASSERT_LT(sx, width);
        ASSERT_LT(sy, height);
        const unsigned char* p = &rgb[(static_cast<std::size_t>(y) * w + x) * 3];
        pixels[static_cast<std::size_t>(sy) * width + sx] = {p[0], p[1], p[2]};
      }
  }
};

native_frame random_frame(std::mt19937& random) {
  native_frame frame;
  frame.width = 320;
  frame.height = 200;
  for (int i = 0; i < 256; ++i)
    frame.palette.push_back({static_cast<std::uint8_t>(random()),
                             static_cast<std::uint8_t>(random()),
                             static_cast<std::uint8_t>(random())});
  frame.indices.resize(320 * 200);
  for (std::uint8_t& index : frame.indices) index = static_cast<std::uint8_t>(random());
  return frame;
}

// Every screen pixel of the picture has the colour of the frame pixel nearest its centre;
// around it the screen is black.
void expect_frame_shown(const kitty_screen& screen, const native_frame& frame,
                        const platform::pixel_layout& layout, const pixel_geometry& g) {
  const int origin_x = layout.first_column * g.cell_width + layout.left;
  const int origin_y = layout.first_row * g.cell_height + layout.top;
  for (int y = 0; y < layout.height; ++y)
    for (int x = 0; x < layout.width; ++x) {
      const int fx = static_cast<int>((x + 0.5) * frame.width / layout.width);
      const int fy = static_cast<int>((y + 0.5) * frame.height / layout.height);
      const rgb8 wanted = frame.palette[frame.indices[fy * frame.width + fx]];
      ASSERT_EQ(screen.pixels[(origin_y + y) * screen.width + origin_x + x], wanted)
          << "pixel " << x << "," << y;
    }
  // The border inside the images is black.
  if (layout.left > 0) {
    EXPECT_EQ(screen.pixels[origin_y * screen.width + origin_x - 1], (rgb8{0, 0, 0}));
  }
}

TEST(TerminalPixels, PictureIsFourToThreeAboveTheBottomRowOnWholeCells) {
  struct layout_case {
    pixel_geometry geometry;
    int width, height, first_column, first_row, left, top, image_columns, image_rows;
  };
  const layout_case cases[] = {
      // xterm at 100x31 with 8x17 cells: 800x510 above the bottom row.
      {{100, 31, 8, 17}, 680, 510, 7, 0, 4, 0, 86, 30},
      // 120x40 with 10x20 cells: 1200x780.
      {{120, 40, 10, 20}, 1040, 780, 8, 0, 0, 0, 104, 39},
      // Tall: full width, centred down.
      {{80, 60, 8, 16}, 640, 480, 0, 14, 0, 8, 80, 31},
      // A pane of absurd size: no overflow, and the picture no larger than 2880x2160,
      // centred.
      {{3000, 1000, 256, 512}, 2880, 2160, 1494, 497, 96, 200, 12, 5},
      {{2048, 1024, 256, 512}, 2880, 2160, 1018, 509, 96, 200, 12, 5},
  };
  for (const layout_case& c : cases) {
    const platform::pixel_layout l = platform::lay_out_pixels(c.geometry);
    EXPECT_EQ(l.width, c.width);
    EXPECT_EQ(l.height, c.height);
    EXPECT_EQ(l.first_column, c.first_column);
    EXPECT_EQ(l.first_row, c.first_row);
    EXPECT_EQ(l.left, c.left);
    EXPECT_EQ(l.top, c.top);
    EXPECT_EQ(l.image_columns, c.image_columns);
    EXPECT_EQ(l.image_rows, c.image_rows);
  }
}

// The image protocol's stream, decoded as a terminal would, gives back the frame's
// pixels exactly; after a change only the cell rows over changed frame rows are sent
// again, and the screen is again the frame.
TEST(TerminalPixels, TheImageStreamGivesBackTheFramesPixels) {
  std::mt19937 random(3);
  native_frame frame = random_frame(random);
  const pixel_geometry geometry{100, 31, 8, 17};
  platform::pixel_picture picture;
  kitty_screen screen(geometry);
  screen.run(
      platform::update_pixel_picture(picture, frame, geometry, platform::terminal_graphics::kitty));
  const platform::pixel_layout layout = platform::lay_out_pixels(geometry);
  expect_frame_shown(screen, frame, layout, geometry);
  EXPECT_EQ(static_cast<int>(screen.images.size()), layout.image_rows);

  // A band at the bottom changes.
  for (int y = 188; y < 200; ++y)
    for (int x = 0; x < 320; ++x) frame.indices[y * 320 + x] = static_cast<std::uint8_t>(random());
  screen.images.clear();
  screen.run(
      platform::update_pixel_picture(picture, frame, geometry, platform::terminal_graphics::kitty));
  expect_frame_shown(screen, frame, layout, geometry);
  EXPECT_GE(screen.images.size(), 1u);
  EXPECT_LE(screen.images.size(), 3u);

  // Nothing changed: nothing is sent.
  EXPECT_EQ(
      platform::update_pixel_picture(picture, frame, geometry, platform::terminal_graphics::kitty),
      "");
}

// A sixel image read back: the colour registers it defines and the pixels of each.
TEST(TerminalPixels, SixelImageHoldsEveryPixelInItsColour) {
  platform::indexed_image image;
  image.width = 7;
  image.height = 8;  // a band of six rows and a part band of two
  image.palette = {{255, 0, 0}, {0, 0, 255}, {0, 0, 0}};
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 7; ++x) image.indices.push_back(static_cast<std::uint16_t>((x + y) % 3));
  const sixel_reading::sixel_picture shown =
      sixel_reading::read_sixel(platform::sixel_image(image));
  ASSERT_EQ(shown.fault, "");
  ASSERT_EQ(shown.width, 7);
  ASSERT_EQ(shown.height, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 7; ++x) {
      ASSERT_NE(shown.at(x, y), -1) << x << "," << y;
      EXPECT_EQ(shown.colour(x, y), image.palette[image.indices[y * 7 + x]]) << x << "," << y;
    }
}

// A mode-13 frame of 256 colours and the black border: one colour more than a sixel
// terminal has registers. The border takes the darkest colour used; every other pixel
// keeps its own.
TEST(TerminalPixels, SixelImageOfMoreColoursThanRegistersShowsTheBorderInTheDarkest) {
  platform::indexed_image image;
  image.width = 40;
  image.height = 13;
  for (int i = 0; i < 256; ++i)
    image.palette.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                             static_cast<std::uint8_t>(i < 100 ? 30 : 200)});
  image.palette[37] = {5, 10, 5};
  image.palette.push_back({0, 0, 0});  // the border
  const std::uint16_t border = 256;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const int n = y * image.width + x;
      image.indices.push_back(x < 2 ? border : static_cast<std::uint16_t>(n % 256));
    }
  // The darkest of the frame's colours: red + green + blue least.
  std::size_t darkest = 0;
  for (std::size_t i = 1; i < 256; ++i) {
    const auto sum = [&](std::size_t k) {
      return image.palette[k].red + image.palette[k].green + image.palette[k].blue;
    };
    if (sum(i) < sum(darkest)) darkest = i;
  }
  const sixel_reading::sixel_picture shown =
      sixel_reading::read_sixel(platform::sixel_image(image));
  ASSERT_EQ(shown.fault, "");
  EXPECT_LE(shown.registers.size(), 256u);
  for (const auto& [number, colour] : shown.registers) {
    EXPECT_GE(number, 0);
    EXPECT_LT(number, 256);
  }
  // Registers are given in percent: a colour comes back within a step of it.
  const auto near = [](rgb8 a, rgb8 b) {
    return std::abs(a.red - b.red) <= 2 && std::abs(a.green - b.green) <= 2 &&
           std::abs(a.blue - b.blue) <= 2;
  };
  const int darkest_x = static_cast<int>(darkest);  // on row 0
  ASSERT_EQ(darkest, 37u);
  ASSERT_EQ(image.indices[darkest_x], darkest);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const std::uint16_t index = image.indices[y * image.width + x];
      ASSERT_NE(shown.at(x, y), -1) << x << "," << y;
      EXPECT_TRUE(near(shown.colour(x, y), image.palette[index == border ? darkest : index]))
          << x << "," << y;
      if (index == border) {
        EXPECT_EQ(shown.at(x, y), shown.at(darkest_x, 0)) << x << "," << y;
      }
    }
}

// A colour register is defined in percentages, each rounded to the nearest.
TEST(TerminalPixels, SixelRegistersAreTheNearestPercentages) {
  const struct {
    rgb8 colour;
    const char* definition;
  } cases[] = {
      {{170, 85, 0}, "#0;2;67;33;0"},
      {{1, 2, 128}, "#0;2;0;1;50"},
      {{255, 254, 3}, "#0;2;100;100;1"},
  };
  for (const auto& c : cases) {
    platform::indexed_image image;
    image.width = 1;
    image.height = 1;
    image.palette = {c.colour};
    image.indices = {0};
    EXPECT_NE(platform::sixel_image(image).find(std::string(c.definition) + "#"), std::string::npos)
        << c.definition << " in " << platform::sixel_image(image);
  }
}

// Data of every length goes in pieces of at most 4096 characters that join back to it,
// the control keys on the first, m=1 on every piece but the last, m=0 on that one.
TEST(TerminalPixels, ImageDataIsSentInPiecesWithOneLast) {
  for (const std::size_t length : {0, 1, 4095, 4096, 4097, 8192}) {
    SCOPED_TRACE(length);
    std::string data;
    for (std::size_t i = 0; i < length; ++i) data += "ABCDEFGHIJKLMNOPQRSTUVWXYZabc+/"[i % 31];
    const std::string sent = platform::kitty_chunks("a=T,i=5,", data);
    std::string joined;
    std::size_t pieces = 0, last_pieces = 0;
    for (std::size_t at = 0; at < sent.size();) {
      ASSERT_EQ(sent.compare(at, 3, "\x1b_G"), 0) << at;
      const std::size_t end = sent.find("\x1b\\", at);
      ASSERT_NE(end, std::string::npos);
      std::string body = sent.substr(at + 3, end - at - 3);
      at = end + 2;
      if (pieces++ == 0) {
        ASSERT_EQ(body.rfind("a=T,i=5,", 0), 0u) << body.substr(0, 20);
        body.erase(0, 8);
      }
      const bool last = body.rfind("m=0;", 0) == 0;
      ASSERT_TRUE(last || body.rfind("m=1;", 0) == 0) << body.substr(0, 20);
      ASSERT_EQ(last_pieces, 0u) << "a piece after the last";
      if (last) ++last_pieces;
      EXPECT_LE(body.size() - 4, 4096u);
      joined += body.substr(4);
    }
    EXPECT_EQ(last_pieces, 1u);
    EXPECT_EQ(pieces, std::max<std::size_t>(1, (length + 4095) / 4096));
    EXPECT_EQ(joined, data);
  }
}

}  // namespace
