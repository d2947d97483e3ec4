/*
 * Translates SDL key symbols and modifier bits into the platform's own key_press. key_press_of is
 * the entry for a whole key event and calls host_key_of for the key itself; neither keeps state.
 */
#include "platform/window/sdl_keys.h"

namespace platform {

host_key host_key_of(SDL_Keycode key) {
  // SDL's letter codes follow ASCII, so c lies 2 after a and maps to host_key::a + 2. This holds
  // only while host_key keeps its letters consecutive and in order.
  if (key >= SDLK_a && key <= SDLK_z)
    return static_cast<host_key>(static_cast<int>(host_key::a) + (key - SDLK_a));
  // The same arithmetic, so f1 to f12 must stay consecutive too: F10 is f1 + 9.
  if (key >= SDLK_F1 && key <= SDLK_F12)
    return static_cast<host_key>(static_cast<int>(host_key::f1) + (key - SDLK_F1));
  switch (key) {
    case SDLK_ESCAPE:
      return host_key::escape;
    case SDLK_RETURN:
      return host_key::enter;
    case SDLK_KP_ENTER:
      return host_key::keypad_enter;
    case SDLK_BACKSPACE:
      return host_key::backspace;
    case SDLK_TAB:
      return host_key::tab;
    case SDLK_SPACE:
      return host_key::space;
    case SDLK_UP:
      return host_key::up;
    case SDLK_DOWN:
      return host_key::down;
    case SDLK_LEFT:
      return host_key::left;
    case SDLK_RIGHT:
      return host_key::right;
    case SDLK_HOME:
      return host_key::home;
    case SDLK_END:
      return host_key::end;
    case SDLK_PAGEUP:
      return host_key::page_up;
    case SDLK_PAGEDOWN:
      return host_key::page_down;
    case SDLK_INSERT:
      return host_key::insert;
    case SDLK_DELETE:
      return host_key::delete_key;
    case SDLK_PRINTSCREEN:
      return host_key::print_screen;
    case SDLK_PAUSE:
      return host_key::pause;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
      return host_key::shift;
    // Keys without a case, digits among them, become other.
    default:
      return host_key::other;
  }
}

key_press key_press_of(const SDL_Keysym& key) {
  // Each KMOD mask covers the left and right key, so either one sets the flag.
  const auto mods = static_cast<SDL_Keymod>(key.mod);
  return {host_key_of(key.sym), (mods & KMOD_SHIFT) != 0, (mods & KMOD_CTRL) != 0,
          (mods & KMOD_ALT) != 0};
}

}  // namespace platform
