#pragma once
// Palette PNGs of native frames: every pixel's index and the palette in force, so that a
// capture can be read back attribute by attribute.
#include <cstdint>
#include <span>
#include <vector>

#include "platform/frame_render.h"

namespace tools {

// An 8-bit palette PNG of the frame at its own size, with nothing time-dependent in it:
// the same frame always gives the same bytes.
std::vector<std::uint8_t> encode_png(const platform::native_frame& frame);

// Reads back a palette PNG as encode_png writes it; throws std::runtime_error otherwise.
platform::native_frame decode_png(std::span<const std::uint8_t> bytes);

}  // namespace tools
