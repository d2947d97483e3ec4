#pragma once
// The window's drawing on the GPU: the frame goes into a texture of its own size, is
// enlarged by whole numbers with nearest into a second texture, and that is drawn into the
// 4:3 rectangle with linear filtering, so pixels stay sharp at any window size.
#include <SDL2/SDL_render.h>

#include "platform/frame_render.h"
#include "platform/motion.h"

namespace platform {

struct texture_drawing {
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* native = nullptr;
  SDL_Texture* enlarged = nullptr;
  int native_width = 0, native_height = 0, enlarged_width = 0, enlarged_height = 0;
};

// The frame's colours into the texture of its own size.
void upload_frame(texture_drawing& d, const native_frame& frame);

// A picture in colours (a blend of refreshes) into the same texture.
void upload_colours(texture_drawing& d, const colour_frame& picture);

// Draws the uploaded frame into the target rectangle of the renderer's output, black
// around it, and presents it (waiting for the host's refresh with vsync on). False when
// there was nothing to draw.
bool draw_textures(texture_drawing& d, const SDL_Rect& target);

// Destroys the textures and the renderer.
void release_textures(texture_drawing& d);

}  // namespace platform
