// The per-channel playback records and the song-wide playback state. One static instance of
// each: 32 channel records, channel k always on card voice k, and one PlaybackState. Only the
// interrupt service changes them while music plays; StartPlayback sets them up beforehand.
#pragma once

#include <array>
#include <cstdint>

#include "player/engine/tables.h"
#include "player/loaders/song_model.h"

namespace player {

inline constexpr int kEnvelopePoints = 12;

struct ChannelState {
  std::uint8_t rowInstrument = 0;
  std::uint16_t instrument = 0;
  std::uint16_t prevInstrument = 0;
  std::uint16_t sample = 0;
  std::uint32_t voiceStart = 0;
  std::uint32_t voiceEnd = 0;
  std::uint32_t voiceLoopStart = 0;
  std::uint32_t endOffset = 0;
  std::uint8_t loopMode = 0;
  std::uint32_t pitchFactor = 0;
  std::uint16_t sampleVolume = 0;
  std::uint8_t samplePan = 0;

  std::uint8_t volEnvFlags = 0;
  std::uint8_t volEnvLoopStart = 0;
  std::uint8_t volEnvLoopEnd = 0;
  std::uint8_t volEnvPoints = 0;
  std::uint16_t volEnvPos = 0;
  std::uint8_t volEnvIndex = 0;
  std::uint8_t volEnvValue = 0;
  std::array<std::uint16_t, kEnvelopePoints> volEnvX{};
  std::array<std::uint8_t, kEnvelopePoints> volEnvY{};
  std::uint8_t volEnvSustain = 0;
  std::uint8_t panEnvFlags = 0;
  std::uint8_t panEnvLoopStart = 0;
  std::uint8_t panEnvLoopEnd = 0;
  std::uint8_t panEnvPoints = 0;
  std::uint16_t panEnvPos = 0;
  std::uint8_t panEnvIndex = 0;
  std::uint8_t panEnvValue = 0;
  std::array<std::uint16_t, kEnvelopePoints> panEnvX{};
  std::array<std::uint8_t, kEnvelopePoints> panEnvY{};
  std::uint8_t panEnvSustain = 0;

  std::uint8_t pan = 0;
  std::uint8_t outPan = 0;
  std::uint8_t prevOutPan = 0;
  std::uint8_t multiSample = 0;
  std::uint8_t relSemitone = 0;
  std::int8_t relOctave = 0;
  std::uint8_t autoVibWave = kWaveSine;
  std::uint8_t autoVibSweep = 0;
  std::uint8_t autoVibSweepPos = 0;
  std::uint8_t autoVibDepth = 0;
  std::uint8_t autoVibRate = 0;
  std::uint8_t autoVibPos = 0;
  std::int32_t autoVibDelta = 0;
  std::uint16_t fadeoutSpeed = 0;
  std::uint16_t fadeoutVolume = 0;
  std::uint8_t is16Bit = 0;

  std::uint8_t rowNote = 0;
  std::uint8_t noteSemitone = 0;
  std::uint8_t playSemitone = 0;
  std::uint8_t noteOctave = 0;
  std::uint8_t playOctave = 0;
  std::uint8_t fineStep = 0;
  std::uint32_t period = 0;
  std::int32_t periodDelta = 0;
  std::uint16_t frequency = 0;
  std::uint16_t lastBaseFrequency = 0;
  std::uint16_t writtenFrequency = 0;
  std::uint16_t volume = 0;
  std::uint16_t baseVolume = 0;
  std::uint16_t prevVolume = 0;
  std::uint16_t outVolume = 0;
  std::uint16_t prevOutVolume = 0;
  std::uint8_t volumeColumn = 0;
  std::uint8_t keyOff = 0;

  std::uint8_t effect = 0;
  std::uint8_t param = 0;
  std::uint8_t prevEffect = 0;
  std::uint8_t paramMemory = 0;
  std::uint8_t rowTick = 0;
  std::uint8_t retrigCount = 0;
  std::uint8_t vibPos = 0;
  std::uint8_t vibDepth = 0;
  std::uint8_t vibSpeed = 0;
  std::uint8_t vibPrevRow = 0;
  std::uint8_t vibMode = 0;
  std::uint16_t vibFrequency = 0;
  std::uint8_t tremPos = 0;
  std::uint8_t tremDepth = 0;
  std::uint8_t tremSpeed = 0;
  std::uint32_t portaTarget = 0;
  std::uint16_t portaSpeed = 0;
  std::uint8_t portaActive = 0;
  std::uint8_t tremorCount = 0;
  std::uint8_t tremorOn = 0;
  std::uint8_t tremorOnTime = 0;
  std::uint8_t tremorOffTime = 0;
  std::uint16_t tremorVolume = 0;
  std::uint8_t loopPending = 0;
  std::uint8_t loopCount = 0;
  std::uint16_t loopRow = 0;
  struct ArpNote {
    std::uint8_t semitone = 0;
    std::uint8_t octave = 0;
  };
  std::array<ArpNote, 3> arpNotes{};
  std::array<std::uint16_t, 3> arpFrequency{};
  std::uint16_t arpStep = 0;
  std::uint8_t arpActive = 0;
  std::uint8_t arpPrevRow = 0;
  std::uint8_t glissando = 0;
  std::uint16_t sampleOffset = 0;
  std::uint8_t voiceAction = 0;
  std::uint8_t triggerRequest = 0;
  std::uint8_t triggered = 0;
};

// voiceAction requests to the voice update pass.
inline constexpr std::uint8_t kVoiceNone = 0;
inline constexpr std::uint8_t kVoiceReposition = 1;  // stop and set positions, do not start
inline constexpr std::uint8_t kVoiceRestart = 2;     // stop, set positions and start

struct PlaybackState {
  std::uint16_t interruptRate = 0;
  std::uint32_t tickStep = 0;
  std::uint32_t tickPhase = 0;
  std::uint32_t subTick = 0;
  std::uint32_t interruptCount = 0;
  std::uint16_t chainCountdown = 0;
  std::uint16_t speed = 0;
  std::uint16_t tickCountdown = 0;
  std::uint16_t currentOrder = 0;
  std::uint16_t nextOrder = 0;
  std::uint16_t decodeRow = 0;
  std::uint16_t row = 0;
  std::uint16_t beatRow = 0;
  std::uint8_t jumpPending = 0;
  std::uint8_t breakRow = 0;
  std::uint8_t prevBreakRow = 0;
  std::uint16_t jumpOrder = 0;
  std::uint8_t breakHold = 0;
  std::uint8_t globalLoopPending = 0;
  std::uint8_t globalLoopCount = 0;
  std::uint16_t globalLoopRow = 0;
  std::uint8_t rowDelayActive = 0;
  std::uint8_t rowDelayCount = 0;
  std::uint16_t rowDelayRow = 0;
  std::uint16_t globalVolume = 0;
  std::uint16_t masterVolume = 0;
  std::uint8_t vibratoWave = kWaveSine;
  std::uint8_t tremoloWave = kWaveSine;
  std::uint32_t frequencyConstant = 0;
  // The decoded row lives in the shared rowBuffer of the song model.
  // Where the row after the last decoded one starts, so that decoding the rows of a pattern one
  // after another does not skip from the pattern's start each time. Patterns do not change
  // while a song plays; every start (ResetPlaybackState) forgets the place.
  FarPtr cursorPattern;  // the pattern's start; segment 0: no place kept
  std::uint16_t cursorRow = 0;
  FarPtr cursorAt;
};

inline constexpr int kChannelCount = 32;

extern std::array<ChannelState, kChannelCount> channels;
extern PlaybackState playback;
// The working volume table V: card volume values for final volume indices 0..256, scaled for
// the current song by StartPlayback (all 0 before the first start).
extern std::array<std::uint16_t, 257> volumeTable;

// Song-wide start state (everything of PlaybackState that StartPlayback resets; not the
// interrupt rate or the frequency constant).
void ResetPlaybackState();
// Zeroes all 32 records and gives the song's channels their start values; pans are the start
// placements for `separation`. Writes no card register.
void ResetChannels(std::uint8_t separation);
// A channel's start panning from its channelPans code: the pan position and the value for the
// card's pan register (of which the card uses the low 4 bits).
struct StartPan {
  std::uint8_t pan = 0;
  std::uint8_t panRegister = 0;
};
StartPan StartPanFor(std::uint8_t code, std::uint8_t separation);
// Builds V from B with loudness factor L.
void BuildVolumeTable(unsigned loudness);
// Program-start state of all engine data.
void ResetEngine();

}  // namespace player
