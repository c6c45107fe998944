// The volume column's commands (volumeColumn 41h..EFh; 00h..40h set the volume at the trigger):
// each runs an effect handler with a parameter made from its low nibble, some on the row tick,
// some on the later ticks, some on both.
#pragma once

#include <cstdint>

namespace player {

void VolumeColumnRow(int channel, std::uint8_t volumeColumn);
void VolumeColumnTick(int channel, std::uint8_t volumeColumn);

}  // namespace player
