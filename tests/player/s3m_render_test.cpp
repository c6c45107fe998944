// Small S3M modules rendered through the whole player and the emulated card: notes at the pitch
// their sample's C-4 speed gives, channels where their pans put them, rows at the S3M tick
// rate, and the same music written as MOD and as S3M sounding alike.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/pc.h"
#include "player/api/player.h"
#include "player/engine/tables.h"
#include "tests/player/player_pc.h"
#include "tests/player/s3m_songs.h"

namespace player {
namespace {

using modwriter::S3mCommand;

constexpr int kCycle = 32;  // sample points in one cycle of the looped sine

struct Rendered {
  std::vector<double> left, right;
  double rate = 0;
};

Rendered Render(const std::string& file, const std::vector<std::uint8_t>& bytes, double seconds,
                std::uint8_t separation = 0) {
  player_test::PlayerPc pc_;
  pc_.WriteFile(file, bytes);
  Rendered out;
  pc_.Run([&] {
    SetPlayerIrq(UltrasndIrq());
    SetPlayerDma(UltrasndDma());
    SetPlayerPort(UltrasndPort());
    ASSERT_EQ(LoadModule(file.c_str(), 0, 1), 0);
    std::vector<platform::AudioChunk> chunks;
    pc_.gus()->DrainOutput(chunks);
    StartPlayback(255, separation, 1);
    pc_.machine().Advance(static_cast<std::uint64_t>(seconds * platform::kNanosPerSecond));
    chunks.clear();
    pc_.gus()->DrainOutput(chunks);
    for (const platform::AudioChunk& c : chunks) {
      out.rate = c.rate;
      for (std::size_t i = 0; i < c.frames(); ++i) {
        out.left.push_back(c.samples[2 * i]);
        out.right.push_back(c.samples[2 * i + 1]);
      }
    }
    StopPlayback();
    FreeModule();
  });
  return out;
}

std::pair<std::size_t, std::size_t> Span(const Rendered& r, const std::vector<double>& v,
                                         double from, double to) {
  return {std::min(v.size(), static_cast<std::size_t>(from * r.rate)),
          std::min(v.size(), static_cast<std::size_t>(to * r.rate))};
}

double Pitch(const Rendered& r, double from, double to) {
  const auto [a, b] = Span(r, r.left, from, to);
  double first = -1, last = -1;
  int crossings = 0;
  for (std::size_t i = a + 1; i < b; ++i) {
    if (r.left[i - 1] < 0 && r.left[i] >= 0) {
      const double t = (i - 1) + r.left[i - 1] / (r.left[i - 1] - r.left[i]);
      if (first < 0) {
        first = t;
      } else {
        ++crossings;
      }
      last = t;
    }
  }
  return crossings < 2 ? 0 : crossings * r.rate / (last - first);
}

double Rms(const Rendered& r, const std::vector<double>& v, double from, double to) {
  const auto [a, b] = Span(r, v, from, to);
  double sum = 0;
  for (std::size_t i = a; i < b; ++i) sum += v[i] * v[i];
  return b > a ? std::sqrt(sum / static_cast<double>(b - a)) : 0;
}

modwriter::S3mSample Sine(std::uint32_t c4Speed) {
  modwriter::S3mSample s;
  s.data = modwriter::UnsignedPoints(modwriter::SineWave(kCycle, 120));
  s.loop = true;
  s.loopEnd = kCycle;
  s.c4Speed = c4Speed;
  return s;
}

// Tempo 20h plays as 127, which the S3M rule turns into 50 ticks a second: a tick every 25
// interrupts of 800 us, the first 26 interrupts in, the first row at the sixth tick; a voice
// starts five interrupts after its row's tick. (The MOD rule would give 51 ticks a second.)
constexpr double kInterrupt = 0.0008;
constexpr double kFirstRow = (26 + 5 * 25 + 5) * kInterrupt;
constexpr double kRow = 6 * 25 * kInterrupt;

TEST(S3mRenderTest, NotesSoundAtTheirC4SpeedAndRowsAtTheS3mTickRate) {
  modwriter::S3mModule m;
  m.title = "speeds";
  m.channelSettings = modwriter::DefaultS3mChannels(1);
  m.orders = {0};
  m.tempo = 0x20;
  m.patterns.resize(1);
  m.samples = {Sine(8363), Sine(11025)};
  struct Note {
    std::uint8_t note, instrument;
    std::uint32_t c4Speed;
  };
  const Note notes[4] = {{0x40, 1, 8363}, {0x44, 1, 8363}, {0x40, 2, 11025}, {0x39, 2, 11025}};
  for (int row = 0; row < 4; ++row)
    m.patterns[0].at(row, 0) = {notes[row].note, notes[row].instrument};
  m.patterns[0].at(4, 0) = {0xFE, 0};  // note cut, then silence up to row 40
  m.patterns[0].at(40, 0) = {0x40, 1};
  m.patterns[0].at(41, 0) = {0xFF, 0, 0xFF, S3mCommand('C'), 0x00};
  const Rendered out = Render("speeds.s3m", player_test::S3mBytes(m), 5.3);
  ASSERT_NEAR(out.rate, 44100.0, 1.0);

  for (int r = 0; r < 4; ++r) {
    const double from = kFirstRow + r * kRow + 0.015;
    const double to = kFirstRow + (r + 1) * kRow - 0.010;
    const Note& n = notes[r];
    const std::uint32_t period =
        NotePeriod(n.note & 0x0F, n.note >> 4, 0, PitchFactorOf(n.c4Speed));
    const double expected =
        FrequencyValue(kFrequencyConstants[1], period) * 44100.0 / 1024.0 / kCycle;
    EXPECT_NEAR(Pitch(out, from, to), expected, expected * 0.005) << "row " << r;
  }
  // The sample of C-4 speed 11025 plays its C-4 that much higher.
  EXPECT_NEAR(Pitch(out, kFirstRow + 2 * kRow + 0.015, kFirstRow + 3 * kRow - 0.01) /
                  Pitch(out, kFirstRow + 0.015, kFirstRow + kRow - 0.01),
              11025.0 / 8363.0, 0.01);

  // Row 40's note starts on time: silence before it, sound just after it.
  const double row40 = kFirstRow + 40 * kRow;
  EXPECT_LT(Rms(out, out.left, kFirstRow + 5 * kRow, row40 - 0.003), 30.0);
  EXPECT_GT(Rms(out, out.left, row40 + 0.003, row40 + 0.05), 2000.0);
}

TEST(S3mRenderTest, ChannelsSoundWhereTheirPansPutThem) {
  // File channels: 0 left, 1 right by their settings; in the stereo song 2 is set left but
  // moved hard right by the pan table, 3 set right but moved hard left; the mono song centres
  // them all. Each plays alone for eight rows.
  std::array<std::uint8_t, 32> panTable{};
  panTable[2] = 0x2F;
  panTable[3] = 0x20;
  const bool rightSide[4] = {false, true, true, false};
  for (const bool stereo : {true, false}) {
    SCOPED_TRACE(stereo ? "stereo" : "mono");
    modwriter::S3mModule m;
    m.channelSettings.fill(0xFF);
    m.channelSettings[0] = 0x00;
    m.channelSettings[1] = 0x08;
    m.channelSettings[2] = 0x01;
    m.channelSettings[3] = 0x09;
    m.masterVolume = stereo ? 0xB0 : 0x30;
    if (stereo) m.panTable = panTable;
    m.orders = {0};
    m.tempo = 0x20;
    m.patterns.resize(1);
    m.samples = {Sine(8363)};
    for (int k = 0; k < 4; ++k) {
      m.patterns[0].at(8 * k, k) = {0x40, 1};
      m.patterns[0].at(8 * k + 6, k) = {0xFE, 0};
    }
    const Rendered out = Render("pans.s3m", player_test::S3mBytes(m), 4.2, 127);
    for (int k = 0; k < 4; ++k) {
      const double from = kFirstRow + 8 * k * kRow + 0.02;
      const double to = kFirstRow + (8 * k + 6) * kRow - 0.01;
      const double left = Rms(out, out.left, from, to);
      const double right = Rms(out, out.right, from, to);
      ASSERT_GT(left + right, 2000.0) << "channel " << k;
      if (stereo) {
        const double near = rightSide[k] ? right : left;
        const double far = rightSide[k] ? left : right;
        EXPECT_GT(near, 4 * far) << "channel " << k;
      } else {
        EXPECT_NEAR(left / right, 1.0, 0.1) << "channel " << k;  // the card's middle position
      }
    }
  }
}

// A MOD tune with the commands both formats share, and the same tune written as S3M.
modwriter::Module SharedTune() {
  modwriter::Module m;
  m.title = "both ways";
  m.channels = 4;
  m.orders = {0, 1, 0};
  m.patterns.assign(2, modwriter::Pattern(4));
  modwriter::Sample sine;
  sine.data = modwriter::SineWave(kCycle, 110);
  sine.loopLength = kCycle;
  modwriter::Sample saw;
  saw.data = modwriter::SawWave(64, 90);
  saw.loopLength = 64;
  saw.finetune = 3;
  saw.volume = 48;
  modwriter::Sample hit;
  hit.data = modwriter::SawWave(3000, 100);
  hit.finetune = -5;
  m.samples = {sine, saw, hit};
  using modwriter::AmigaPeriod;
  for (int p = 0; p < 2; ++p) {
    for (int row = 0; row < 64; row += 4) {
      const auto base = static_cast<std::uint8_t>(0x30 + ((row / 4 + 3 * p) % 12));
      m.patterns[p].at(row, 0) = {AmigaPeriod(base), 1, 0x0,
                                  static_cast<std::uint8_t>(row % 8 == 0 ? 0x37 : 0x00)};
      m.patterns[p].at(row + 2, 1) = {AmigaPeriod(static_cast<std::uint8_t>(base + 0x10)), 2, 0xC,
                                      static_cast<std::uint8_t>(20 + row / 2)};
      if (row % 16 == 0) m.patterns[p].at(row, 2) = {AmigaPeriod(0x40), 3, 0x0, 0};
      if (row % 16 == 8) m.patterns[p].at(row + 1, 3) = {AmigaPeriod(0x47), 3, 0xC, 0x28};
    }
  }
  m.patterns[0].at(0, 3).effect = 0xF;
  m.patterns[0].at(0, 3).param = 0x05;  // speed 5
  m.patterns[1].at(0, 3).effect = 0xF;
  m.patterns[1].at(0, 3).param = 150;  // tempo 150: 60 ticks a second by either rule
  m.patterns[1].at(48, 2).effect = 0xD;
  m.patterns[1].at(48, 2).param = 0x16;  // break to row 16 of the next order
  return m;
}

TEST(S3mRenderTest, TheSameMusicAsModAndAsS3mSoundsAlike) {
  const modwriter::Module mod = SharedTune();
  const Rendered a = Render("tune.mod", modwriter::WriteMod(mod), 8.0, 127);
  const Rendered b =
      Render("tune.s3m", player_test::S3mBytes(modwriter::S3mFromMod(mod)), 8.0, 127);
  // The loaders take different times, so the renders may differ by a frame in length.
  ASSERT_NEAR(static_cast<double>(a.left.size()), static_cast<double>(b.left.size()), 2.0);
  const std::size_t frames = std::min(a.left.size(), b.left.size());
  // Envelopes in frames of 20 ms, and the waveforms themselves.
  std::vector<double> ea, eb;
  const double frame = 0.02;
  for (double t = 0; t + frame < 8.0; t += frame) {
    ea.push_back(Rms(a, a.left, t, t + frame) + Rms(a, a.right, t, t + frame));
    eb.push_back(Rms(b, b.left, t, t + frame) + Rms(b, b.right, t, t + frame));
  }
  auto correlation = [](const std::vector<double>& x, const std::vector<double>& y) {
    double mx = 0, my = 0;
    for (std::size_t i = 0; i < x.size(); ++i) mx += x[i], my += y[i];
    mx /= static_cast<double>(x.size());
    my /= static_cast<double>(y.size());
    double sxy = 0, sxx = 0, syy = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
      sxy += (x[i] - mx) * (y[i] - my);
      sxx += (x[i] - mx) * (x[i] - mx);
      syy += (y[i] - my) * (y[i] - my);
    }
    return sxy / std::sqrt(sxx * syy);
  };
  EXPECT_GT(correlation(ea, eb), 0.99);
  auto head = [frames](const std::vector<double>& v) {
    return std::vector<double>(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(frames));
  };
  EXPECT_GT(correlation(head(a.left), head(b.left)), 0.95);
  EXPECT_GT(correlation(head(a.right), head(b.right)), 0.95);
  EXPECT_NEAR(Rms(a, a.left, 0, 8) / Rms(b, b.left, 0, 8), 1.0, 0.02);
}

}  // namespace
}  // namespace player
