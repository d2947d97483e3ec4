#pragma once
// What the desktop knows a window by: its class, which the menu entry names as its
// StartupWMClass, and its icon, the menu's own picture.
#include <SDL2/SDL.h>

namespace platform {

// Before the video starts: the class of every window made after, on X11 and Wayland.
void set_window_class(const char* name);

// The icon of the program of that name (korvan5, korvan4); nothing for another.
void set_window_icon(SDL_Window* window, const char* name);

}  // namespace platform
