// The engine's effect numbers: the one numbering every loader translates its format's commands
// into and the effect tables dispatch on. Cells store them as plain bytes (bits 0-6 of the packed
// effect byte), so the names are constants of one unscoped enumeration over std::uint8_t.
#pragma once

#include <cstdint>

namespace player {

enum EffectNumber : std::uint8_t {
  kEffectArpeggio = 0x00,
  kEffectPortaUp = 0x01,
  kEffectPortaDown = 0x02,
  kEffectTonePorta = 0x03,
  kEffectVibrato = 0x04,
  kEffectTonePortaVolumeSlide = 0x05,
  kEffectVibratoVolumeSlide = 0x06,
  kEffectTremolo = 0x07,
  kEffectSetPanning = 0x08,
  kEffectSampleOffset = 0x09,
  kEffectVolumeSlide = 0x0A,
  kEffectPositionJump = 0x0B,
  kEffectSetVolume = 0x0C,
  kEffectPatternBreak = 0x0D,
  kEffectSetTempo = 0x0E,
  kEffectSetSpeed = 0x0F,
  kEffectFilter = 0x10,
  kEffectFinePortaUp = 0x11,
  kEffectFinePortaDown = 0x12,
  kEffectGlissando = 0x13,
  kEffectVibratoWaveform = 0x14,
  kEffectSetFinetune = 0x15,
  kEffectPatternLoop = 0x16,
  kEffectTremoloWaveform = 0x17,
  kEffectPanningSlide = 0x18,
  kEffectRetrigger = 0x19,
  kEffectFineVolumeUp = 0x1A,
  kEffectFineVolumeDown = 0x1B,
  kEffectNoteCut = 0x1C,
  kEffectNoteDelay = 0x1D,
  kEffectPatternDelay = 0x1E,
  kEffectUnused1F = 0x1F,
  kEffectTremor = 0x20,
  kEffectExtraFinePortaUp = 0x21,
  kEffectExtraFinePortaDown = 0x22,
  kEffectSetGlobalVolume = 0x23,
  kEffectFineVibrato = 0x24,
  kEffectGlobalVolumeSlide = 0x25,
  kEffectSetEnvelopePosition = 0x26,
  kEffectNone = 0x7F,
};

// Parameter bits that select a form of an effect.
inline constexpr std::uint8_t kPatternLoopSongWide = 0x80;  // 16h: one loop for all channels
inline constexpr std::uint8_t kNoteDelayModForm = 0x80;     // 1Dh: keep the previous volume

}  // namespace player
