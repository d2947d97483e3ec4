#pragma once
// Whether an SDL renderer would itself run on the CPU, where the window draws faster into
// its own surface (platform/window/surface_scaler.h).
#include <SDL2/SDL_render.h>

namespace platform {

// SDL's own software renderer, or OpenGL on a software rasteriser (llvmpipe, softpipe,
// swrast), as under a virtual X server or with no graphics driver.
bool renders_on_cpu(SDL_Renderer* renderer);

}  // namespace platform
