// The magazine's start-up music, headless: the WAV of a 20-second run holds "3.xm" from the
// start of playback on (after the console's 52-retrace pause and the load), with the notes of
// its opening chords; F3 stops it and starts it again from its beginning.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "krol_process.h"

namespace krol_test {
namespace {

namespace fs = std::filesystem;

constexpr double kFrameSeconds = 449.0 * 800.0 / 25'175'000.0;

struct Mono {
  std::vector<double> s;
  double rate = 0;
  double Rms(double from, double to) const {
    const auto a = static_cast<std::size_t>(std::max(0.0, from) * rate);
    const auto b = std::min(s.size(), static_cast<std::size_t>(to * rate));
    double sum = 0;
    for (std::size_t i = a; i < b; ++i) sum += s[i] * s[i];
    return b > a ? std::sqrt(sum / static_cast<double>(b - a)) : 0;
  }
  // The first time from `from` on at which 10 ms windows pass `level`.
  double Onset(double from, double level) const {
    for (double t = from; t < s.size() / rate; t += 0.005) {
      if (Rms(t, t + 0.01) > level) return t;
    }
    return -1;
  }
  // The first 30 ms of silence from `from` on.
  double Gap(double from) const {
    for (double t = from; t < s.size() / rate; t += 0.005) {
      if (Rms(t, t + 0.03) < 1.0) return t;
    }
    return -1;
  }
  // Energy of one pitch class (0 = C) over octaves 2 to 6 in [from, to), by Goertzel filters.
  double PitchClass(int semitone, double from, double to) const {
    const auto a = static_cast<std::size_t>(from * rate);
    const auto b = std::min(s.size(), static_cast<std::size_t>(to * rate));
    double total = 0;
    for (int octave = 2; octave <= 6; ++octave) {
      const double hz = 440.0 * std::pow(2.0, (octave - 4) + (semitone - 9) / 12.0);
      const double w = 2 * std::cos(2 * M_PI * hz / rate);
      double s1 = 0, s2 = 0;
      for (std::size_t i = a; i < b; ++i) {
        const double s0 = s[i] + w * s1 - s2;
        s2 = s1;
        s1 = s0;
      }
      total += s1 * s1 + s2 * s2 - w * s1 * s2;
    }
    return total;
  }
};

Mono ReadMono(const fs::path& file) {
  Mono m;
  SF_INFO info{};
  SNDFILE* f = sf_open(file.c_str(), SFM_READ, &info);
  if (f == nullptr) return m;
  std::vector<short> samples(static_cast<std::size_t>(info.frames * info.channels));
  sf_readf_short(f, samples.data(), info.frames);
  sf_close(f);
  m.rate = info.samplerate;
  for (sf_count_t i = 0; i < info.frames; ++i) {
    m.s.push_back((samples[i * info.channels] + samples[i * info.channels + 1]) / 2.0);
  }
  return m;
}

// The opening: D minor for two seconds, then B flat major. The first chord's notes D, F and A
// stand above the scale's missing ones; over the second chord B flat takes A's place.
void ExpectOpeningChords(const Mono& m, double onset, const std::string& what) {
  auto energy = [&](int pc, double from) {
    return m.PitchClass(pc, onset + from, onset + from + 1.2);
  };
  constexpr int kC = 0, kCs = 1, kD = 2, kE = 4, kF = 5, kGs = 8, kA = 9, kBb = 10, kB = 11;
  const double off = energy(kCs, 0.6) + energy(kE, 0.6) + energy(kGs, 0.6) + energy(kB, 0.6);
  for (int tone : {kD, kF, kA}) EXPECT_GT(energy(tone, 0.6), off) << what << " chord tone " << tone;
  EXPECT_GT(energy(kA, 0.6), 4 * energy(kBb, 0.6)) << what;
  EXPECT_GT(energy(kBb, 2.7), 4 * energy(kA, 2.7)) << what;
  EXPECT_GT(energy(kD, 2.7), energy(kC, 2.7)) << what;
}

TEST(StartUpTuneTest, PlaysFromStartUpAndF3StartsItAgain) {
  TempDir dir("StartUpTune");
  const fs::path run = dir / "run";
  fs::create_directories(run);
  CopyPreparedFiles(run);
  if (!fs::exists(run / "3.xm")) GTEST_SKIP() << "the build has not prepared the tunes";
  constexpr int kF3Frame = 840;  // in the menu, about 12 s in
  std::ofstream(dir / "f3.krs") << kF3Frame << " key F3\n";
  // The chip's own mix: through the analog stage the line output's coupling lets the stopped
  // tune die away over a fifth of a second, and the gap between the tunes would not be silent.
  const ProcessResult r =
      RunKrol({"--headless", "--dir", run.string(), "--shot-dir", dir.path().string(), "--script",
               (dir / "f3.krs").string(), "--frames", "1400", "--wav", (dir / "out.wav").string(),
               "--no-lowpass"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const Mono m = ReadMono(dir / "out.wav");
  ASSERT_EQ(m.rate, 44100);
  ASSERT_GT(m.s.size(), 19u * 44100);

  // Nothing before playback starts: the console pauses for 52 retraces first.
  const double onset = m.Onset(0, 20);
  EXPECT_LT(m.Rms(0, 52 * kFrameSeconds), 1.0);
  EXPECT_GT(onset, 52 * kFrameSeconds);
  EXPECT_LT(onset, 1.5) << "playback starts right after the load";
  EXPECT_GT(m.Rms(onset + 0.5, onset + 8), 300) << "the intro is heard";
  ExpectOpeningChords(m, onset, "at start-up");

  // F3: the tune stops, loads again and starts from its quiet intro.
  const double f3 = kF3Frame * kFrameSeconds;
  const double before = m.Rms(f3 - 2, f3 - 0.1);
  const double gap = m.Gap(f3);
  ASSERT_GE(gap, f3 - kFrameSeconds);
  EXPECT_LT(gap, f3 + 0.1);
  const double again = m.Onset(gap, 20);
  ASSERT_GT(again, gap);
  EXPECT_LT(again, gap + 0.5);
  EXPECT_LT(m.Rms(again, again + 2), before * 0.7) << "the intro again, quieter than the verse";
  ExpectOpeningChords(m, again, "after F3");
  // The same opening as at start-up, window for window.
  double diff = 0, level = 0;
  for (double t = 0; t < 6; t += 0.1) {
    diff += std::abs(m.Rms(onset + t, onset + t + 0.1) - m.Rms(again + t, again + t + 0.1));
    level += m.Rms(onset + t, onset + t + 0.1);
  }
  EXPECT_LT(diff, 0.05 * level);
}

}  // namespace
}  // namespace krol_test
