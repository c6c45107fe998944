// Volume and panning envelopes, fade-out after a key off and the automatic vibrato of
// multi-sample instruments.
#pragma once

#include <cstdint>

namespace player {

// The first step of UpdateChannel: the key-off fade (a cut for plain instruments), then, for
// multi-sample instruments, the auto-vibrato's period offset and both envelopes' values.
void EnvelopeStep(int channel);

// Effect 26h: both envelopes of the channel go to `tick`.
void SetEnvelopePosition(int channel, std::uint8_t tick);

}  // namespace player
