// Physical keys of the host keyboard as PC keys: SDL scan codes name key positions, which map
// one to one onto the PC's set-1 make codes.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>

#include "host/bios_key.h"

namespace host {

std::optional<PcKey> PcKeyFor(SDL_Scancode scancode);
KeyModifiers ModifiersFor(std::uint16_t sdl_mod);

}  // namespace host
