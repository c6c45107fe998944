#include "player/engine/effects.h"

#include <algorithm>
#include <array>

#include "player/engine/channel_state.h"
#include "player/engine/channel_update.h"
#include "player/engine/sequencer.h"
#include "player/engine/tables.h"
#include "player/loaders/song_model.h"

namespace player {

namespace {

// A row whose position jump ends the pattern: row + 1 then lies past the last row of any
// pattern (at most 256 rows), so the next row tick changes pattern.
constexpr std::uint16_t kRowPastEnd = 0xFF;

void Nothing(int, std::uint8_t) {}

// 00h: the base note, the note y semitones up and the note x semitones up, one per tick.
void ArpeggioRow(int k, std::uint8_t p) {
  ChannelState& c = channels[k];
  if (p != 0) {
    const std::uint8_t s0 = c.playSemitone;
    const std::uint8_t o0 = c.playOctave;
    c.arpNotes[0] = {s0, o0};
    c.arpFrequency[0] = c.frequency;
    const std::uint8_t offsets[2] = {static_cast<std::uint8_t>(p & 0x0F),
                                     static_cast<std::uint8_t>(p >> 4)};
    for (int i = 0; i < 2; ++i) {
      int s = s0 + offsets[i];
      int o = o0;
      while (s >= 12) {
        ++o;
        if (o > 9) {
          s = 11;
          o = 10;
          break;
        }
        s -= 12;
      }
      c.arpNotes[i + 1] = {static_cast<std::uint8_t>(s), static_cast<std::uint8_t>(o)};
      c.arpFrequency[i + 1] = ChannelFrequency(
          NotePeriod(static_cast<std::uint8_t>(s), static_cast<std::uint8_t>(o), 0, c.pitchFactor));
    }
  }
  c.arpActive = 1;
}

// 0Bh.
void PositionJumpRow(int, std::uint8_t p) {
  PlaybackState& s = playback;
  s.nextOrder = std::min<std::uint16_t>(p, song.orderCount);
  s.jumpPending = 0;
  s.row = kRowPastEnd;
}

// 0Ch.
void SetVolumeRow(int k, std::uint8_t p) {
  ChannelState& c = channels[k];
  c.volume = c.baseVolume = std::min<std::uint8_t>(p, 64);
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

struct Tables {
  std::array<EffectHandler, 128> row;
  std::array<EffectHandler, 128> tick;
};

Tables BuildTables() {
  Tables t;
  t.row.fill(&Nothing);
  t.tick.fill(&Nothing);
  t.row[kEffectArpeggio] = &ArpeggioRow;
  t.row[kEffectPositionJump] = &PositionJumpRow;
  t.row[kEffectSetVolume] = &SetVolumeRow;
  t.row[kEffectPatternBreak] = &PatternBreakRow;
  t.tick[kEffectPatternBreak] = &PatternBreakTick;
  t.row[kEffectSetTempo] = &SetTempoRow;
  t.row[kEffectSetSpeed] = &SetSpeedRow;
  return t;
}

const Tables kTables = BuildTables();

}  // namespace

void RowEffect(int channel, std::uint8_t effect, std::uint8_t param) {
  kTables.row[effect & 0x7F](channel, param);
}

void TickEffect(int channel, std::uint8_t effect, std::uint8_t param) {
  kTables.tick[effect & 0x7F](channel, param);
}

}  // namespace player
