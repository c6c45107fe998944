// The envelope step of a channel, tick by tick: envelope values with sustain and loop, the
// key-off fade, the auto-vibrato's sweep, and the set-envelope-position entry.
#include <gtest/gtest.h>

#include <vector>

#include "player/engine/channel_state.h"
#include "player/engine/envelopes.h"
#include "player/engine/tables.h"

namespace player {
namespace {

struct Point {
  std::uint16_t x;
  std::uint8_t y;
};

// Channel 0 with a multi-sample instrument whose volume envelope has `points`.
ChannelState& EnvelopeChannel(const std::vector<Point>& points, std::uint8_t flags,
                              std::uint8_t sustain = 0, std::uint8_t loopStart = 0,
                              std::uint8_t loopEnd = 0) {
  ChannelState& c = channels[0];
  c = ChannelState{};
  c.multiSample = 1;
  c.volEnvFlags = flags;
  c.volEnvPoints = static_cast<std::uint8_t>(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    c.volEnvX[i] = points[i].x;
    c.volEnvY[i] = points[i].y;
  }
  c.volEnvSustain = sustain;
  c.volEnvLoopStart = loopStart;
  c.volEnvLoopEnd = loopEnd;
  c.volEnvValue = c.volEnvY[0];
  c.fadeoutVolume = 32768;
  return c;
}

std::vector<int> Values(ChannelState& c, int ticks) {
  std::vector<int> out;
  for (int t = 0; t < ticks; ++t) {
    EnvelopeStep(0);
    out.push_back(c.volEnvValue);
  }
  return out;
}

TEST(EnvelopeTest, VolumeEnvelopeShapes) {
  struct Case {
    const char* name;
    std::vector<Point> points;
    std::uint8_t flags, sustain, loopStart, loopEnd;
    std::vector<int> values;  // from the note's first tick, which already reads position 1
  };
  const std::vector<Case> cases = {
      {"ramp down then hold the last point", {{0, 64}, {4, 0}}, 1, 0, 0, 0, {48, 32, 16, 0, 0, 0}},
      {"one point holds its value from the first tick", {{0, 40}}, 1, 0, 0, 0, {40, 40, 40}},
      {"held at the sustain point while the key is down",
       {{0, 0}, {2, 64}, {6, 0}},
       3,
       1,
       0,
       0,
       {32, 64, 64, 64, 64, 64}},
      // The loop test comes first: a sustain point that is also the loop end loops.
      {"loop end on the sustain point loops",
       {{0, 0}, {2, 64}, {4, 32}},
       7,
       2,
       1,
       2,
       {32, 64, 48, 32, 48, 32, 48, 32}},
      {"a loop before the sustain point",
       {{0, 64}, {2, 0}, {4, 64}, {8, 0}},
       7,
       3,
       0,
       2,
       {32, 0, 32, 64, 32, 0, 32, 64}},
      // Switched on with no points: full volume, and no point that does not exist is read.
      {"no points", {}, 1, 0, 0, 0, {64, 64}},
      // Positions that do not rise are passed over at once.
      {"positions that fall",
       {{0, 64}, {10, 32}, {5, 0}, {12, 16}},
       1,
       0,
       0,
       0,
       {61, 58, 55, 52, 48, 45, 42, 39, 36, 32, 13, 16, 16}},
      // A sustain or loop point past the points in use is never reached.
      {"loop points past the envelope", {{0, 0}, {2, 64}}, 5, 0, 9, 1, {32, 64, 64}},
  };
  for (const Case& k : cases) {
    ChannelState& c = EnvelopeChannel(k.points, k.flags, k.sustain, k.loopStart, k.loopEnd);
    EXPECT_EQ(Values(c, static_cast<int>(k.values.size())), k.values) << k.name;
  }
}

TEST(EnvelopeTest, KeyOffMovesOnFromTheSustainAndFadesOut) {
  ChannelState& c = EnvelopeChannel({{0, 0}, {2, 64}, {6, 0}}, 3, 1);
  c.volume = c.baseVolume = 50;
  c.fadeoutSpeed = 4096;
  EXPECT_EQ(Values(c, 4), (std::vector<int>{32, 64, 64, 64}));
  c.keyOff = 1;
  // 32768 / 4096: silent after 8 ticks; on the ninth the note's volume becomes 0.
  std::vector<int> fade;
  for (int t = 1; t <= 9; ++t) {
    EnvelopeStep(0);
    fade.push_back(c.fadeoutVolume);
    if (t == 2) {
      EXPECT_EQ(c.volEnvValue, 32) << "the envelope goes on after the key off";
    }
    if (t < 9) {
      EXPECT_EQ(c.volume, 50) << t;
    }
  }
  EXPECT_EQ(fade, (std::vector<int>{28672, 24576, 20480, 16384, 12288, 8192, 4096, 0, 0}));
  EXPECT_EQ(c.volume, 0);
  EXPECT_EQ(c.baseVolume, 0);
  EXPECT_EQ(c.keyOff, 0);

  // Without the volume envelope, and for a plain instrument, a key off cuts the note at once.
  for (std::uint8_t multi : {1, 0}) {
    ChannelState& p = EnvelopeChannel({{0, 64}}, 0);
    p.multiSample = multi;
    p.volume = p.baseVolume = 40;
    p.keyOff = 1;
    EnvelopeStep(0);
    EXPECT_EQ(p.volume, 0) << int{multi};
  }
  // Fade-out speed 0 never fades.
  ChannelState& held = EnvelopeChannel({{0, 64}}, 1);
  held.volume = 40;
  held.keyOff = 1;
  for (int t = 0; t < 100; ++t) EnvelopeStep(0);
  EXPECT_EQ(held.volume, 40);
  EXPECT_EQ(held.fadeoutVolume, 32768);
}

TEST(EnvelopeTest, AutoVibratoSweepsInAndAKeyOffDuringTheSweepDropsIt) {
  auto vibrato = [](std::uint8_t wave, std::uint8_t sweep) -> ChannelState& {
    ChannelState& c = EnvelopeChannel({{0, 64}}, 0);
    c.autoVibWave = wave;
    c.autoVibDepth = 8;
    c.autoVibRate = 64;  // a quarter cycle a tick
    c.autoVibSweep = sweep;
    return c;
  };
  // Square wave: +256 for the first half of the cycle, -256 for the second; depth 8 gives 8.
  ChannelState& c = vibrato(kWaveSquare, 4);
  std::vector<int> deltas;
  for (int t = 0; t < 6; ++t) {
    EnvelopeStep(0);
    deltas.push_back(c.autoVibDelta);
  }
  // positions 64, 128, 192, 0, 64, 128; sweep 1/4, 2/4, 3/4, then whole.
  EXPECT_EQ(deltas, (std::vector<int>{2, -4, -6, 8, 8, -8}));
  EXPECT_EQ(c.autoVibSweepPos, 0xFF);

  // A key off after the sweep keeps the full depth...
  c.keyOff = 1;
  EnvelopeStep(0);
  EXPECT_EQ(c.autoVibDelta, -8);
  // ...one during the sweep (which the key off restarts at 0) drops it to 0.
  ChannelState& d = vibrato(kWaveSquare, 10);
  EnvelopeStep(0);
  EnvelopeStep(0);
  EXPECT_NE(d.autoVibDelta, 0);
  d.keyOff = 1;
  d.autoVibSweepPos = 0;  // what the row's key off does
  for (int t = 0; t < 5; ++t) {
    EnvelopeStep(0);
    EXPECT_EQ(d.autoVibDelta, 0) << t;
  }
  // Depth 0: no auto-vibrato; a plain instrument has none either.
  ChannelState& none = vibrato(kWaveSine, 0);
  none.autoVibDepth = 0;
  EnvelopeStep(0);
  EXPECT_EQ(none.autoVibDelta, 0);
  EXPECT_EQ(none.autoVibPos, 0);
}

TEST(EnvelopeTest, SetEnvelopePositionPlacesBothEnvelopes) {
  struct Case {
    std::uint8_t tick;
    std::uint16_t pos;
    std::uint8_t index;
    int nextValue;
  };
  for (const Case k : {Case{0, 0, 0, 56}, Case{5, 5, 1, 28}, Case{4, 4, 1, 30}, Case{20, 19, 2, 0},
                       Case{255, 19, 2, 0}}) {
    ChannelState& c = EnvelopeChannel({{0, 64}, {4, 32}, {12, 16}, {20, 0}}, 1);
    c.panEnvPoints = 2;
    c.panEnvX[0] = 0;
    c.panEnvX[1] = 8;
    SetEnvelopePosition(0, k.tick);
    EXPECT_EQ(c.volEnvPos, k.pos) << int{k.tick};
    EXPECT_EQ(c.volEnvIndex, k.index) << int{k.tick};
    EXPECT_EQ(c.panEnvPos, k.tick >= 8 ? 7 : k.tick) << int{k.tick};
    EXPECT_EQ(c.panEnvIndex, 0) << int{k.tick};
    EnvelopeStep(0);
    EXPECT_EQ(c.volEnvValue, k.nextValue) << int{k.tick};
  }
  // One point or none: the index stays at the only point.
  ChannelState& one = EnvelopeChannel({{3, 50}}, 1);
  SetEnvelopePosition(0, 200);
  EXPECT_EQ(one.volEnvIndex, 0);
  EXPECT_EQ(one.panEnvIndex, 0);
  EnvelopeStep(0);
  EXPECT_EQ(one.volEnvValue, 50);
}

}  // namespace
}  // namespace player
