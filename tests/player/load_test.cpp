// Loading MOD files: result codes with their clean-up, the song model, store placement below
// the scratch area, and the samples in card memory.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/pc.h"
#include "player/api/player.h"
#include "player/loaders/module_file.h"
#include "player/loaders/song_model.h"
#include "tests/player/player_pc.h"
#include "tools/modwriter/mod_writer.h"

namespace player {
namespace {

using player_test::AllocateLargestBlock;
using player_test::LargestFreeParagraphs;
using player_test::LeaveFreeBelowScratch;
using player_test::PcOptions;
using player_test::PlayerPc;

modwriter::Sample Ramp(int length, std::uint32_t loopStart = 0, std::uint32_t loopLength = 0) {
  modwriter::Sample s;
  for (int i = 0; i < length; ++i) s.data.push_back(static_cast<std::int8_t>(i * 7 + 3));
  s.loopStart = loopStart;
  s.loopLength = loopLength;
  return s;
}

// One pattern, a note on channel 0 of row 0.
modwriter::Module SmallModule(int channels = 4) {
  modwriter::Module m;
  m.title = "small";
  m.channels = channels;
  m.orders = {0};
  m.patterns.emplace_back(channels);
  m.patterns[0].at(0, 0) = {428, 1, 0, 0};
  m.samples.push_back(Ramp(64));
  return m;
}

std::vector<std::uint8_t> Bytes(const modwriter::Module& m) {
  return modwriter::WriteMod(m);
}

SampleRecord SampleOf(int instrument) {
  return ReadSampleRecord(SampleRecordAt(instrument, 0));
}

TEST(LoadModuleTest, ResultCodesAndWhatSurvivesThem) {
  PlayerPc pc_;
  std::vector<std::uint8_t> text(2000, 'x');
  pc_.WriteFile("text.txt", text);
  pc_.WriteFile("short.bin", std::vector<std::uint8_t>(500, 'y'));
  auto xm = std::vector<std::uint8_t>(1100, 0);
  std::memcpy(xm.data(), "Extended Module: ", 17);
  pc_.WriteFile("tune.xm", xm);
  std::vector<std::uint8_t> mod = Bytes(SmallModule());
  pc_.WriteFile("small.mod", mod);
  std::vector<std::uint8_t> cut(mod.begin(), mod.end() - 20);  // ends inside the sample data
  pc_.WriteFile("cut.mod", cut);
  // The MOD tag is looked at first: the S3M and XM signatures do not matter then.
  std::vector<std::uint8_t> disguised = mod;
  std::memcpy(disguised.data(), "Extended Module:", 16);
  std::memcpy(disguised.data() + 44, "SCRM", 4);
  pc_.WriteFile("disguised.mod", disguised);

  pc_.Run([&] {
    SetPlayerPort(UltrasndPort());
    const std::uint16_t free = LargestFreeParagraphs();
    struct Case {
      const char* file;
      std::uint8_t result;
      bool storesKept;
    };
    for (const Case c : {Case{"missing.mod", 1, false},
                         {"text.txt", 4, false},
                         {"short.bin", 4, false},
                         {"tune.xm", 5, false},  // version 0
                         {"cut.mod", 6, true},
                         {"disguised.mod", 0, true},
                         {"SMALL.MOD", 0, true}}) {
      EXPECT_EQ(LoadModule(c.file, 0, 0), c.result) << c.file;
      if (c.storesKept) {
        EXPECT_EQ(song.formatKind, kFormatMod) << c.file;
        EXPECT_EQ(song.channelCount, 4) << c.file;
      }
      EXPECT_EQ(song.patternStore != 0, c.storesKept) << c.file;
      EXPECT_EQ(song.instrumentStore != 0, c.storesKept) << c.file;
      EXPECT_EQ(LargestFreeParagraphs() == free, !c.storesKept) << c.file;
      FreeModule();
      EXPECT_EQ(LargestFreeParagraphs(), free) << c.file << " after FreeModule";
      FreeModule();  // a second call frees nothing again
      EXPECT_EQ(LargestFreeParagraphs(), free);
    }
  });
}

TEST(LoadModuleTest, ModuleInsideALargerFileLoadsAsOnItsOwn) {
  PlayerPc pc_;
  modwriter::Module m = SmallModule();
  m.patterns[0].at(5, 2) = {214, 1, 0xF, 0x03};
  const std::vector<std::uint8_t> mod = Bytes(m);
  std::vector<std::uint8_t> wrapped;
  wrapped.reserve(2000 + mod.size() + 300);
  for (int i = 0; i < 2000; ++i) wrapped.push_back(0x55);
  for (std::uint8_t b : mod) wrapped.push_back(b);
  for (int i = 0; i < 300; ++i) wrapped.push_back(0xAA);
  pc_.WriteFile("alone.mod", mod);
  pc_.WriteFile("inside.dat", wrapped);
  pc_.Run([&] {
    SetPlayerPort(UltrasndPort());
    ASSERT_EQ(LoadModule("alone.mod", 0, 0), 0);
    const SongModel alone = song;
    std::array<PatternCell, 32> rowAlone{};
    UnpackRow(
        SkipPackedRow(SkipPackedRow(SkipPackedRow(SkipPackedRow(SkipPackedRow(song.patterns[0]))))),
        4, rowAlone.data());
    FreeModule();
    ASSERT_EQ(LoadModule("inside.dat", 2000, 0), 0);
    EXPECT_EQ(song.orderCount, alone.orderCount);
    EXPECT_EQ(song.usedChannels, 3);
    EXPECT_EQ(SampleOf(0).end, 64u);
    std::array<PatternCell, 32> rowInside{};
    UnpackRow(
        SkipPackedRow(SkipPackedRow(SkipPackedRow(SkipPackedRow(SkipPackedRow(song.patterns[0]))))),
        4, rowInside.data());
    EXPECT_EQ(rowInside, rowAlone);
    EXPECT_EQ(rowInside[2].note, 0x50);
    EXPECT_EQ(rowInside[2].effect, 0x0F);
    EXPECT_EQ(rowInside[2].param, 0x03);
    FreeModule();
  });
}

TEST(LoadModuleTest, SongFieldsFromTheHeader) {
  PlayerPc pc_;
  modwriter::Module m = SmallModule(6);
  m.title = "Twenty characters!!!";
  m.orders = {0, 1, 0};
  m.restart = 2;
  m.unusedOrderFill = 40;  // entries past the song length still count for the patterns
  m.patterns.emplace_back(6);
  m.patterns[1].at(0, 5) = {0, 0, 0xC, 0x20};
  modwriter::Sample tuned = Ramp(100, 20, 40);
  tuned.finetune = -8;
  tuned.volume = 50;
  m.samples.push_back(tuned);
  modwriter::Sample beyond = Ramp(60, 40, 60);  // loop end past the sample's end
  beyond.finetune = 7;
  m.samples.push_back(beyond);
  m.samples.push_back(Ramp(2));         // one word: no sample, but its bytes are skipped
  m.samples.push_back(Ramp(40, 0, 2));  // loop of one word: plays without a loop
  pc_.WriteFile("fields.mod", Bytes(m));
  pc_.Run([&] {
    SetPlayerPort(UltrasndPort());
    ASSERT_EQ(LoadModule("fields.mod", 0, 0), 0);
    EXPECT_EQ(song.formatKind, kFormatMod);
    EXPECT_EQ(std::string(song.songName.data(), 20), "Twenty characters!!!");
    EXPECT_EQ(song.songName[20], 0);
    EXPECT_EQ(song.channelCount, 6);
    EXPECT_EQ(song.usedChannels, 6);
    EXPECT_EQ(song.orderCount, 3);
    EXPECT_EQ(song.restartPosition, 2);
    EXPECT_EQ(song.patternCount, 41);
    EXPECT_EQ(song.instrumentCount, 31);
    EXPECT_EQ(song.patternRows[0], 63);
    EXPECT_EQ(song.patternRows[255], 63);
    EXPECT_EQ(song.initialSpeed, 6);
    EXPECT_EQ(song.initialTempo, 125);
    EXPECT_EQ(song.initialGlobalVolume, 64);
    EXPECT_EQ(song.periodMin, 4u);
    EXPECT_EQ(song.periodMax, 27392u);
    EXPECT_EQ(song.stereo, 1);
    const std::uint8_t pans[8] = {0, 2, 2, 0, 0, 2, 2, 0};
    for (int c = 0; c < 8; ++c) EXPECT_EQ(song.channelPans[c], pans[c]);

    EXPECT_EQ(InstrumentSampleCount(0), 1);
    const SampleRecord t = SampleOf(1);
    EXPECT_EQ(t.length, 100u);
    EXPECT_EQ(t.volume, 50);
    EXPECT_EQ(t.c4Speed, 7894);
    EXPECT_EQ(t.pitchFactor, 34254848u / 7894);
    EXPECT_EQ(t.loopMode, 1);
    EXPECT_EQ(t.loopStart, 20u);
    EXPECT_EQ(t.end, 60u);
    EXPECT_EQ(t.pan, 128);
    const SampleRecord b = SampleOf(2);
    EXPECT_EQ(b.c4Speed, 8797);
    EXPECT_EQ(b.loopMode, 1);
    EXPECT_EQ(b.end, 60u);
    EXPECT_EQ(InstrumentSampleCount(3), 0);
    const SampleRecord noLoop = SampleOf(4);
    EXPECT_EQ(noLoop.loopMode, 0);
    EXPECT_EQ(noLoop.end, 40u);
    EXPECT_EQ(InstrumentSampleCount(30), 0);
    // The fifth sample's data was read from its own place, past the one-word sample.
    platform::Gus& gus = *pc_.gus();
    for (std::uint32_t i = 0; i < 40; ++i) {
      EXPECT_EQ(gus.DramByte(noLoop.cardAddress + i), static_cast<std::uint8_t>(i * 7 + 3)) << i;
    }
    // An empty pattern is 64 row terminators.
    for (std::uint16_t i = 0; i < 64; ++i) EXPECT_EQ(pc::Peek8(pc::Offset(song.patterns[2], i)), 0);
    EXPECT_EQ(SkipPackedRow(song.patterns[2]), pc::Offset(song.patterns[2], 1));
    FreeModule();
  });
}

TEST(LoadModuleTest, UsedChannelsCountsUpToTheHighestChannelWithEvents) {
  PlayerPc pc_;
  modwriter::Module m = SmallModule(4);
  m.patterns[0].at(10, 2) = {0, 0, 0xA, 0x01};
  pc_.WriteFile("three.mod", Bytes(m));
  modwriter::Module empty = SmallModule(4);
  empty.patterns[0].at(0, 0) = {};
  pc_.WriteFile("empty.mod", Bytes(empty));
  pc_.Run([&] {
    SetPlayerPort(UltrasndPort());
    ASSERT_EQ(LoadModule("three.mod", 0, 0), 0);
    EXPECT_EQ(song.usedChannels, 3);
    FreeModule();
    ASSERT_EQ(LoadModule("empty.mod", 0, 0), 0);
    EXPECT_EQ(song.usedChannels, 0);
    FreeModule();
  });
}

TEST(LoadModuleTest, StoresStayBelowTheScratchArea) {
  PlayerPc pc_;
  modwriter::Module m = SmallModule(4);
  m.orders = {0, 1, 2, 3, 4, 5, 6, 7};
  m.patterns.clear();
  for (int p = 0; p < 8; ++p) {
    m.patterns.emplace_back(4);
    for (int row = 0; row < 64; ++row) {
      for (int c = 0; c < 4; ++c) m.patterns[p].at(row, c) = {428, 1, 0xA, 0x12};
    }
  }
  pc_.WriteFile("full.mod", Bytes(m));
  pc_.Run([&] {
    SetPlayerPort(UltrasndPort());
    ASSERT_EQ(LoadModule("full.mod", 0, 0), 0);
    for (int p = 0; p < 8; ++p) {
      EXPECT_LT(song.patterns[p].Linear() + 64 * 25, 0x90000u) << p;
    }
    FreeModule();

    // Leave only 6 KiB of DOS memory below segment 9000h: the instrument store fits, the
    // patterns (1600 bytes each) do not all fit, and the load gives 3 with nothing kept.
    ASSERT_TRUE(LeaveFreeBelowScratch(0x180));
    const std::uint16_t free = LargestFreeParagraphs();
    EXPECT_EQ(LoadModule("full.mod", 0, 0), 3);
    EXPECT_EQ(song.patternStore, 0);
    EXPECT_EQ(song.instrumentStore, 0);
    EXPECT_EQ(LargestFreeParagraphs(), free);
    // A failed load plays nothing: no vector is taken, no timer started.
    const platform::FarPtr card = pc_.machine().GetVector(0x73);
    const platform::FarPtr timer = pc_.machine().GetVector(0x08);
    SetPlayerIrq(11);
    StartPlayback(255, 0, 1);
    EXPECT_EQ(pc_.machine().GetVector(0x73), card);
    EXPECT_EQ(pc_.machine().GetVector(0x08), timer);
    StopPlayback();
  });
}

TEST(LoadModuleTest, DamagedOrUnusualHeaders) {
  PlayerPc pc_;
  // A song length of 200 (only 128 order bytes exist), a restart byte of 120 (not below
  // 120: 0), and an order table naming pattern 255, so that the sample data lies 256
  // patterns in, past what a 16-bit position reaches.
  modwriter::Module m = SmallModule(4);
  m.orders = {0, 255};
  m.restart = 120;
  std::vector<std::uint8_t> bytes = Bytes(m);
  bytes[950] = 200;
  pc_.WriteFile("odd.mod", bytes);
  // A sample of 70000 bytes keeps its first 65534; the next sample is still read from its
  // own place.
  modwriter::Module big = SmallModule(4);
  big.samples[0] = Ramp(70000);
  big.samples.push_back(Ramp(100));
  pc_.WriteFile("big.mod", Bytes(big));
  pc_.Run([&] {
    SetPlayerPort(UltrasndPort());
    ASSERT_EQ(LoadModule("odd.mod", 0, 0), 0);
    EXPECT_EQ(song.orderCount, 128);
    EXPECT_EQ(song.restartPosition, 0);
    EXPECT_EQ(song.patternCount, 256);
    const SampleRecord s = SampleOf(0);
    for (std::uint32_t i = 0; i < s.end; ++i) {
      ASSERT_EQ(pc_.gus()->DramByte(s.cardAddress + i), static_cast<std::uint8_t>(i * 7 + 3));
    }
    FreeModule();

    ASSERT_EQ(LoadModule("big.mod", 0, 0), 0);
    EXPECT_EQ(SampleOf(0).length, 70000u);
    EXPECT_EQ(SampleOf(0).end, 65534u);
    const SampleRecord next = SampleOf(1);
    EXPECT_EQ(next.end, 100u);
    for (std::uint32_t i = 0; i < next.end; ++i) {
      ASSERT_EQ(pc_.gus()->DramByte(next.cardAddress + i), static_cast<std::uint8_t>(i * 7 + 3));
    }
    FreeModule();

    // With no DOS memory left at all the song cannot be stored: 3, nothing kept.
    AllocateLargestBlock();
    EXPECT_EQ(LoadModule("big.mod", 0, 0), 3);
    EXPECT_EQ(song.instrumentStore, 0);
    EXPECT_EQ(song.patternStore, 0);
  });
}

TEST(LoadModuleTest, PlacementInCardMemoryAndFixups) {
  PlayerPc pc_;
  modwriter::Module m = SmallModule(4);
  m.samples[0] = Ramp(1000);
  m.samples.push_back(Ramp(500, 100, 200));  // looped: ends at 300
  m.samples.push_back(Ramp(64));
  pc_.WriteFile("three.mod", Bytes(m));
  // More than the card's megabyte: 17 samples of 64 KiB.
  modwriter::Module huge = SmallModule(4);
  huge.samples.clear();
  for (int i = 0; i < 17; ++i) huge.samples.push_back(Ramp(0xFFFE));
  pc_.WriteFile("huge.mod", Bytes(huge));
  pc_.Run([&] {
    SetPlayerPort(UltrasndPort());
    struct Case {
      std::uint8_t dma, useDma;
      std::uint32_t second, third;
    };
    // Without a DMA channel an upload asked for by DMA goes by port writes, placed as such.
    for (const Case c :
         {Case{1, 1, 1024, 1024 + 320}, {1, 0, 1001, 1001 + 301}, {0, 1, 1001, 1001 + 301}}) {
      SetPlayerDma(c.dma);
      ASSERT_EQ(LoadModule("three.mod", 0, c.useDma), 0);
      const SampleRecord a = SampleOf(0), b = SampleOf(1), t = SampleOf(2);
      EXPECT_EQ(a.cardAddress, 0u) << int{c.dma} << int{c.useDma};
      EXPECT_EQ(b.cardAddress, c.second) << int{c.dma} << int{c.useDma};
      EXPECT_EQ(t.cardAddress, c.third) << int{c.dma} << int{c.useDma};
      platform::Gus& gus = *pc_.gus();
      // Behind a one-shot sample its last byte, behind a looped one its loop-start byte.
      EXPECT_EQ(gus.DramByte(a.cardAddress + 1000), gus.DramByte(a.cardAddress + 999));
      EXPECT_EQ(gus.DramByte(b.cardAddress + 300), gus.DramByte(b.cardAddress + 100));
      EXPECT_EQ(gus.DramByte(b.cardAddress + 300), static_cast<std::uint8_t>(100 * 7 + 3));
      EXPECT_EQ(gus.DramByte(t.cardAddress + 64), static_cast<std::uint8_t>(63 * 7 + 3));
      FreeModule();
    }
    SetPlayerDma(UltrasndDma());
    ASSERT_EQ(LoadModule("huge.mod", 0, 1), 0);
    int placed = 0;
    for (int i = 0; i < 17; ++i) {
      if (InstrumentSampleCount(i) == 1) {
        ++placed;
        EXPECT_LE(SampleOf(i).cardAddress + SampleOf(i).end + 1, 0x100000u) << i;
      }
    }
    EXPECT_EQ(placed, 16);  // 16 x 65536 bytes fill the megabyte; the 17th finds no room
    FreeModule();
  });
}

}  // namespace
}  // namespace player
