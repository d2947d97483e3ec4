#pragma once
// SDL's key codes as the host keys of the key mapping.
#include <SDL2/SDL_keyboard.h>

#include "platform/key_mapping.h"

namespace platform {

host_key host_key_of(SDL_Keycode key);
key_press key_press_of(const SDL_Keysym& key);

}  // namespace platform
