// Instruments computed from a few numbers, for the score compiler: tones of one or more notes
// (a chord is tuned in pure ratios, so that its loop holds whole cycles of every note),
// pitch-swept sine drums and filtered noise, each shaped by an attack and an exponential fall.
//
// Times are in milliseconds at `rate`, the sample rate the card plays the sample at for the
// note it is written for (8363 Hz for C-4); at other notes they stretch or shrink with the
// pitch, as any sample's do.
#pragma once

#include <cstdint>
#include <vector>

namespace modwriter {

enum class SynthKind { kTone, kKick, kNoise };
enum class ToneShape { kSine, kTriangle, kSaw, kSquare };
enum class NoiseColour { kWhite, kBright, kDark };

struct Envelope {
  double attackMs = 0;    // linear rise from silence
  double halfLifeMs = 0;  // the level above `sustain` halves every halfLifeMs; 0 = no fall
  double sustain = 0;     // 0..1, the level the fall tends to
};

struct ToneRecipe {
  ToneShape shape = ToneShape::kSaw;
  int cycle = 32;                // bytes per cycle of the root: 32 sounds C-4 as C-4
  int harmonics = 0;             // most harmonics per note; 0 = all below half the sample rate
  std::vector<int> notes = {0};  // semitones above the root, 0..36, tuned in pure ratios
  // Stretches the loop `chorus` times and adds a copy of every note with one cycle more in
  // it: a slow beating (the root's pitch over the root's cycles in the loop) that keeps the
  // loop whole. 0 = none.
  int chorus = 0;
  // Harmonic k falls (1 + damping * (k - 1)) times faster than the root: a plucked string.
  double damping = 0;
};

struct KickRecipe {
  double fromHz = 160;  // pitch at the start
  double toHz = 50;     // pitch it sweeps down to
  double sweepMs = 30;  // time constant of the sweep
};

struct NoiseRecipe {
  NoiseColour colour = NoiseColour::kWhite;
  double toneHz = 0;     // a sine under the noise (a snare's body); 0 = none
  double toneLevel = 0;  // its level against the noise, 0..1
};

struct SynthRecipe {
  SynthKind kind = SynthKind::kTone;
  double rate = 8363;
  int length = 32;      // bytes; a looped tone is rounded up to whole loops
  int amplitude = 100;  // peak, 1..127
  // Tones only: the last loop period repeats at the level it reached; the sample grows to
  // hold at least one period after the attack.
  bool loop = false;
  Envelope envelope;
  ToneRecipe tone;
  KickRecipe kick;
  NoiseRecipe noise;
};

struct SynthSample {
  std::vector<std::int8_t> data;
  std::uint32_t loopStart = 0;
  std::uint32_t loopLength = 0;  // 0 = no loop
};

// Bytes of one loop period of a tone: `cycle` times the cycles of the root after which every
// note (and its chorus copy) is back in phase.
int TonePeriod(const ToneRecipe& tone);

// Throws std::invalid_argument for a recipe it cannot make (notes out of range, a loop period
// beyond 65534 bytes, a cycle too short for the highest note).
SynthSample Synthesize(const SynthRecipe& recipe);

}  // namespace modwriter
