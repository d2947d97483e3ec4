/*
 * Asks SDL for the renderer's name and, for the OpenGL ones, asks the driver for its own, since a
 * software rasteriser sits behind the same SDL name.
 */
#include "platform/window/software_renderer.h"

#include <SDL2/SDL_video.h>

#include <string>

namespace platform {

bool renders_on_cpu(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  // A renderer SDL cannot describe counts as running on the CPU.
  if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name) return true;
  const std::string name = info.name;
  if (name == "software") return true;
  // The prefix takes in "opengles2" as well as "opengl".
  if (name.rfind("opengl", 0) != 0) return false;
  using get_string = const unsigned char* (*)(unsigned);
  const auto gl_get_string = reinterpret_cast<get_string>(SDL_GL_GetProcAddress("glGetString"));
  constexpr unsigned gl_renderer = 0x1F01;
  const unsigned char* rasteriser = gl_get_string ? gl_get_string(gl_renderer) : nullptr;
  if (!rasteriser) return false;
  const std::string text = reinterpret_cast<const char*>(rasteriser);
  for (const char* soft : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"}) {
    if (text.find(soft) != std::string::npos) return true;
  }
  return false;
}

}  // namespace platform
