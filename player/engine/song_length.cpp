#include "player/engine/song_length.h"

#include <map>
#include <vector>

#include "player/engine/channel_state.h"
#include "player/engine/sequencer.h"
#include "player/loaders/song_model.h"

namespace player {

namespace {

// Everything that decides where the song goes from a row tick on.
std::vector<std::uint32_t> PositionKey() {
  const PlaybackState& p = playback;
  std::vector<std::uint32_t> key = {p.currentOrder,
                                    p.decodeRow,
                                    p.nextOrder,
                                    p.speed,
                                    p.tickStep,
                                    p.jumpPending,
                                    p.jumpOrder,
                                    p.breakRow,
                                    p.prevBreakRow,
                                    p.breakHold,
                                    p.globalLoopPending,
                                    p.globalLoopCount,
                                    p.globalLoopRow,
                                    p.rowDelayActive,
                                    p.rowDelayCount,
                                    p.rowDelayRow,
                                    p.row};
  for (int k = 0; k < song.usedChannels && k < kChannelCount; ++k) {
    key.push_back(channels[k].loopPending);
    key.push_back(channels[k].loopCount);
    key.push_back(channels[k].loopRow);
  }
  return key;
}

}  // namespace

SongLength MeasureSong(std::uint16_t interruptRate, double limitSeconds) {
  const auto savedChannels = channels;
  const PlaybackState savedPlayback = playback;
  const auto savedRows = rowBuffer;
  const bool wasMuted = CardMuted();
  SetCardMuted(true);

  playback.interruptRate = interruptRate;
  ResetPlaybackState();
  ResetChannels(0);

  SongLength result;
  std::map<std::vector<std::uint32_t>, std::uint64_t> seen;
  const auto limit = static_cast<std::uint64_t>(limitSeconds * interruptRate);
  std::uint64_t interrupts = 0;
  std::uint32_t rowTicks = RowTickCount();
  for (; interrupts < limit; ++interrupts) {
    EngineInterrupt();
    if (RowTickCount() == rowTicks) continue;
    rowTicks = RowTickCount();
    auto [it, fresh] = seen.try_emplace(PositionKey(), interrupts);
    if (!fresh) {
      result.repeats = true;
      result.loopStart = static_cast<double>(it->second) / interruptRate;
      break;
    }
    if (playback.speed == 0) {
      result.frozen = true;
      break;
    }
  }
  result.seconds = static_cast<double>(interrupts) / interruptRate;

  channels = savedChannels;
  playback = savedPlayback;
  rowBuffer = savedRows;
  SetCardMuted(wasMuted);
  return result;
}

}  // namespace player
