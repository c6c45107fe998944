// The effect commands as a declarative list: for each engine effect number its handler on the
// row tick, its handler on the later ticks of the row, and whether its row handler takes a
// parameter of 0 as "the channel's remembered parameter". Each family lives in a file of its
// own; effects.cpp builds the two dispatch tables from the four lists.
#pragma once

#include <cstdint>
#include <span>

#include "player/engine/channel_state.h"
#include "player/loaders/effect_numbers.h"

namespace player {

using EffectHandler = void (*)(int channel, std::uint8_t param);

enum class Memory : std::uint8_t { kNone, kRemembered };

struct EffectEntry {
  EffectNumber number;
  EffectHandler row = nullptr;   // nullptr: nothing on the row tick
  EffectHandler tick = nullptr;  // nullptr: nothing on the later ticks
  Memory memory = Memory::kNone;
};

std::span<const EffectEntry> PitchEffects();   // slides, tone portamento, vibrato, arpeggio
std::span<const EffectEntry> VolumeEffects();  // volume, tremolo, tremor, global volume
std::span<const EffectEntry> FlowEffects();    // jumps, breaks, loops, delays, speed, tempo
std::span<const EffectEntry> OtherEffects();   // panning, sample offset, retrigger, envelopes

// Helpers the families share.
// Volume changed by d, kept within 0..64; baseVolume takes the same value.
void SlideVolume(ChannelState& c, int d);
// The plain volume slide of the later ticks: x up when it is not 0, else y down.
void VolumeSlideStep(ChannelState& c, std::uint8_t p);
// The parameter, or the channel's remembered one when it is 0.
std::uint8_t Remembered(const ChannelState& c, std::uint8_t p);

}  // namespace player
