#include "platform/window/window_identity.h"

#include <cstring>

#include "window_icons.inc"

namespace platform {

void set_window_class(const char* name) {
  // Host: the class is the program's name on every host, whatever the executable is
  // called, and the menu entries say so (StartupWMClass), so a dock shows their icon.
  SDL_SetHint("SDL_VIDEO_X11_WMCLASS", name);
  SDL_SetHint("SDL_VIDEO_WAYLAND_WMCLASS", name);
}

void set_window_icon(SDL_Window* window, const char* name) {
  const unsigned char* rgba = nullptr;
  if (std::strcmp(name, "korvan5") == 0) rgba = korvan5_window_icon;
  if (std::strcmp(name, "korvan4") == 0) rgba = korvan4_window_icon;
  if (!rgba) return;
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<unsigned char*>(rgba), window_icon_size, window_icon_size, 32,
      window_icon_size * 4, SDL_PIXELFORMAT_RGBA32);
  if (!icon) return;
  SDL_SetWindowIcon(window, icon);
  SDL_FreeSurface(icon);
}

}  // namespace platform
