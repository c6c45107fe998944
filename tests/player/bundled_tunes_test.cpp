// The magazine's own tunes: compiled from the scores the build turns into 1.mod and 2.mod,
// loaded the way the magazine loads them, and measured.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "player/api/player.h"
#include "player/api/song_summary.h"
#include "player/engine/song_length.h"
#include "player/loaders/song_model.h"
#include "tests/player/player_pc.h"
#include "tools/modwriter/score.h"
#include "tools/modwriter/startup_tune.h"
#include "tools/modwriter/xm_writer.h"

namespace player {
namespace {

std::string ReadScore(const std::string& name) {
  std::ifstream in(std::string(KROL_SOURCE_DIR) + "/assets/music/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The MOD commands a cell uses: 0..F, and E0..EF as E0h + x.
std::set<int> CommandsOf(const modwriter::Module& m) {
  std::set<int> used;
  for (const modwriter::Pattern& p : m.patterns) {
    for (int row = 0; row < modwriter::kRows; ++row) {
      for (int c = 0; c < p.channels(); ++c) {
        const modwriter::Cell& cell = p.at(row, c);
        if (cell.effect == 0 && cell.param == 0) continue;
        used.insert(cell.effect == 0xE ? 0xE0 + (cell.param >> 4) : cell.effect);
      }
    }
  }
  return used;
}

TEST(BundledTunesTest, EachLoadsAndPlaysForOneToFourMinutesBeforeItRepeats) {
  struct Tune {
    const char* score;
    const char* file;
    const char* title;
    int channels;
    const char* tag;
  };
  // Arpeggio, tone portamento, vibrato, volume slide, pattern loop, retrigger, note cut and
  // note delay in both; the second also slides its bass down.
  const std::set<int> both = {0x0, 0x3, 0x4, 0xA, 0xE6, 0xE9, 0xEC, 0xED};
  for (const Tune& tune : {Tune{"1.score", "1.mod", "Kaldt vann", 4, "M.K."},
                           Tune{"2.score", "2.mod", "Nattbuss", 8, "8CHN"}}) {
    const modwriter::Module module = modwriter::CompileScore(ReadScore(tune.score));
    EXPECT_EQ(module.title, tune.title);
    EXPECT_EQ(module.channels, tune.channels) << tune.score;
    const std::vector<std::uint8_t> file = modwriter::WriteMod(module);
    EXPECT_EQ(std::string(file.begin() + 1080, file.begin() + 1084), tune.tag) << tune.score;
    const std::set<int> used = CommandsOf(module);
    for (int command : both) EXPECT_TRUE(used.count(command)) << tune.score << " " << command;
    // A period below the table's last (B-6) would be read back as C-7, not as written.
    for (const modwriter::Pattern& p : module.patterns) {
      for (int row = 0; row < modwriter::kRows; ++row) {
        for (int c = 0; c < p.channels(); ++c) {
          const std::uint16_t period = p.at(row, c).period;
          EXPECT_TRUE(period == 0 || period >= 56) << tune.score << " row " << row;
        }
      }
    }

    player_test::PlayerPc pc;
    pc.WriteFile(tune.file, file);
    pc.Run([&] {
      SetPlayerPort(UltrasndPort());
      SetPlayerDma(UltrasndDma());
      SetPlayerIrq(UltrasndIrq());
      ASSERT_EQ(LoadModule(tune.file, 0, 1), 0) << tune.file;
      EXPECT_EQ(song.usedChannels, tune.channels) << tune.file;
      const SongLength length = MeasureSong(InterruptRateFor(1), 600);
      EXPECT_TRUE(length.repeats) << tune.file;
      EXPECT_FALSE(length.frozen) << tune.file;
      EXPECT_GE(length.seconds, 60) << tune.file;
      EXPECT_LE(length.seconds, 240) << tune.file;
      FreeModule();
    });
  }
}

// The start-up tune: the same bytes every time, at least eight channels and a minute before it
// repeats, and the features the format is known for in use.
TEST(BundledTunesTest, StartUpTuneIsAMinuteOfTenChannelsUsingTheFormatsFeatures) {
  const modwriter::XmModule tune = modwriter::StartupTune();
  const std::vector<std::uint8_t> bytes = modwriter::WriteXm(tune);
  EXPECT_EQ(bytes, modwriter::WriteXm(modwriter::StartupTune()));
  EXPECT_GE(tune.channels, 8);
  EXPECT_TRUE(tune.linearFrequencies);

  bool keyOff = false, tonePorta = false, vibrato = false, volumeSlide = false;
  for (const modwriter::XmPattern& p : tune.patterns) {
    for (int row = 0; row < p.rows(); ++row) {
      for (int c = 0; c < p.channels(); ++c) {
        const modwriter::XmCell& cell = p.at(row, c);
        keyOff = keyOff || cell.note == 97;
        tonePorta = tonePorta || (cell.hasEffect && cell.effect == 3);
        vibrato = vibrato || (cell.hasEffect && cell.effect == 4);
        volumeSlide = volumeSlide || (cell.volume >= 0x60 && cell.volume < 0x80);
      }
    }
  }
  EXPECT_TRUE(keyOff && tonePorta && vibrato && volumeSlide);
  bool volumeEnvelope = false, panningEnvelope = false, autoVibrato = false, fadeout = false,
       keymap = false, sixteenBit = false;
  for (const modwriter::XmInstrument& in : tune.instruments) {
    volumeEnvelope = volumeEnvelope || in.volume.on;
    panningEnvelope = panningEnvelope || in.panning.on;
    autoVibrato = autoVibrato || in.vibratoDepth != 0;
    fadeout = fadeout || in.fadeout != 0;
    keymap = keymap || in.samples.size() > 1;
    for (const modwriter::XmSample& s : in.samples) sixteenBit = sixteenBit || s.sixteenBit;
  }
  EXPECT_TRUE(volumeEnvelope && panningEnvelope && autoVibrato && fadeout && keymap && sixteenBit);

  player_test::PlayerPc pc;
  pc.WriteFile("3.xm", bytes);
  pc.Run([&] {
    SetPlayerPort(UltrasndPort());
    SetPlayerDma(UltrasndDma());
    SetPlayerIrq(UltrasndIrq());
    ASSERT_EQ(LoadModule("3.xm", 0, 1), 0);
    EXPECT_EQ(song.formatKind, kFormatXm);
    EXPECT_EQ(song.usedChannels, tune.channels);
    const SongLength length = MeasureSong(InterruptRateFor(1), 600);
    EXPECT_TRUE(length.repeats);
    EXPECT_GE(length.seconds - length.loopStart, 60);
    FreeModule();
  });
}

}  // namespace
}  // namespace player
