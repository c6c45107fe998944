// The per-channel work after every tick: the key-off step, then the output stage that turns
// the channel's volume, panning and period into the values the card is given.
#pragma once

#include <cstdint>

namespace player {

void UpdateChannel(int channel);
// playSemitone/playOctave (songs with Amiga periods) and noteSemitone/noteOctave from period.
void NotesFromPeriod(int channel);
// The frequency value of the current frequency constant for a period.
std::uint16_t ChannelFrequency(std::uint32_t period);

}  // namespace player
