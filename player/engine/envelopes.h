// Volume and panning envelopes, fade-out after a key off and the automatic vibrato of
// multi-sample instruments.
#pragma once

#include <cstdint>

namespace player {

// Effect 26h: both envelopes of the channel go to `tick`.
void SetEnvelopePosition(int channel, std::uint8_t tick);

}  // namespace player
