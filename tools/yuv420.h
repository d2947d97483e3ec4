#pragma once
// Pictures for video: 4:2:0 planes in the limited range of BT.601, as encoders and
// players take them. Y at full size, then Cb and Cr at half size (rounded up), each
// chroma sample from the mean of its 2x2 block.
#include <cstdint>
#include <vector>

#include "platform/frame_render.h"

namespace tools {

struct yuv420_planes {
  std::uint8_t *luma, *blue, *red;
  int luma_stride, chroma_stride;
};

// Converts the pixels of `changed` (and the rest of the 2x2 blocks it touches) of a
// width x height picture into the planes.
void convert_to_yuv420(const std::vector<platform::rgb8>& pixels, int width, int height,
                       platform::pixel_rect changed, const yuv420_planes& planes);

// The three planes of a whole picture, one after another.
std::vector<std::uint8_t> to_yuv420(const std::vector<platform::rgb8>& pixels, int width,
                                    int height);

}  // namespace tools
