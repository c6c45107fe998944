// Small XM modules rendered through the whole player and the emulated card: pitches through
// the keymap and relative notes in a linear-frequency song, a volume envelope's shape in the
// sound's loudness, the fade after a key off, the rows' timing, and a sample that found no
// card memory staying silent.
#include <gtest/gtest.h>

#include "player/api/player.h"
#include "player/engine/tables.h"
#include "tests/player/rendered_sound.h"
#include "tools/modwriter/xm_writer.h"

namespace player {
namespace {

using modwriter::XmInstrument;
using modwriter::XmModule;
using modwriter::XmNote;
using modwriter::XmSample;
using player_test::RenderedSound;

constexpr int kCycle = 32;  // sample points in one cycle of the looped sine

// 50 ticks a second at tempo 125 with the card timer: the first row's voice starts 26 + 5 * 25
// + 5 interrupts of 800 us after the start, each row of speed 6 lasts 6 ticks.
constexpr double kFirstRow = (26 + 5 * 25 + 5) * 0.0008;
constexpr double kTick = 0.02;
constexpr double kRow = 6 * kTick;

XmSample Sine(int points = 2048, std::int8_t relativeNote = 0) {
  XmSample s;
  for (int i = 0; i < points; ++i) {
    s.data.push_back(static_cast<std::int16_t>(std::lround(120 * std::sin(2 * M_PI * i / kCycle))));
  }
  s.loopLength = static_cast<std::uint32_t>(points);
  s.loopType = 1;
  s.relativeNote = relativeNote;
  return s;
}

XmModule OneChannel(int rows = 64) {
  XmModule m;
  m.title = "test";
  m.channels = 1;
  m.orders = {0};
  m.patterns.emplace_back(rows, 1);
  return m;
}

RenderedSound Render(const XmModule& m, double seconds) {
  return player_test::RenderModule(modwriter::WriteXm(m), seconds);
}

double MeasuredPitch(const RenderedSound& r, double from, double to) {
  return player_test::MeasuredPitch(r.left, r.rate, from, to);
}

double Rms(const RenderedSound& r, double from, double to) {
  return player_test::Rms(r.left, r.rate, from, to);
}

double ExpectedHz(int octave, int semitone, int finetune = 0) {
  const std::uint32_t period =
      NotePeriod(static_cast<std::uint8_t>(semitone), static_cast<std::uint8_t>(octave), 0,
                 PitchFactorOf(kCSpeedTable[static_cast<std::uint8_t>(finetune + 128)]));
  // The card ignores bit 0 of the frequency value.
  return (FrequencyValue(kFrequencyConstants[1], period) & 0xFFFE) * 44100.0 / 1024.0 / kCycle;
}

TEST(XmEndToEndTest, KeymapAndRelativeNotesGiveThePitches) {
  XmModule m = OneChannel();
  XmInstrument keys;
  keys.name = "keys";
  for (int n = 48; n < 96; ++n) keys.keymap[n] = 1;  // from C-4 up: the second sample
  keys.samples = {Sine(2048, 0), Sine(2048, 12)};
  XmInstrument low;
  low.samples = {Sine(2048, -13)};
  low.samples[0].finetune = 64;  // half a semitone up
  m.instruments = {keys, low};
  m.patterns[0].at(0, 0) = XmNote(37, 1);  // C-3, first sample
  m.patterns[0].at(1, 0) = XmNote(49, 1);  // C-4, second sample: an octave up
  m.patterns[0].at(2, 0) = XmNote(58, 1);  // A-4 on the second sample
  m.patterns[0].at(3, 0) = XmNote(44, 0);  // G-3 without an instrument: the keymap again
  m.patterns[0].at(4, 0) = XmNote(61, 2);  // C-5 thirteen semitones down: B-3
  m.patterns[0].at(6, 0) = modwriter::XmEffect('F', 0);  // and stop there
  const RenderedSound out = Render(m, 1.0);
  ASSERT_NEAR(out.rate, 44100.0, 1.0);
  struct Heard {
    int row, octave, semitone, finetune;
  };
  for (const Heard h : {Heard{0, 3, 0, 0}, Heard{1, 5, 0, 0}, Heard{2, 5, 9, 0}, Heard{3, 3, 7, 0},
                        Heard{4, 3, 11, 64}}) {
    const double from = kFirstRow + h.row * kRow + 0.015;
    const double expected = ExpectedHz(h.octave, h.semitone, h.finetune);
    EXPECT_NEAR(MeasuredPitch(out, from, from + kRow - 0.025), expected, expected * 0.005)
        << "row " << h.row;
  }
}

TEST(XmEndToEndTest, EnvelopeShapesTheLoudnessAndAKeyOffFadesIt) {
  XmModule m = OneChannel();
  XmInstrument pad;
  pad.samples = {Sine()};
  // Rises for 10 ticks, falls to half by tick 20 and holds there while the key is down.
  pad.volume.points = {{0, 0}, {10, 64}, {20, 32}};
  pad.volume.on = pad.volume.sustain = true;
  pad.volume.sustainPoint = 2;
  pad.fadeout = 2048;  // 16 ticks from full to silence
  m.instruments = {pad};
  m.patterns[0].at(0, 0) = XmNote(49, 1);
  m.patterns[0].at(10, 0) = XmNote(97, 0);  // key off
  const RenderedSound out = Render(m, 2.4);

  const double peak = Rms(out, kFirstRow + 9 * kTick, kFirstRow + 11 * kTick);
  const double start = Rms(out, kFirstRow, kFirstRow + 2 * kTick);
  const double held = Rms(out, kFirstRow + 30 * kTick, kFirstRow + 58 * kTick);
  EXPECT_GT(peak, 2000);
  EXPECT_LT(start, peak * 0.3) << "the envelope starts from silence";
  EXPECT_NEAR(held / peak, 0.5, 0.08) << "held at the sustain point's half";
  // Key off at row 10: the envelope stays at its last point while the fade takes 16 ticks.
  const double keyOff = kFirstRow + 10 * kRow;
  const double halfway = Rms(out, keyOff + 7 * kTick, keyOff + 9 * kTick);
  EXPECT_NEAR(halfway / held, 0.5, 0.12) << "half faded after 8 ticks";
  EXPECT_LT(Rms(out, keyOff + 18 * kTick, keyOff + 30 * kTick), 30) << "silent after the fade";
  EXPECT_GT(Rms(out, keyOff - 4 * kTick, keyOff - kTick), held * 0.9) << "held until the key off";
}

TEST(XmEndToEndTest, ASampleWithoutCardMemoryIsSilent) {
  XmModule m = OneChannel();
  XmInstrument in;
  XmSample huge;
  huge.data.assign(1000 * 1024, 0);
  in.samples = {huge, Sine(40000)};
  in.keymap.fill(1);  // every note names the sample that found no room
  m.instruments = {in};
  m.patterns[0].at(0, 0) = XmNote(49, 1, 0x50);
  m.patterns[0].at(2, 0) = modwriter::XmEffect('C', 0x40);
  const RenderedSound out = Render(m, 0.6);
  EXPECT_LT(Rms(out, 0, 0.6), 1.0);
}

}  // namespace
}  // namespace player
