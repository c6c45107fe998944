// The effect commands, dispatched by engine effect number through two tables of 128 handlers:
// one for the row tick and one for the later ticks of a row.
#pragma once

#include <cstdint>

namespace player {

using EffectHandler = void (*)(int channel, std::uint8_t param);

void RowEffect(int channel, std::uint8_t effect, std::uint8_t param);
void TickEffect(int channel, std::uint8_t effect, std::uint8_t param);

}  // namespace player
