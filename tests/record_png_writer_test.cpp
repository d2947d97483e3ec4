// The palette PNG writer (tools/png_writer.cpp): its files read back.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "record_helpers.h"
#include "tools/png_writer.h"

namespace {

using namespace record_helpers;

// Encodes one small frame twice, wants the same bytes, and decodes them back to the same size,
// indices and palette.
TEST(PngWriter, RoundTripsIndicesAndPaletteAndIsReproducible) {
  const native_frame frame = small_frame(37, 11, 3);
  const std::vector<std::uint8_t> bytes = tools::encode_png(frame);
  EXPECT_EQ(bytes, tools::encode_png(frame));
  const native_frame back = tools::decode_png(bytes);
  EXPECT_EQ(back.width, 37);
  EXPECT_EQ(back.height, 11);
  EXPECT_EQ(back.indices, frame.indices);
  EXPECT_EQ(back.palette, frame.palette);
  // Forty bytes end 7 into the chunk after the 8-byte signature and 25-byte header chunk; such a
  // cut file must throw, not give a partial frame.
  EXPECT_THROW(tools::decode_png(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 40)),
               std::runtime_error);
}

}  // namespace
