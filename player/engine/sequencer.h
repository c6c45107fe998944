// The tick and row sequencer that the interrupt service runs once per interrupt: the phase
// accumulator, row ticks and effect ticks, note triggers, and the two card passes after each
// tick (ramp-down of restarting voices, then the voice update).
#pragma once

#include <cstdint>

namespace player {

// Ticks per interrupt in units of 2^-32 for a tempo, by the song's tick-rate rule and the
// current interrupt rate.
std::uint32_t ComputeTickStep(std::uint8_t tempo);

void EngineInterrupt();
// With the card muted: what EngineInterrupt would do for each of the next interrupts, at most
// `most`, up to the first that ticks (which is left to it). Returns how many ran.
std::uint32_t RunQuietInterrupts(std::uint32_t most);

// Parts of the sequencer, for the engine's own use and for tests.
void RunTick();
void RowTick();
void EffectTick();
void RampDownPass();
void VoiceUpdatePass();
void DecodeRow();

// With the card muted the sequencer runs as usual but writes no card register (used to measure
// a song without playing it).
void SetCardMuted(bool muted);
bool CardMuted();
// Where the song goes: StartAtOrder before the first row (a player's start option), JumpToOrder
// at the next row, as a position jump in the song would.
void StartAtOrder(std::uint16_t order);
void JumpToOrder(std::uint16_t order);

// A muted channel plays on in silence: its voice gets volume 0 while everything else goes on
// as usual (for a player's mute and solo). Cleared by ResetEngine.
void SetChannelMuted(int channel, bool muted);
bool ChannelMuted(int channel);
// Row ticks run since program start (it only counts up; for measuring songs).
std::uint32_t RowTickCount();

}  // namespace player
