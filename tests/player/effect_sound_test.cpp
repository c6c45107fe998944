// Small MODs that use one effect each (tests/player/effect_scores), rendered through the whole
// player and the emulated card, and measured in the sound: the pitch of every tick, the
// loudness of every tick, and the ticks at which notes start.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "player/engine/tables.h"
#include "tests/player/rendered_sound.h"
#include "tools/modwriter/mod_writer.h"
#include "tools/modwriter/score.h"

namespace player {
namespace {

using player_test::RenderedSound;

// At tempo 125 a tick lasts 20 ms (25 interrupts of 800 us); the first row comes at the sixth
// tick, 26 interrupts after the start, and what a tick sets reaches the voice 5 interrupts
// after it.
constexpr double kInterrupt = 0.0008;
constexpr double kFirstTick = (26 + 5 * 25 + 5) * kInterrupt;
constexpr double kTick = 25 * kInterrupt;
constexpr int kCycle = 32;  // the scores' sine has 32 points a cycle

double TickStart(int n) {
  return kFirstTick + n * kTick;
}

RenderedSound RenderScore(const std::string& name, double seconds) {
  std::ifstream in(std::string(KROL_SOURCE_DIR) + "/tests/player/effect_scores/" + name + ".score");
  EXPECT_TRUE(in) << name;
  std::stringstream text;
  text << in.rdbuf();
  return player_test::RenderModule(modwriter::WriteMod(modwriter::CompileScore(text.str())),
                                   seconds);
}

// The pitch a period sounds at with the scores' sine, through the card's frequency value (of
// which the card takes steps of 2/1024 of a point per output frame).
double Hz(std::uint32_t period, double rate) {
  const int value = FrequencyValue(kFrequencyConstants[4], period) & ~1;
  return value * rate / 1024.0 / kCycle;
}

int Wave(int position) {
  return kWaveforms[kWaveSine][position & 0xFF];
}

// Ticks are counted from the row tick of row 0; row r, tick t of the row is tick 6r + t.
struct Counted {
  int row, tick, effectTicks;  // effectTicks: later ticks since row 0 began
};
Counted Count(int n) {
  return {n / 6, n % 6, 5 * (n / 6) + n % 6};
}

TEST(EffectSoundTest, PitchFollowsTheEffectTickByTick) {
  struct Case {
    const char* score;
    int ticks;
    std::function<std::uint32_t(int)> period;
  };
  const std::uint32_t c4 = NotePeriod(0, 4, 0, 4096), d4 = NotePeriod(2, 4, 0, 4096);
  for (const Case& c : {
           Case{"porta_up", 12, [](int n) { return 1712u - 8 * Count(n).effectTicks; }},
           Case{"porta_down", 12, [](int n) { return 1712u + 8 * Count(n).effectTicks; }},
           // 310h: 64 engine periods a tick towards D-4, stopping on it.
           Case{"tone_porta", 18,
                [&](int n) {
                  if (n < 6) return c4;
                  const int k = Count(n).effectTicks - 5;
                  return std::max(d4, c4 - 64u * k);
                }},
           // 44Fh: the sine at 16 per tick, depth 15 shifted by 5; the row tick plays the
           // unmodulated pitch and the position goes on in the next row.
           Case{"vibrato", 12,
                [](int n) {
                  const Counted t = Count(n);
                  if (t.tick == 0) return 1712u;
                  return static_cast<std::uint32_t>(1712 + ((Wave(16 * t.effectTicks) * 15) >> 5));
                }},
           // 037h: base, 7 up, 3 up, from the row tick of every row.
           Case{"arpeggio", 12,
                [](int n) {
                  const std::uint8_t semitones[3] = {0, 7, 3};
                  return NotePeriod(semitones[Count(n).tick % 3], 4, 0, 4096);
                }},
           Case{"fine_porta", 18,
                [](int n) {
                  const std::uint32_t byRow[3] = {1704, 1696, 1704};
                  return byRow[Count(n).row];
                }},
       }) {
    const RenderedSound out = RenderScore(c.score, TickStart(c.ticks) + 0.05);
    ASSERT_NEAR(out.rate, 44100.0, 1.0);
    for (int n = 0; n < c.ticks; ++n) {
      const double expected = Hz(c.period(n), out.rate);
      const double measured =
          player_test::MeasuredPitch(out.left, out.rate, TickStart(n) + 0.002, TickStart(n + 1));
      EXPECT_NEAR(measured, expected, expected * 0.003) << c.score << " tick " << n;
    }
  }
}

TEST(EffectSoundTest, LoudnessFollowsTheEffectTickByTick) {
  struct Case {
    const char* score;
    int ticks;
    std::function<int(int)> volume;  // the channel's volume at tick n
  };
  for (const Case& c : {
           // A04h twice, then A00h takes the remembered 04h.
           Case{"volume_slide", 18,
                [](int n) { return std::max(0, 64 - 4 * Count(n).effectTicks); }},
           // 74Fh around volume 32: the sine at 16 per later tick, depth 15 shifted by 6; the
           // row tick keeps the last tick's volume.
           Case{"tremolo", 12,
                [](int n) {
                  return std::clamp(32 + ((Wave(16 * Count(n).effectTicks) * 15) >> 6), 0, 64);
                }},
           Case{"note_cut", 6, [](int n) { return n < 3 ? 64 : 0; }},
           Case{"fine_volume", 18,
                [](int n) {
                  const int byRow[3] = {56, 48, 52};
                  return byRow[Count(n).row];
                }},
       }) {
    const RenderedSound out = RenderScore(c.score, TickStart(c.ticks) + 0.05);
    // The level over two whole cycles late in each tick, when the card's ramp to it is over.
    const double twoCycles = 2.0 / Hz(1712, out.rate);
    auto level = [&](int n) {
      const double from = TickStart(n + 1) - 0.001 - twoCycles;
      return player_test::Rms(out.left, out.rate, from, from + twoCycles);
    };
    // What the card holds after tick n: a change of the volume value's upper byte is a ramp,
    // which ends on that upper byte; the next tick then sets the value itself.
    auto gain = [&](int n) {
      const std::uint16_t to = out.volumeTable[4 * c.volume(n)];
      const std::uint16_t from = n > 0 ? out.volumeTable[4 * c.volume(n - 1)] : 0;
      return player_test::CardGain((to >> 8) == (from >> 8) ? to : to & 0xFF00);
    };
    // The level per unit of card gain, taken from all ticks: each tick must match it.
    std::vector<double> perGain;
    for (int n = 0; n < c.ticks; ++n) {
      if (c.volume(n) > 0) perGain.push_back(level(n) / gain(n));
    }
    std::nth_element(perGain.begin(), perGain.begin() + perGain.size() / 2, perGain.end());
    const double reference = perGain[perGain.size() / 2];
    for (int n = 0; n < c.ticks; ++n) {
      const double expected = reference * gain(n);
      EXPECT_NEAR(level(n), expected, expected * 0.02 + 2.0)
          << c.score << " tick " << n << " volume " << c.volume(n);
    }
  }
}

TEST(EffectSoundTest, NotesStartAtTheTicksTheEffectGives) {
  struct Case {
    const char* score;
    int ticks;
    std::set<int> starts;
  };
  for (const Case& c : {
           Case{"note_delay", 6, {3}},
           // E93h on three rows: the count runs on across the rows.
           Case{"retrigger", 18, {0, 3, 6, 9, 12, 15}},
           // E60h, E62h: rows 0 and 1 three times, then row 2 with its own note.
           Case{"pattern_loop", 42, {0, 12, 24, 36}},
           // EE2h: row 0 three times (without new notes), then row 1.
           Case{"pattern_delay", 24, {0, 18}},
       }) {
    const RenderedSound out = RenderScore(c.score, TickStart(c.ticks) + 0.05);
    std::vector<double> early;
    for (int n = 0; n < c.ticks; ++n) {
      early.push_back(
          player_test::Rms(out.left, out.rate, TickStart(n) + 0.001, TickStart(n) + 0.010));
    }
    const double loudest = *std::max_element(early.begin(), early.end());
    ASSERT_GT(loudest, 1000.0) << c.score;
    // Before the first start the channel is silent; a start is a tick much louder than the
    // one before it (the plucked sample has died away within a tick).
    std::set<int> starts;
    for (int n = 0; n < c.ticks; ++n) {
      const double before = n > 0 ? early[n - 1] : 0.0;
      if (early[n] > 0.5 * loudest && early[n] > 3 * before) starts.insert(n);
    }
    EXPECT_EQ(starts, c.starts) << c.score;
  }
}

TEST(EffectSoundTest, SampleOffsetStartsInsideTheSampleAndPastItsEndFromTheStart) {
  // A sample that swells over 100 ms: 910h starts 4096 points in, at full level; a note
  // without an offset and one with 9FFh (past the end) both start quietly.
  const RenderedSound out = RenderScore("sample_offset", TickStart(6 * 17));
  auto firstTick = [&](int row) {
    return player_test::Rms(out.left, out.rate, TickStart(6 * row) + 0.001,
                            TickStart(6 * row) + 0.010);
  };
  EXPECT_GT(firstTick(0), 5 * firstTick(8));
  EXPECT_NEAR(firstTick(16), firstTick(8), 0.2 * firstTick(8));
}

TEST(EffectSoundTest, PanningMovesTheChannelBetweenTheSides) {
  // 800h: all left; 880h on row 8: all right.
  const RenderedSound out = RenderScore("panning", TickStart(6 * 9));
  auto side = [&](const std::vector<double>& s, int row) {
    return player_test::Rms(s, out.rate, TickStart(6 * row) + 0.01, TickStart(6 * row + 5));
  };
  EXPECT_GT(side(out.left, 1), 1000.0);
  EXPECT_LT(side(out.right, 1), 0.05 * side(out.left, 1));
  EXPECT_GT(side(out.right, 8), 1000.0);
  EXPECT_LT(side(out.left, 8), 0.05 * side(out.right, 8));
}

}  // namespace
}  // namespace player
