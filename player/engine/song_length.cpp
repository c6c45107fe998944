#include "player/engine/song_length.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "player/engine/channel_state.h"
#include "player/engine/sequencer.h"
#include "player/loaders/song_model.h"

namespace player {

namespace {

int UsedChannels() {
  return song.usedChannels < kChannelCount ? song.usedChannels : kChannelCount;
}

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
  for (int k = 0; k < UsedChannels(); ++k) {
    key.push_back(channels[k].loopPending);
    key.push_back(channels[k].loopCount);
    key.push_back(channels[k].loopRow);
  }
  return key;
}

// Whether the next row tick plays its row again by a row delay.
bool DelayRepeats() {
  return playback.rowDelayActive == 1 && playback.rowDelayCount > 1;
}

// Whether the next row tick may play a row again without the song going back: a row delay
// repeating its row, a pattern loop jumping back or running through its body again.
bool RepeatAllowed() {
  const PlaybackState& p = playback;
  if (DelayRepeats() || p.globalLoopPending == 1 || p.globalLoopCount > 0) return true;
  for (int k = 0; k < UsedChannels(); ++k) {
    if (channels[k].loopPending == 1 || channels[k].loopCount > 0) return true;
  }
  return false;
}

}  // namespace

SongLength MeasureSong(std::uint16_t interruptRate, double limitSeconds, int extraPasses,
                       std::uint16_t startOrder) {
  const auto savedChannels = channels;
  const PlaybackState savedPlayback = playback;
  const auto savedRows = rowBuffer;
  const bool wasMuted = CardMuted();
  SetCardMuted(true);

  playback.interruptRate = interruptRate;
  ResetPlaybackState();
  ResetChannels(0);
  StartAtOrder(startOrder);

  SongLength result;
  using Row = std::pair<std::uint32_t, std::uint32_t>;
  std::map<Row, std::uint64_t> played;  // first row tick at each (order, row)
  std::map<std::vector<std::uint32_t>, std::uint64_t> seen;
  std::optional<Row> target;            // the row the song goes back to
  std::vector<std::uint64_t> arrivals;  // row ticks at the target, the first play included
  std::uint64_t exactFrom = 0, exactAt = 0;
  const auto limit = static_cast<std::uint64_t>(limitSeconds * interruptRate);
  std::uint64_t interrupts = 0;
  std::uint32_t rowTicks = RowTickCount();
  bool allowed = RepeatAllowed();
  bool delayed = DelayRepeats();
  for (; interrupts < limit; ++interrupts) {
    // Interrupts between ticks only count on: taken together, they leave the same state.
    interrupts += RunQuietInterrupts(
        static_cast<std::uint32_t>(std::min<std::uint64_t>(limit - interrupts, UINT32_MAX)));
    if (interrupts == limit) break;
    EngineInterrupt();
    if (RowTickCount() == rowTicks) {
      // Only a tick (it resets the sub-tick count) can change what they look at.
      if (playback.subTick == 0) {
        allowed = RepeatAllowed();
        delayed = DelayRepeats();
      }
      continue;
    }
    rowTicks = RowTickCount();
    const Row row{playback.currentOrder, playback.beatRow};
    if (!target) {
      auto [it, fresh] = played.try_emplace(row, interrupts);
      if (!fresh && !allowed) {
        target = row;
        arrivals.push_back(it->second);
        arrivals.push_back(interrupts);
      }
    } else if (row == *target && !delayed) {
      arrivals.push_back(interrupts);
    }
    allowed = RepeatAllowed();
    delayed = DelayRepeats();
    auto [it, fresh] = seen.try_emplace(PositionKey(), interrupts);
    if (!fresh) {
      result.exact = true;
      exactFrom = it->second;
      exactAt = interrupts;
      if (!target) {  // round again through allowed repeats only: it goes back here
        target = row;
        arrivals.push_back(played[row]);
        arrivals.push_back(interrupts);
      }
      break;
    }
    if (playback.speed == 0) {
      result.frozen = true;
      break;
    }
  }
  const double rate = interruptRate;
  if (target) {
    result.repeats = true;
    result.loopStart = static_cast<double>(arrivals[0]) / rate;
    result.seconds = static_cast<double>(arrivals[1]) / rate;
    const auto wanted = [&] { return result.passEnds.size() <= std::size_t(extraPasses); };
    for (std::size_t n = 1; n < arrivals.size() && wanted(); ++n) {
      result.passEnds.push_back(static_cast<double>(arrivals[n]) / rate);
    }
    // From the exact repeat on, the arrivals of one period come round every period.
    std::vector<std::uint64_t> cycle;
    for (std::uint64_t a : arrivals) {
      if (result.exact && a >= exactFrom && a < exactAt) cycle.push_back(a);
    }
    const std::uint64_t period = exactAt - exactFrom;
    for (std::uint64_t shift = period; !cycle.empty() && wanted(); shift += period) {
      for (std::uint64_t a : cycle) {
        if (a + shift > arrivals.back() && wanted()) {
          result.passEnds.push_back(static_cast<double>(a + shift) / rate);
        }
      }
    }
  } else {
    result.seconds = static_cast<double>(interrupts) / rate;
    result.passEnds.push_back(result.seconds);
  }

  channels = savedChannels;
  playback = savedPlayback;
  rowBuffer = savedRows;
  SetCardMuted(wasMuted);
  return result;
}

}  // namespace player
