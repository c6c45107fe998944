// The effect commands, dispatched by engine effect number through two tables of 128 handlers:
// one for the row tick and one for the later ticks of a row. The volume column's commands use
// the same handlers with parameters of their own.
#pragma once

#include <cstdint>

namespace player {

// Which column of the cell a command comes from. It matters only to the row handlers that take
// a remembered parameter: they write it back into the channel's `param` for the effect column;
// a volume-column command writes it there only when the cell has no effect and no parameter of
// its own, so it never changes what the effect column's command does.
enum class EffectColumn : std::uint8_t { kEffect, kVolume };

void RowEffect(int channel, std::uint8_t effect, std::uint8_t param, EffectColumn column);
void TickEffect(int channel, std::uint8_t effect, std::uint8_t param);

// Whether an effect number does anything in either half (for checking the loaders' output).
bool EffectHasHandler(std::uint8_t effect);

}  // namespace player
