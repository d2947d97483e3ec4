// The web build's GIF encoder (web/gif_encoder.cpp), built natively and read back by
// giflib: every picture comes back pixel for pixel, as the rectangle that changed, with
// its delay, and the loop extension is there exactly when asked for.
#include "web/gif_encoder.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using platform::rgb8;

struct decoded_gif {
  int width = 0, height = 0;
  bool loops = false;
  // The screen after each image, its rectangle and its delay.
  std::vector<std::vector<rgb8>> screens;
  std::vector<platform::pixel_rect> rects;
  std::vector<int> delays;
};

struct memory_reader {
  const std::vector<std::uint8_t>* bytes;
  std::size_t at = 0;
};
int read_memory(GifFileType* gif, GifByteType* into, int count) {
  auto* reader = static_cast<memory_reader*>(gif->UserData);
  const std::size_t n = std::min<std::size_t>(count, reader->bytes->size() - reader->at);
  std::memcpy(into, reader->bytes->data() + reader->at, n);
  reader->at += n;
  return static_cast<int>(n);
}

decoded_gif decode(const std::vector<std::uint8_t>& bytes) {
  memory_reader reader{&bytes};
  int error = 0;
  GifFileType* gif = DGifOpen(&reader, read_memory, &error);
  EXPECT_NE(gif, nullptr) << GifErrorString(error);
  decoded_gif out;
  if (!gif) return out;
  EXPECT_EQ(DGifSlurp(gif), GIF_OK) << GifErrorString(gif->Error);
  out.width = gif->SWidth;
  out.height = gif->SHeight;
  std::vector<rgb8> screen(static_cast<std::size_t>(out.width) * out.height, rgb8{0, 0, 0});
  // giflib keeps an extension with the image after it, or with the file after the last.
  const auto look_for_loop = [&](const ExtensionBlock* blocks, int count) {
    for (int i = 0; i + 1 < count; ++i) {
      const ExtensionBlock& b = blocks[i];
      const ExtensionBlock& data = blocks[i + 1];
      if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 &&
          std::memcmp(b.Bytes, "NETSCAPE2.0", 11) == 0 && data.ByteCount == 3 &&
          data.Bytes[0] == 1 && data.Bytes[1] == 0 && data.Bytes[2] == 0)
        out.loops = true;
    }
  };
  look_for_loop(gif->ExtensionBlocks, gif->ExtensionBlockCount);
  for (int i = 0; i < gif->ImageCount; ++i)
    look_for_loop(gif->SavedImages[i].ExtensionBlocks, gif->SavedImages[i].ExtensionBlockCount);
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    GraphicsControlBlock control{};
    DGifSavedExtensionToGCB(gif, i, &control);
    out.delays.push_back(control.DelayTime);
    const GifImageDesc& d = image.ImageDesc;
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    EXPECT_NE(map, nullptr);
    if (!map) break;
    for (int y = 0; y < d.Height; ++y)
      for (int x = 0; x < d.Width; ++x) {
        const GifColorType c = map->Colors[image.RasterBits[y * d.Width + x]];
        screen[static_cast<std::size_t>(d.Top + y) * out.width + d.Left + x] = {c.Red, c.Green,
                                                                                c.Blue};
      }
    out.screens.push_back(screen);
    out.rects.push_back({d.Left, d.Top, d.Left + d.Width, d.Top + d.Height});
  }
  DGifCloseFile(gif, &error);
  return out;
}

std::vector<rgb8> filled(int width, int height, rgb8 colour) {
  return std::vector<rgb8>(static_cast<std::size_t>(width) * height, colour);
}

// Pictures of many kinds, each of at most 256 colours: one colour, two, noise of every
// one of 256 (the string table fills and is cleared many times, codes reach 12 bits),
// long runs (long strings), and 3, 5, 17 colours (tables padded to a power of two).
std::vector<rgb8> picture_of(int kind, int width, int height, std::mt19937& random) {
  std::vector<rgb8> p(static_cast<std::size_t>(width) * height);
  const int colours[] = {1, 2, 256, 4, 3, 5, 17};
  const int n = colours[kind % 7];
  for (std::size_t i = 0; i < p.size(); ++i) {
    const int c = kind == 3 ? static_cast<int>(i / 37 % n) : static_cast<int>(random() % n);
    p[i] = {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(255 - c),
            static_cast<std::uint8_t>(c * 7)};
  }
  return p;
}

TEST(GifEncoder, EveryKindOfPictureComesBackExactly) {
  std::mt19937 random(7);
  for (const auto& [width, height] : {std::pair{1, 1}, {3, 2}, {64, 64}, {320, 200}, {257, 3}}) {
    for (int kind = 0; kind < 7; ++kind) {
      SCOPED_TRACE("kind " + std::to_string(kind) + " at " + std::to_string(width) + "x" +
                   std::to_string(height));
      const std::vector<rgb8> picture = picture_of(kind, width, height, random);
      web::gif_animation gif = web::begin_gif(width, height, true);
      web::add_picture(gif, picture, 0);
      const decoded_gif back = decode(web::finish_gif(gif, 8));
      ASSERT_EQ(back.screens.size(), 1u);
      EXPECT_TRUE(back.screens[0] == picture);
      EXPECT_EQ(back.delays, std::vector<int>{8});
    }
  }
}

TEST(GifEncoder, APictureIsTheRectangleThatChangedWithItsDelay) {
  const int width = 40, height = 30;
  std::vector<std::vector<rgb8>> pictures;
  pictures.push_back(filled(width, height, {10, 20, 30}));
  pictures.push_back(pictures.back());
  for (int y = 5; y < 9; ++y)
    for (int x = 12; x < 20; ++x) pictures.back()[y * width + x] = {200, 0, 0};
  pictures.push_back(pictures.back());
  pictures.back()[29 * width + 39] = {0, 0, 255};  // the last pixel alone
  struct step {
    std::size_t picture;
    long start;
  };
  // The second picture twice (the same picture adds nothing), then the third at a later
  // tick.
  const step steps[] = {{0, 0}, {1, 4}, {1, 6}, {2, 10}};
  for (const bool loop : {true, false}) {
    web::gif_animation gif = web::begin_gif(width, height, loop);
    for (const step& s : steps) web::add_picture(gif, pictures[s.picture], s.start);
    const decoded_gif back = decode(web::finish_gif(gif, 16));
    EXPECT_EQ(back.loops, loop);
    EXPECT_EQ(back.width, width);
    EXPECT_EQ(back.height, height);
    ASSERT_EQ(back.screens.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(back.screens[i] == pictures[i]) << i;
    EXPECT_EQ(back.delays, (std::vector<int>{4, 6, 6}));
    EXPECT_EQ(back.rects[0], (platform::pixel_rect{0, 0, width, height}));
    EXPECT_EQ(back.rects[1], (platform::pixel_rect{12, 5, 20, 9}));
    EXPECT_EQ(back.rects[2], (platform::pixel_rect{39, 29, 40, 30}));
  }
}

TEST(GifEncoder, APictureAtTheStartOfTheOneBeforeTakesItsPlace) {
  const int width = 8, height = 8;
  std::vector<rgb8> first = filled(width, height, {0, 0, 0});
  std::vector<rgb8> second = first, third = first;
  second[1] = {255, 255, 255};  // changed in the picture never seen
  third[62] = {255, 0, 0};
  web::gif_animation gif = web::begin_gif(width, height, true);
  web::add_picture(gif, first, 0);
  web::add_picture(gif, second, 2);
  web::add_picture(gif, third, 2);  // back at pixel 1 too
  const decoded_gif back = decode(web::finish_gif(gif, 6));
  ASSERT_EQ(back.screens.size(), 2u);
  EXPECT_TRUE(back.screens[1] == third);
  EXPECT_EQ(back.delays, (std::vector<int>{2, 4}));
}

// A strict reading of a code stream: every code at the width the decoder has then, the
// end code last and nothing after it but the last byte's padding.
std::vector<std::uint8_t> strict_decode(const std::vector<std::uint8_t>& codes, int min_code_size,
                                        bool& ended_well) {
  const int clear_code = 1 << min_code_size, end_code = clear_code + 1;
  std::vector<std::vector<std::uint8_t>> table;
  std::vector<std::uint8_t> out;
  int width = min_code_size + 1;
  std::size_t bit = 0;
  int previous = -1;
  ended_well = false;
  const auto reset = [&] {
    table.assign(end_code + 1, {});
    for (int i = 0; i < clear_code; ++i) table[i] = {static_cast<std::uint8_t>(i)};
    width = min_code_size + 1;
    previous = -1;
  };
  reset();
  while (bit + width <= codes.size() * 8) {
    int code = 0;
    for (int i = 0; i < width; ++i, ++bit) code |= ((codes[bit / 8] >> (bit % 8)) & 1) << i;
    if (code == clear_code) {
      reset();
      continue;
    }
    if (code == end_code) {
      ended_well = (bit + 7) / 8 == codes.size();
      return out;
    }
    if (code > static_cast<int>(table.size()) ||
        (code == static_cast<int>(table.size()) && previous < 0))
      return out;
    std::vector<std::uint8_t> string;
    if (code < static_cast<int>(table.size())) {
      string = table[code];
    } else {
      string = table[previous];
      string.push_back(table[previous][0]);
    }
    if (previous >= 0 && table.size() < 4096) {
      std::vector<std::uint8_t> added = table[previous];
      added.push_back(string[0]);
      table.push_back(added);
      if (table.size() == (std::size_t{1} << width) && width < 12) ++width;
    }
    out.insert(out.end(), string.begin(), string.end());
    previous = code;
  }
  return out;
}

TEST(GifEncoder, TheCodeStreamEndsWithTheEndCodeAtTheDecodersWidth) {
  std::mt19937 random(11);
  // Every length up to 1000, then every few up to 5000 (the end code falls at every bit of
  // a byte, after every growth of the codes), of 4 and 256 colours.
  for (const int colours : {4, 256}) {
    for (int length = 1; length < 5000; length += 1 + length / 1000) {
      std::vector<std::uint8_t> indices(length);
      for (std::uint8_t& i : indices) i = static_cast<std::uint8_t>(random() % colours);
      const int min_code_size = colours == 4 ? 2 : 8;
      bool ended_well = false;
      EXPECT_EQ(strict_decode(web::lzw_compress(indices, min_code_size), min_code_size, ended_well),
                indices)
          << length;
      EXPECT_TRUE(ended_well) << colours << " colours, " << length << " indices";
    }
  }
}

}  // namespace
