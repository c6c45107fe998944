// Tune keys with music playing: a repeated key restarts its tune, and a missing tune file
// silences the card until another tune key loads one that exists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "platform/gus/gus.h"
#include "player/api/player.h"
#include "program_harness.h"
#include "tools/modwriter/mod_writer.h"

namespace krol_test {
namespace {

// One channel plays a looped square wave from row 0; speed 6 gives a row about every 8 frames.
Bytes HeldNoteModule() {
  modwriter::Module m;
  m.title = "held";
  modwriter::Sample s;
  s.name = "square";
  s.data = modwriter::SquareWave(64);
  s.loopStart = 0;
  s.loopLength = 64;
  m.samples.push_back(s);
  modwriter::Pattern p(4);
  p.at(0, 0) = modwriter::Cell{modwriter::AmigaPeriod(0x40), 1, 0, 0};
  m.patterns.push_back(p);
  m.orders = {0};
  return modwriter::WriteMod(m);
}

RunOptions WithCard() {
  RunOptions options;
  options.environment = {"ULTRASND=220,1,1,11,7"};
  return options;
}

// The loudest sample the card has put out since the last call.
int Peak(ProgramHarness& h) {
  std::vector<platform::AudioChunk> chunks;
  h.pc().gus()->DrainOutput(chunks);
  int peak = 0;
  for (const auto& c : chunks) {
    for (std::int16_t s : c.samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
  }
  return peak;
}

TEST(TuneKeys, MissingTuneSilencesTheCardUntilAnotherTuneKey) {
  ProgramHarness h(WithCard());
  h.WriteFile("1.mod", HeldNoteModule());
  int playing = 0, silenced = 0, again = 0;
  h.Key(2, 0x3B, 0);           // F1
  h.At(20, [&] { Peak(h); });  // drop what came before
  h.At(40, [&] { playing = Peak(h); });
  h.Key(41, 0x3C, 0);  // F2: "2.mod" is missing
  h.At(50, [&] { Peak(h); });
  h.At(80, [&] { silenced = Peak(h); });
  h.Key(81, 0x3B, 0);  // F1 again
  h.At(100, [&] { Peak(h); });
  h.At(120, [&] { again = Peak(h); });
  h.EscAt(121);
  ASSERT_EQ(h.Run(), 0);
  EXPECT_GT(playing, 1000);
  EXPECT_EQ(silenced, 0);
  EXPECT_GT(again, 1000);
}

TEST(TuneKeys, SameTuneKeyStartsTheTuneAgainFromItsBeginning) {
  ProgramHarness h(WithCard());
  h.WriteFile("1.mod", HeldNoteModule());
  int before = -1;
  int lowest_after = 255;
  h.Key(2, 0x3B, 0);
  h.At(80, [&] { before = player::PlayerBeat(); });
  h.Key(80, 0x3B, 0);
  // Loading takes a few frames of the machine's time; the row count then starts from 0.
  for (int f = 81; f <= 110; ++f) {
    h.At(f, [&] { lowest_after = std::min(lowest_after, int{player::PlayerBeat()}); });
  }
  h.EscAt(111);
  ASSERT_EQ(h.Run(), 0);
  EXPECT_GE(before, 5);
  EXPECT_EQ(lowest_after, 0);
}

}  // namespace
}  // namespace krol_test
