/*
 * Turns a recipe of numbers into signed 8-bit sample data. Synthesize checks the amplitude, rate
 * and loop flag that the builders rely on, then hands the recipe to the builder for its kind. Each
 * builder fills a buffer of doubles shaped by Level, and Quantise scales the finished buffer so
 * that its peak meets the requested amplitude; unlooped signals pass through FadeEnd before that.
 * A tone first works out a loop period in which its partials complete whole cycles, so the end
 * runs on into the start. Recipes that cannot be made are reported with std::invalid_argument.
 */
#include "tools/modwriter/sample_synth.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>
#include <string>

namespace modwriter {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kMaxBytes = 65534;
// A sample that does not loop ends on silence over its last bytes, so its end never clicks.
constexpr int kEndFade = 32;

struct Ratio {
  long long num;
  long long den;
};

// Pure intervals within an octave: small whole-number ratios keep a chord's loop short.
constexpr Ratio kIntervals[12] = {{1, 1}, {16, 15}, {9, 8}, {6, 5}, {5, 4}, {4, 3},
                                  {7, 5}, {3, 2},   {8, 5}, {5, 3}, {9, 5}, {15, 8}};

// Each full octave doubles the numerator and the result is reduced: 14 gives 9/8, then 18/8, then
// 9/4. The reduction matters because RootCycles takes the denominator as the number of root cycles
// the note needs.
Ratio NoteRatio(int semitones) {
  if (semitones < 0 || semitones > 36) {
    throw std::invalid_argument("a chord note lies 0 to 36 semitones above the root");
  }
  Ratio r = kIntervals[semitones % 12];
  r.num <<= semitones / 12;
  const long long g = std::gcd(r.num, r.den);
  return {r.num / g, r.den / g};
}

// The least common multiple of the denominators is the shortest run of root cycles that holds
// whole cycles of each note. Notes 0, 3 and 7 have denominators 1, 5 and 2, giving 10; chorus 8
// makes that 80.
long long RootCycles(const ToneRecipe& tone) {
  long long cycles = 1;
  for (int n : tone.notes) cycles = std::lcm(cycles, NoteRatio(n).den);
  return cycles * std::max(1, tone.chorus);
}

// Level of the envelope `t` samples in, for a fall `speed` times faster than the root's that
// tends to `sustain`.
double Level(const Envelope& e, double rate, double t, double speed, double sustain) {
  const double attack = e.attackMs * rate / 1000;
  double level = 1;
  // With no attack this test fails from t = 0 on, so nothing is divided by zero.
  if (t < attack) level = t / attack;
  if (e.halfLifeMs > 0) {
    // The fall starts when the attack ends. With sustain 0.3 and speed 1, the factor after one
    // half-life is 0.3 + 0.7 / 2 = 0.65.
    const double fallen = std::max(0.0, t - attack) * speed / (e.halfLifeMs * rate / 1000);
    level *= sustain + (1 - sustain) * std::exp2(-fallen);
  }
  return level;
}

// Harmonic k's amplitude in a band-limited waveform of the shape.
double HarmonicAmplitude(ToneShape shape, int k) {
  switch (shape) {
    case ToneShape::kSine:
      return k == 1 ? 1.0 : 0.0;
    case ToneShape::kSaw:
      return 1.0 / k;
    case ToneShape::kSquare:
      return k % 2 == 1 ? 1.0 / k : 0.0;
    case ToneShape::kTriangle:
      // The signs alternate over the odd harmonics: k = 1, 3, 5 give 1, -1/9, 1/25.
      return k % 2 == 1 ? ((k / 2) % 2 == 0 ? 1.0 : -1.0) / (static_cast<double>(k) * k) : 0.0;
  }
  return 0;
}

std::vector<std::int8_t> Quantise(const std::vector<double>& signal, int amplitude) {
  double peak = 0;
  for (double v : signal) peak = std::max(peak, std::abs(v));
  std::vector<std::int8_t> out(signal.size());
  // Silence has no peak to scale by, so it returns as zeros of the same length.
  if (peak == 0) return out;
  const double scale = amplitude / peak;
  for (std::size_t i = 0; i < signal.size(); ++i) {
    out[i] = static_cast<std::int8_t>(std::clamp(std::lround(signal[i] * scale), -127L, 127L));
  }
  return out;
}

// Counts back from the end, so the final value becomes exactly 0 and, with n = 32, the first one
// touched keeps 31/32 of its level. A shorter signal fades over its whole length.
void FadeEnd(std::vector<double>& signal) {
  const int n = std::min<int>(kEndFade, static_cast<int>(signal.size()));
  for (int i = 0; i < n; ++i) {
    signal[signal.size() - 1 - i] *= static_cast<double>(i) / n;
  }
}

SynthSample Tone(const SynthRecipe& recipe) {
  const ToneRecipe& tone = recipe.tone;
  if (tone.notes.empty()) throw std::invalid_argument("a tone needs at least one note");
  if (tone.cycle < 4 || tone.cycle > 4096 || tone.cycle % 2 != 0) {
    throw std::invalid_argument("cycle is an even number of bytes from 4 to 4096");
  }
  const long long rootCycles = RootCycles(tone);
  const long long period = tone.cycle * rootCycles;
  if (period > kMaxBytes) {
    throw std::invalid_argument("the loop period of " + std::to_string(period) +
                                " bytes is longer than a sample can be");
  }
  int length = std::clamp(recipe.length, 2, kMaxBytes);
  std::uint32_t loopStart = 0;
  if (recipe.loop) {
    // The loop holds the level the attack has reached, so it begins after the attack.
    const double attack = recipe.envelope.attackMs * recipe.rate / 1000;
    // The extra period is the one that repeats. A 40 ms attack at 8363 Hz (about 335 samples) with
    // a period of 2560 gives 2, so a length of 32 grows to 5120 and the loop starts at 2560.
    const long long afterAttack = static_cast<long long>(std::ceil(attack / period)) + 1;
    const long long loops = std::max((length + period - 1) / period, afterAttack);
    if (loops * period > kMaxBytes) {
      throw std::invalid_argument("a looped tone this long is longer than a sample can be");
    }
    length = static_cast<int>(loops * period);
    loopStart = static_cast<std::uint32_t>(length - period);
  }

  // A sine table of one period: every partial has a whole number of cycles in it.
  std::vector<double> sine(static_cast<std::size_t>(period));
  for (long long i = 0; i < period; ++i) sine[i] = std::sin(2 * kPi * i / period);

  struct Partial {
    long long cycles;  // in one period
    int harmonic;
    double amplitude;
  };
  std::vector<Partial> partials;
  const double nyquist = period / 2.0;
  for (int n : tone.notes) {
    const Ratio r = NoteRatio(n);
    // Divides exactly, since rootCycles is a multiple of each note's denominator.
    const long long cycles = rootCycles * r.num / r.den;
    const int copies = tone.chorus > 0 ? 2 : 1;
    if (cycles + copies - 1 >= nyquist) {
      throw std::invalid_argument("cycle=" + std::to_string(tone.cycle) +
                                  " is too short for a note " + std::to_string(n) +
                                  " semitones up");
    }
    for (int k = 1; tone.harmonics == 0 || k <= tone.harmonics; ++k) {
      // Harmonics from half the sample rate up would alias. This also ends the loop when harmonics
      // is 0. The faster chorus copy sets the limit: with period 2560 and 80 and 81 cycles, k = 15
      // is the last, as 16 * 81 = 1296 passes 1280.
      if (k * (cycles + copies - 1) >= nyquist) break;
      const double a = HarmonicAmplitude(tone.shape, k);
      if (a == 0) continue;
      for (int c = 0; c < copies; ++c) partials.push_back({cycles + c, k, a});
    }
  }

  std::vector<double> signal(static_cast<std::size_t>(length));
  for (int i = 0; i < length; ++i) {
    // The loop repeats the level reached where it starts.
    const double t = recipe.loop ? std::min<double>(i, loopStart) : i;
    double v = 0;
    int lastHarmonic = 0;
    double level = 0;
    for (const Partial& p : partials) {
      // The level depends on the harmonic and t alone, and copies of one harmonic are neighbours
      // in the list, so it is worked out once for them.
      if (p.harmonic != lastHarmonic) {
        const double speed = 1 + tone.damping * (p.harmonic - 1);
        level = Level(recipe.envelope, recipe.rate, t, speed, recipe.envelope.sustain / speed);
        lastHarmonic = p.harmonic;
      }
      // Wrapping the index in whole numbers keeps the phase exact however long the sample is; the
      // 64-bit product does not overflow as an int could.
      const long long at = (p.harmonic * p.cycles * static_cast<long long>(i)) % period;
      v += p.amplitude * level * sine[static_cast<std::size_t>(at)];
    }
    signal[i] = v;
  }
  // In a looped tone the fade would be heard as a dip on each repeat.
  if (!recipe.loop) FadeEnd(signal);
  SynthSample out;
  out.data = Quantise(signal, recipe.amplitude);
  if (recipe.loop) {
    out.loopStart = loopStart;
    out.loopLength = static_cast<std::uint32_t>(period);
  }
  return out;
}

SynthSample Kick(const SynthRecipe& recipe) {
  const KickRecipe& k = recipe.kick;
  if (k.fromHz <= 0 || k.toHz <= 0 || k.fromHz >= recipe.rate / 2 || k.toHz >= recipe.rate / 2) {
    throw std::invalid_argument("a kick's pitches lie between 0 and half the sample rate");
  }
  const int length = std::clamp(recipe.length, 2, kMaxBytes);
  const double sweep = std::max(1e-3, k.sweepMs) * recipe.rate / 1000;
  std::vector<double> signal(static_cast<std::size_t>(length));
  double phase = 0;
  for (int i = 0; i < length; ++i) {
    signal[i] =
        std::sin(phase) * Level(recipe.envelope, recipe.rate, i, 1, recipe.envelope.sustain);
    const double hz = k.toHz + (k.fromHz - k.toHz) * std::exp(-i / sweep);
    // The phase is summed step by step because the pitch changes on the way. After one sweep time
    // 1/e of the distance is left, so a sweep from 160 to 50 Hz has reached about 90 Hz.
    phase += 2 * kPi * hz / recipe.rate;
  }
  FadeEnd(signal);
  return {Quantise(signal, recipe.amplitude), 0, 0};
}

SynthSample Noise(const SynthRecipe& recipe) {
  const NoiseRecipe& n = recipe.noise;
  if (n.toneHz < 0 || n.toneHz >= recipe.rate / 2) {
    throw std::invalid_argument("a noise's tone lies below half the sample rate");
  }
  const int length = std::clamp(recipe.length, 2, kMaxBytes);
  std::vector<double> signal(static_cast<std::size_t>(length));
  std::uint32_t state = 0x1234567u;  // the same noise every time
  double previous = 0, dark = 0;
  for (int i = 0; i < length; ++i) {
    // Relies on unsigned arithmetic wrapping. The upper 16 bits then pick one of 2001 steps from
    // -1 to 1.
    state = state * 1103515245u + 12345u;
    const double white = static_cast<double>((state >> 16) % 2001) / 1000 - 1;
    double v = white;
    if (n.colour == NoiseColour::kBright) {
      // The difference of neighbouring values favours high frequencies; halving it keeps it within
      // -1 to 1.
      v = (white - previous) / 2;
    } else if (n.colour == NoiseColour::kDark) {
      // A simple low-pass: the value moves a quarter of the way towards each new white one.
      dark += 0.25 * (white - dark);
      v = dark;
    }
    previous = white;
    const double body = n.toneHz > 0 ? std::sin(2 * kPi * n.toneHz * i / recipe.rate) : 0;
    const double mix = std::clamp(n.toneLevel, 0.0, 1.0);
    signal[i] = (v * (1 - mix) + body * mix) *
                Level(recipe.envelope, recipe.rate, i, 1, recipe.envelope.sustain);
  }
  FadeEnd(signal);
  return {Quantise(signal, recipe.amplitude), 0, 0};
}

}  // namespace

// Caps the result at 2^30 so that a huge period still fits an int. The limits Tone sets on cycle
// and period are not applied here, but a note outside 0 to 36 throws from NoteRatio.
int TonePeriod(const ToneRecipe& tone) {
  return static_cast<int>(std::min<long long>(tone.cycle * RootCycles(tone), 1 << 30));
}

SynthSample Synthesize(const SynthRecipe& recipe) {
  if (recipe.amplitude < 1 || recipe.amplitude > 127) {
    throw std::invalid_argument("amplitude is 1 to 127");
  }
  if (recipe.rate <= 0) throw std::invalid_argument("the sample rate must be positive");
  if (recipe.loop && recipe.kind != SynthKind::kTone) {
    throw std::invalid_argument("only tones loop");
  }
  switch (recipe.kind) {
    case SynthKind::kTone:
      return Tone(recipe);
    case SynthKind::kKick:
      return Kick(recipe);
    case SynthKind::kNoise:
      return Noise(recipe);
  }
  return {};
}

}  // namespace modwriter
