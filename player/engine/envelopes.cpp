#include "player/engine/envelopes.h"

#include "player/engine/channel_state.h"

namespace player {

// Moves only the positions; the point indexes and values follow at the next envelope step.
void SetEnvelopePosition(int channel, std::uint8_t tick) {
  ChannelState& c = channels[channel];
  c.volEnvPos = tick;
  c.panEnvPos = tick;
}

}  // namespace player
