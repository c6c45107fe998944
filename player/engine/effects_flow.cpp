// Flow effects: position jump, pattern break, tempo and speed, pattern loop, note delay and
// pattern delay. They set the song-wide flow fields that the next row tick acts on.
#include <algorithm>

#include "player/engine/effect_list.h"
#include "player/engine/note_trigger.h"
#include "player/engine/sequencer.h"
#include "player/loaders/song_model.h"

namespace player {

namespace {

// A row whose position jump ends the pattern: row + 1 then lies past the last row of any
// pattern (at most 256 rows), so the next row tick changes pattern.
constexpr std::uint16_t kRowPastEnd = 0xFF;

// 0Bh.
void PositionJumpRow(int, std::uint8_t p) {
  PlaybackState& s = playback;
  s.nextOrder = std::min<std::uint16_t>(p, song.orderCount);
  s.jumpPending = 0;
  s.row = kRowPastEnd;
}

// 0Dh: a break in the last order goes on at order 0, not at the restart position.
void PatternBreakRow(int, std::uint8_t p) {
  PlaybackState& s = playback;
  s.jumpPending = 1;
  s.jumpOrder = s.nextOrder < song.orderCount ? s.nextOrder : 0;
  std::uint8_t r = std::min<std::uint8_t>(p, 63);
  if (s.breakHold == 1) r = s.prevBreakRow;
  s.breakRow = r;
  s.breakHold = 0;
}

void PatternBreakTick(int, std::uint8_t) {
  if (playback.rowDelayActive == 1) playback.breakHold = 2;
}

// 0Eh: tempos up to 20h are ignored.
void SetTempoRow(int, std::uint8_t p) {
  if (p > 0x20) playback.tickStep = ComputeTickStep(p);
}

// 0Fh: speed 0 freezes the song on its row.
void SetSpeedRow(int, std::uint8_t p) {
  playback.speed = playback.tickCountdown = p;
}

// 16h: y = 0 marks the loop's start; y > 0 jumps back to it y times, so the section plays
// y + 1 times. Bit 7 selects the one loop that all channels share.
void PatternLoopRow(int k, std::uint8_t p) {
  const std::uint8_t y = p & 0x7F;
  const bool songWide = (p & kPatternLoopSongWide) != 0;
  ChannelState& c = channels[k];
  PlaybackState& s = playback;
  std::uint8_t& pending = songWide ? s.globalLoopPending : c.loopPending;
  std::uint8_t& count = songWide ? s.globalLoopCount : c.loopCount;
  std::uint16_t& start = songWide ? s.globalLoopRow : c.loopRow;
  if (y == 0) {
    start = s.beatRow;
    return;
  }
  pending = 0;
  if (count != 0) {
    --count;
    if (count != 0) pending = 1;
  } else {
    count = y;
    pending = 1;
  }
}

// 1Dh on the row tick: the song forms other than MOD keep the volume the old note had until
// the delayed one starts.
void NoteDelayRow(int k, std::uint8_t p) {
  ChannelState& c = channels[k];
  if ((p & kNoteDelayModForm) == 0) c.volume = c.baseVolume = c.prevVolume;
}

// A delay of speed or more never comes: the note is lost.
void NoteDelayTick(int k, std::uint8_t p) {
  const ChannelState& c = channels[k];
  if (c.rowTick >= (p & 0x7F) && c.rowNote < 0xFD) TriggerDelayedNote(k);
}

// 1Eh: the row plays p more times.
void PatternDelayTick(int, std::uint8_t p) {
  PlaybackState& s = playback;
  if (p == 0 || s.rowDelayActive != 0) return;
  s.rowDelayCount = static_cast<std::uint8_t>(p + 1);
  s.rowDelayActive = 1;
  s.rowDelayRow = s.beatRow;
}

constexpr EffectEntry kFlow[] = {
    {kEffectPositionJump, &PositionJumpRow, nullptr},
    {kEffectPatternBreak, &PatternBreakRow, &PatternBreakTick},
    {kEffectSetTempo, &SetTempoRow, nullptr},
    {kEffectSetSpeed, &SetSpeedRow, nullptr},
    {kEffectPatternLoop, &PatternLoopRow, nullptr},
    {kEffectNoteDelay, &NoteDelayRow, &NoteDelayTick},
    {kEffectPatternDelay, nullptr, &PatternDelayTick},
};

}  // namespace

std::span<const EffectEntry> FlowEffects() {
  return kFlow;
}

}  // namespace player
