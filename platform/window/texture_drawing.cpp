/*
 * Puts a frame on the window through SDL's renderer: an upload fills the native texture, then
 * draw_textures enlarges it into a second one where it can and presents the result. The
 * texture_drawing passed in holds the renderer and both textures between calls, and they are
 * remade when the sizes change. A draw before the first upload shows nothing.
 */
#include "platform/window/texture_drawing.h"

#include <algorithm>
#include <cstdint>

namespace platform {

namespace {

// The texture of the frame's size, locked: false when there is none.
bool lock_native(texture_drawing& d, int width, int height, void*& pixels, int& pitch) {
  if (!d.native || width != d.native_width || height != d.native_height) {
    if (d.native) SDL_DestroyTexture(d.native);
    d.native = SDL_CreateTexture(d.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 width, height);
    if (!d.native) return false;
    SDL_SetTextureScaleMode(d.native, SDL_ScaleModeNearest);
    d.native_width = width;
    d.native_height = height;
    // No enlarged width is 0, so the next draw_textures makes that texture anew, even if its size
    // would come out the same.
    d.enlarged_width = 0;
  }
  return SDL_LockTexture(d.native, nullptr, &pixels, &pitch) == 0;
}

}  // namespace

void upload_colours(texture_drawing& d, const colour_frame& picture) {
  void* pixels = nullptr;
  int pitch = 0;
  if (!lock_native(d, picture.width, picture.height, pixels, pitch)) return;
  const rgb8* in = picture.pixels.data();
  for (int y = 0; y < picture.height; ++y) {
    // A row of the texture may be longer than its pixels, so rows are stepped by pitch, in bytes.
    auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(pixels) + y * pitch);
    for (int x = 0; x < picture.width; ++x, ++in)
      row[x] =
          0xFF000000u | std::uint32_t(in->red) << 16 | std::uint32_t(in->green) << 8 | in->blue;
  }
  SDL_UnlockTexture(d.native);
}

void upload_frame(texture_drawing& d, const native_frame& frame) {
  void* pixels = nullptr;
  int pitch = 0;
  if (!lock_native(d, frame.width, frame.height, pixels, pitch)) return;
  // Each palette entry is converted once here, so a pixel costs one lookup.
  std::uint32_t colours[256];
  for (std::size_t i = 0; i < frame.palette.size() && i < 256; ++i) {
    const rgb8 c = frame.palette[i];
    colours[i] = 0xFF000000u | std::uint32_t(c.red) << 16 | std::uint32_t(c.green) << 8 | c.blue;
  }
  const std::uint8_t* in = frame.indices.data();
  for (int y = 0; y < frame.height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(pixels) + y * pitch);
    for (int x = 0; x < frame.width; ++x) row[x] = colours[*in++];
  }
  SDL_UnlockTexture(d.native);
}

bool draw_textures(texture_drawing& d, const SDL_Rect& target) {
  if (!d.native) return false;
  // Rounds up, so linear filtering never has to stretch the enlarged picture: 320 pixels into 1000
  // gives (1000 + 319) / 320 = 4, so 1280.
  const int factor_x = std::max(1, (target.w + d.native_width - 1) / d.native_width);
  const int factor_y = std::max(1, (target.h + d.native_height - 1) / d.native_height);
  SDL_Texture* source = d.native;
  if (SDL_RenderTargetSupported(d.renderer)) {
    const int w = d.native_width * factor_x, h = d.native_height * factor_y;
    if (!d.enlarged || w != d.enlarged_width || h != d.enlarged_height) {
      if (d.enlarged) SDL_DestroyTexture(d.enlarged);
      d.enlarged =
          SDL_CreateTexture(d.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
      if (d.enlarged) SDL_SetTextureScaleMode(d.enlarged, SDL_ScaleModeLinear);
      d.enlarged_width = w;
      d.enlarged_height = h;
    }
    // If this fails, source stays the native texture, drawn straight into the target.
    if (d.enlarged && SDL_SetRenderTarget(d.renderer, d.enlarged) == 0) {
      SDL_RenderCopy(d.renderer, d.native, nullptr, nullptr);
      SDL_SetRenderTarget(d.renderer, nullptr);
      source = d.enlarged;
    }
  }
  SDL_SetRenderDrawColor(d.renderer, 0, 0, 0, 255);
  SDL_RenderClear(d.renderer);
  SDL_RenderCopy(d.renderer, source, nullptr, &target);
  SDL_RenderPresent(d.renderer);
  return true;
}

void release_textures(texture_drawing& d) {
  // SDL_DestroyRenderer also frees the renderer's textures, so they must go before it.
  if (d.native) SDL_DestroyTexture(d.native);
  if (d.enlarged) SDL_DestroyTexture(d.enlarged);
  if (d.renderer) SDL_DestroyRenderer(d.renderer);
  // Emptied, so a second call destroys nothing and draw_textures returns false.
  d = texture_drawing{};
}

}  // namespace platform
