// Loading S3M files: the header's song fields, the channel map and pans, orders, instruments by
// parapointer, the packed patterns with their stored lengths, and what damaged files give.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "platform/pc.h"
#include "player/api/player.h"
#include "player/api/song_summary.h"
#include "player/loaders/s3m_loader.h"
#include "player/loaders/song_model.h"
#include "tests/player/player_pc.h"
#include "tests/player/s3m_songs.h"

namespace player {
namespace {

using modwriter::S3mCommand;
using player_test::LargestFreeParagraphs;
using player_test::LeaveFreeBelowScratch;
using player_test::PlayerPc;
using player_test::S3mBytes;
using player_test::S3mRamp;
using player_test::SmallS3m;

// Loads `bytes` as "t.s3m" on a fresh PC, runs `check` with the song loaded, frees it.
void LoadAndCheck(const std::vector<std::uint8_t>& bytes, std::uint8_t expectedResult,
                  const std::function<void(PlayerPc&)>& check, std::uint8_t uploadMode = 0) {
  PlayerPc pc_;
  pc_.WriteFile("t.s3m", bytes);
  pc_.Run([&] {
    SetPlayerDma(UltrasndDma());
    SetPlayerPort(UltrasndPort());
    // A mismatch leaves just this lambda: the check and FreeModule are skipped, while the calling
    // test goes on. Result 6 can be expected here too, because such a load still leaves a song to
    // inspect and free.
    ASSERT_EQ(LoadModule("t.s3m", 0, uploadMode), expectedResult);
    check(pc_);
    FreeModule();
  });
}

// Reads one stored row back through ReadRow, so tests compare decoded cells and not packed bytes.
// A failed read is reported with EXPECT, since a fatal assertion cannot be used in a function that
// returns a value; the caller still gets the array.
std::array<PatternCell, kMaxChannels> Row(int pattern, int row) {
  std::array<PatternCell, kMaxChannels> cells{};
  EXPECT_TRUE(ReadRow(pattern, row, cells));
  return cells;
}

// Fetches the record of an instrument's first sample. For instruments expected to have no sample,
// the tests ask InstrumentSampleCount instead.
SampleRecord SampleOf(int instrument) {
  return ReadSampleRecord(SampleRecordAt(instrument, 0));
}

// Song channels are numbered without gaps: file channels 0, 1, 3 and 4 become 0, 1, 2 and 3, and
// the unused one gets kS3mChannelOff. Pans follow the channel settings in stereo (0 left, 2 right)
// and are 1 throughout in mono.
TEST(S3mLoadTest, ChannelMapAndPans) {
  // File channels 0..4: left, right, unused, left, right; the rest unused.
  std::array<std::uint8_t, 32> settings{};
  // FFh marks a channel unused, so the channels beyond the five copied in below take no song
  // channel.
  settings.fill(0xFF);
  const std::uint8_t first[5] = {0x00, 0x08, 0xFF, 0x01, 0x09};
  std::copy(first, first + 5, settings.begin());
  std::array<std::uint8_t, 32> panTable{};
  panTable[0] = 0x10;  // without bit 5: the channel setting's pan stays
  panTable[1] = 0x23;
  panTable[2] = 0x2F;  // taken by file channel 2 (unused), so it lands on channel number 2
  struct Case {
    const char* name;
    std::uint8_t master;
    bool withPanTable;
    std::array<std::uint8_t, 4> pans;
  };
  // The pan table is applied by song channel number, not by file channel. Entry 1 turns pan 2 into
  // 23h; entry 2 replaces the 0 that file channel 3 brought to number 2; number 3 has no entry
  // with bit 5 and keeps 2.
  for (const Case& c :
       {Case{"stereo", 0xB0, false, {0, 2, 0, 2}}, Case{"mono", 0x30, false, {1, 1, 1, 1}},
        Case{"stereo with pan table", 0xB0, true, {0, 0x23, 0x2F, 2}}}) {
    SCOPED_TRACE(c.name);
    modwriter::S3mModule m = SmallS3m();
    m.channelSettings = settings;
    m.masterVolume = c.master;
    if (c.withPanTable) m.panTable = panTable;
    // The instrument number names the file channel, which lets the row check below tell where each
    // event came from. The loader stores numbers from 0, so file channel 3 with instrument 4 reads
    // back as 3.
    for (int k = 0; k < 5; ++k) m.patterns[0].at(0, k) = {0x40, static_cast<std::uint8_t>(k + 1)};
    LoadAndCheck(S3mBytes(m), 0, [&](PlayerPc&) {
      // Bit 7 of the master volume selects stereo: B0h gives 1, 30h gives 0.
      EXPECT_EQ(song.stereo, c.master >> 7);
      EXPECT_EQ(song.channelCount, 4);
      EXPECT_EQ(song.usedChannels, 4);
      for (int n = 0; n < 4; ++n) EXPECT_EQ(song.channelPans[n], c.pans[n]) << n;
      const std::uint8_t numbers[5] = {0, 1, kS3mChannelOff, 2, 3};
      for (int k = 0; k < 5; ++k) EXPECT_EQ(LastS3mLayout().numberOf[k], numbers[k]) << k;
      // The events of file channels 0, 1, 3, 4 on channels 0..3; channel 2's are skipped.
      const auto row = Row(0, 0);
      const std::uint8_t instruments[4] = {0, 1, 3, 4};
      for (int n = 0; n < 4; ++n) EXPECT_EQ(row[n].instrument, instruments[n]) << n;
    });
  }
}

TEST(S3mLoadTest, SongFieldsOrdersAndTempo) {
  struct Case {
    std::uint8_t tempo;
    std::uint16_t flags;
    std::uint16_t version;
    std::uint8_t expectedTempo;
    std::uint32_t periodMin, periodMax;
    std::uint8_t fast;
  };
  // The tempo boundary lies between 20h, which is replaced by 127, and 21h, which is kept as 33.
  // Flag 10h narrows the period range to 453..3424, and fast volume slides come from either flag
  // 40h or file version 1300h.
  for (const Case& c :
       {Case{0x20, 0x00, 0x1320, 127, 4, 27392, 0}, Case{0x21, 0x10, 0x1320, 33, 453, 3424, 0},
        Case{0x00, 0x40, 0x1320, 127, 4, 27392, 1}, Case{0x96, 0x00, 0x1300, 0x96, 4, 27392, 1}}) {
    SCOPED_TRACE(testing::Message() << "tempo " << int{c.tempo} << " flags " << c.flags);
    modwriter::S3mModule m = SmallS3m();
    // The title fills all 28 characters compared below, leaving no terminating zero among them, so
    // that comparison passes an explicit length.
    m.title = "A title of twenty-eight char";
    // 254 is skipped and 255 ends the list, so the song keeps orders 0, 1 and 2. The 3 after the
    // end does not count towards patternCount, which is the highest kept order plus one.
    m.orders = {0, 1, 254, 2, 255, 3};
    m.patterns.resize(4);
    m.tempo = c.tempo;
    m.flags = c.flags;
    m.version = c.version;
    m.speed = 3;
    m.globalVolume = 48;
    LoadAndCheck(S3mBytes(m), 0, [&](PlayerPc&) {
      EXPECT_EQ(song.formatKind, kFormatS3m);
      EXPECT_EQ(std::string(song.songName.data(), 28), m.title);
      EXPECT_EQ(song.orderCount, 3);
      EXPECT_EQ(song.orders[0], 0);
      EXPECT_EQ(song.orders[1], 1);
      EXPECT_EQ(song.orders[2], 2);
      EXPECT_EQ(song.patternCount, 3);
      EXPECT_EQ(song.initialTempo, c.expectedTempo);
      EXPECT_EQ(song.initialSpeed, 3);
      EXPECT_EQ(song.initialGlobalVolume, 48);
      EXPECT_EQ(song.periodMin, c.periodMin);
      EXPECT_EQ(song.periodMax, c.periodMax);
      EXPECT_EQ(song.fastVolumeSlides, c.fast);
      EXPECT_EQ(song.s3mTempoMode, 1);
      EXPECT_EQ(song.restartPosition, 0);
      EXPECT_EQ(song.linearFrequencies, 0);
      EXPECT_EQ(song.tonePortaKeepsSample, 0);
      EXPECT_EQ(song.offsetStopsVoice, 0);
      // patternRows holds the last row's index, so 63 means 64 rows. Entry 255 shows that the
      // value is set for pattern numbers the file does not have as well.
      EXPECT_EQ(song.patternRows[0], 63);
      EXPECT_EQ(song.patternRows[255], 63);
      EXPECT_EQ(song.instrumentCount, 1);
      // All four patterns of the file are stored, also the one no order names.
      EXPECT_NE(song.patterns[3].segment, 0);
    });
  }
}

// Checks that cells survive packing and reading, and that each channel's last parameter carries
// over from the end of pattern 0 into pattern 1.
TEST(S3mLoadTest, CellsAndTheParameterMemoryAcrossPatterns) {
  modwriter::S3mModule m = SmallS3m();
  m.orders = {1, 0};  // the memory follows the patterns in file order, not in play order
  m.patterns.resize(2);
  m.patterns[0].at(0, 0) = {0x52, 3, 0x30, S3mCommand('D'), 0x3F};
  m.patterns[0].at(2, 1) = {0xFE, 0, 0x50};           // note cut; volume beyond 64 stays
  // The parameter enters the channel's memory even though there is no command. D00 in pattern 1
  // then takes 12h, which has no F nibble and so gives the plain slide 0Ah.
  m.patterns[0].at(5, 2) = {0xFF, 0, 0xFF, 0, 0x12};  // no command, a parameter
  m.patterns[0].at(63, 1) = {0xFF, 0, 0xFF, S3mCommand('S'), 0xD3};
  m.patterns[1].at(0, 0) = {0xFF, 0, 0xFF, S3mCommand('D'), 0x00};
  m.patterns[1].at(0, 1) = {0xFF, 0, 0xFF, S3mCommand('S'), 0x00};
  m.patterns[1].at(0, 2) = {0xFF, 0, 0xFF, S3mCommand('D'), 0x00};
  LoadAndCheck(S3mBytes(m), 0, [](PlayerPc&) {
    const auto r0 = Row(0, 0);
    // The fields are note, instrument, effect, parameter and volume. Instrument 3 is stored as 2,
    // and D3F has become effect 1Ah with parameter 3.
    EXPECT_EQ(r0[0], (PatternCell{0x52, 2, 0x1A, 0x03, 0x30}));
    const auto r2 = Row(0, 2);
    // Instrument 0 becomes FFh and a missing command becomes 7Fh, the values for "none" in a cell.
    EXPECT_EQ(r2[1], (PatternCell{0xFE, 0xFF, 0x7F, 0x00, 0x50}));
    const auto r5 = Row(0, 5);
    EXPECT_EQ(r5[2], (PatternCell{0xFF, 0xFF, 0x7F, 0x12, 0xFF}));
    const auto p1 = Row(1, 0);
    EXPECT_EQ(p1[0].effect, 0x1A);  // D00 after D3F
    EXPECT_EQ(p1[0].param, 0x00);
    EXPECT_EQ(p1[1].effect, 0x1D);  // S00 after SD3
    EXPECT_EQ(p1[1].param, 0x03);
    EXPECT_EQ(p1[2].effect, 0x0A);  // the memory of channel 2 holds 12h
    EXPECT_EQ(song.usedChannels, 3);
  });
}

// A zero byte ends a packed row, so this many zeros are that many empty rows.
std::vector<std::uint8_t> RowEnds(int count) {
  return std::vector<std::uint8_t>(count, 0);
}

// Tries the longest pattern accepted, one a byte longer, and several that end early or are not
// stored. Rows that the data does not reach must read as empty cells, never as bytes of the
// following pattern.
TEST(S3mLoadTest, StoredPatternLengths) {
  // 12350 bytes of data behind the length word 3040h: entries, then the 64 row ends.
  std::vector<std::uint8_t> largest;
  // Each entry is a flag byte with 80h (command follows) for channel 0, then the command and its
  // parameter: 4094 x 3 = 12282 bytes. Two volume entries add 4 and the row ends 64, making 12350;
  // the length word counts itself, hence 12352 or 3040h.
  for (int i = 0; i < 4094; ++i) largest.insert(largest.end(), {0x80, S3mCommand('A'), 0x01});
  largest.insert(largest.end(), {0x40, 0x20, 0x40, 0x21});
  const std::vector<std::uint8_t> ends = RowEnds(64);
  largest.insert(largest.end(), ends.begin(), ends.end());
  ASSERT_EQ(largest.size() + 2, 0x3040u);
  std::vector<std::uint8_t> tooLarge = largest;
  // One extra row end in front raises the stored length to 3041h.
  tooLarge.insert(tooLarge.begin(), 0x00);

  modwriter::S3mModule m = SmallS3m();
  m.orders = {0, 1, 2, 3, 4, 5, 6};
  m.patterns.resize(7);
  m.patterns[0].raw = largest;
  m.patterns[1].raw = tooLarge;
  // Two row ends only: the next pattern's bytes are not read as this one's rows.
  m.patterns[2].raw = {0x20, 0x40, 0x01, 0x00, 0x20, 0x41, 0x01};
  for (int row = 0; row < 64; ++row) m.patterns[3].at(row, 0) = {0x30, 1};
  m.patterns[4].raw = {0x00, 0xA0, 0x42};  // an entry cut short after row 0
  // A pattern with a position but no bytes differs from one with parapointer 0: the first still
  // gets storage, the second leaves its segment at 0.
  m.patterns[5].raw = std::vector<std::uint8_t>{};
  m.patterns[5].storedLength = 0;
  m.patternPointers = {std::nullopt,
                       std::nullopt,
                       std::nullopt,
                       std::nullopt,
                       std::nullopt,
                       std::nullopt,
                       0};  // parapointer 0: no pattern stored
  LoadAndCheck(S3mBytes(m), 0, [](PlayerPc&) {
    EXPECT_NE(song.patterns[0].segment, 0);
    // All those entries belong to row 0 and channel 0, so they merge into one cell. The later
    // volume 21h replaces 20h, and the volume entries leave the effect from the command entries in
    // place.
    EXPECT_EQ(Row(0, 0)[0].volume, 0x21);
    EXPECT_EQ(Row(0, 0)[0].effect, 0x0F);
    EXPECT_EQ(Row(0, 1)[0], kEmptyCell);
    EXPECT_EQ(song.patterns[1].segment, 0) << "3041h is over the limit";
    EXPECT_EQ(Row(1, 0)[0], kEmptyCell);
    EXPECT_EQ(Row(2, 0)[0].note, 0x40);
    EXPECT_EQ(Row(2, 1)[0].note, 0x41);
    for (int row = 2; row < 64; ++row) EXPECT_EQ(Row(2, row)[0], kEmptyCell) << row;
    EXPECT_EQ(Row(3, 5)[0].note, 0x30);
    // Flag A0h promises a note, an instrument, a command and a parameter, but one byte follows.
    // The incomplete entry is dropped whole, so note 42h must not show up in row 1.
    for (int row = 0; row < 64; ++row) EXPECT_EQ(Row(4, row)[0], kEmptyCell) << row;
    EXPECT_NE(song.patterns[5].segment, 0);
    // Skipping a row moves on by one byte, so the stored pattern begins with a row end although
    // the file gave it no data.
    EXPECT_EQ(SkipPackedRow(song.patterns[5]), pc::Offset(song.patterns[5], 1));
    EXPECT_EQ(song.patterns[6].segment, 0);
  });
}

// Puts the headers far into the file and mixes real samples with instruments that have none. Those
// without a sample still count, which keeps the instrument numbers in the patterns matched to the
// right entries.
TEST(S3mLoadTest, InstrumentHeadersAreReadFromTheirOwnPosition) {
  modwriter::S3mModule m = SmallS3m();
  m.instrumentsAt = 0x12340;  // beyond the first 64 KiB
  m.samples[0].name = "far away";
  m.samples[0].c4Speed = 22050;
  m.samples[0].volume = 50;
  m.samples.push_back(S3mRamp(300));
  m.samples[1].loop = true;
  m.samples[1].loopStart = 10;
  m.samples[1].loopEnd = 200;
  m.samples.push_back({});
  m.samples[2].type = 0;  // empty: a name and no sample
  m.samples[2].name = "no sample";
  m.samples.push_back(S3mRamp(40));
  m.samples[3].type = 2;  // an FM instrument: no sample either
  m.instrumentPointers = {std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0};
  m.samples.push_back(S3mRamp(20));  // its parapointer 0 names no header: empty
  LoadAndCheck(S3mBytes(m), 0, [](PlayerPc& pc_) {
    EXPECT_EQ(song.instrumentCount, 5);
    EXPECT_EQ(SummarizeInstrument(0).name, "far away");
    const SampleRecord a = SampleOf(0);
    EXPECT_EQ(a.c4Speed, 22050);
    // The factor is an integer quotient, here 1553, so the expected value is computed with the
    // same truncation.
    EXPECT_EQ(a.pitchFactor, 34254848u / 22050);
    EXPECT_EQ(a.volume, 50);
    EXPECT_EQ(a.length, 64u);
    EXPECT_EQ(a.end, 64u);
    EXPECT_EQ(a.loopMode, 0);
    EXPECT_EQ(a.sampleKind, kSample8Bit);
    EXPECT_EQ(a.pan, 128);
    const SampleRecord b = SampleOf(1);
    EXPECT_EQ(b.loopMode, 1);
    EXPECT_EQ(b.loopStart, 10u);
    // For a looped sample, end is the loop's end while length stays the whole 300 bytes.
    EXPECT_EQ(b.end, 200u);
    EXPECT_EQ(b.length, 300u);
    // The file's bytes are unsigned and the card's are signed, so bit 7 is flipped. Byte 37 is 37
    // x 7 + 3 = 262, kept as 06h, and arrives as 86h.
    for (std::uint32_t i = 0; i < 200; i += 37) {
      EXPECT_EQ(pc_.gus()->DramByte(b.cardAddress + i),
                static_cast<std::uint8_t>((i * 7 + 3) ^ 0x80));
    }
    EXPECT_EQ(InstrumentSampleCount(2), 0);
    EXPECT_EQ(SummarizeInstrument(2).name, "no sample");
    EXPECT_EQ(InstrumentSampleCount(3), 0);
    EXPECT_EQ(InstrumentSampleCount(4), 0);
    EXPECT_EQ(SummarizeInstrument(4).name, "");
  });
}

// Follows five samples from the file to the card's memory, once by DMA and once by port writes.
// The contents must agree; the addresses differ, because DMA uploads start on multiples of 32.
TEST(S3mLoadTest, UnsignedSamplesPlacedFlippedAndFixedUp) {
  modwriter::S3mModule m = SmallS3m();
  m.samples[0] = S3mRamp(1000);
  m.samples[0].data[0] = 0x00;
  m.samples[0].data[1] = 0x80;
  m.samples[0].data[2] = 0xFF;
  m.samples.push_back(S3mRamp(500));  // looped: 100..400
  m.samples[1].loop = true;
  m.samples[1].loopStart = 100;
  m.samples[1].loopEnd = 400;
  m.samples.push_back(S3mRamp(300));  // loop end past the length: ends at the length
  m.samples[2].loop = true;
  m.samples[2].loopStart = 10;
  m.samples[2].loopEnd = 1000;
  m.samples.push_back(S3mRamp(80));  // loop flag with an empty loop: plays once, whole
  m.samples[3].loop = true;
  m.samples[3].loopStart = 30;
  m.samples[3].loopEnd = 0;
  m.samples[3].c4Speed = 0;
  m.samples.push_back(S3mRamp(50));
  m.samples[4].c4Speed = 100000;  // more than the model holds
  struct Case {
    std::uint8_t mode;
    std::uint32_t second;
  };
  // The first sample takes 1000 bytes plus one added byte. Port writes put the second right behind
  // it at 1001; DMA rounds that up to 1024.
  for (const Case c : {Case{1, 1024}, Case{0, 1001}}) {
    SCOPED_TRACE(c.mode == 1 ? "DMA" : "port writes");
    LoadAndCheck(
        S3mBytes(m), 0,
        [&](PlayerPc& pc_) {
          const platform::Gus& gus = *pc_.gus();
          const SampleRecord a = SampleOf(0);
          EXPECT_EQ(a.cardAddress, 0u);
          EXPECT_EQ(gus.DramByte(0), 0x80);
          EXPECT_EQ(gus.DramByte(1), 0x00);
          EXPECT_EQ(gus.DramByte(2), 0x7F);
          EXPECT_EQ(gus.DramByte(1000), gus.DramByte(999)) << "one-shot: its last byte again";
          const SampleRecord b = SampleOf(1);
          EXPECT_EQ(b.cardAddress, c.second);
          EXPECT_EQ(b.end, 400u);
          // The byte behind the loop's end repeats the loop's first byte, so reading one point too
          // far still continues the wave.
          EXPECT_EQ(gus.DramByte(b.cardAddress + 400), gus.DramByte(b.cardAddress + 100));
          EXPECT_EQ(SampleOf(2).end, 300u);
          EXPECT_EQ(SampleOf(2).loopMode, 1);
          const SampleRecord d = SampleOf(3);
          EXPECT_EQ(d.loopMode, 0);
          EXPECT_EQ(d.end, 80u);
          // A C-4 speed of 0 leaves the factor as if divided by 1, which avoids a division by
          // zero.
          EXPECT_EQ(d.pitchFactor, 34254848u);
          // The speed is held at the top of the sixteen-bit range; cutting 100000 to sixteen bits
          // would give 34464 and a wrong pitch.
          EXPECT_EQ(SampleOf(4).c4Speed, 65535);
        },
        c.mode);
  }
}

TEST(S3mLoadTest, LongSixteenBitAndStereoSamplesPlayWhole) {
  modwriter::S3mModule m = SmallS3m();
  m.samples[0] = S3mRamp(70000);  // beyond 64 KiB
  modwriter::S3mSample wide;
  wide.sixteenBit = true;
  // Points are written low byte first. The step of 613 changes both bytes, so swapped or shifted
  // bytes would show up below.
  for (int i = 0; i < 1000; ++i) {
    const std::uint16_t v = static_cast<std::uint16_t>(i * 613);
    wide.data.push_back(static_cast<std::uint8_t>(v & 0xFF));
    wide.data.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  wide.loop = true;
  wide.loopStart = 100;
  wide.loopEnd = 900;
  m.samples.push_back(wide);
  modwriter::S3mSample stereo = S3mRamp(100);
  stereo.stereo = true;
  stereo.data.resize(200, 0xAA);  // the right channel, not played
  m.samples.push_back(stereo);
  // This sample is here for its address, which shows how much room the stereo one took.
  m.samples.push_back(S3mRamp(10));
  for (std::uint8_t mode : {1, 0}) {
    SCOPED_TRACE(mode == 1 ? "DMA" : "port writes");
    LoadAndCheck(
        S3mBytes(m), 0,
        [&](PlayerPc& pc_) {
          const platform::Gus& gus = *pc_.gus();
          const SampleRecord a = SampleOf(0);
          EXPECT_EQ(a.end, 70000u);
          EXPECT_EQ(a.length, 70000u);
          // The offsets lie on both sides of 64 KiB, where a sixteen-bit position would wrap to
          // the start of the sample.
          for (std::uint32_t i : {0u, 65535u, 65536u, 69999u}) {
            EXPECT_EQ(gus.DramByte(i), static_cast<std::uint8_t>((i * 7 + 3) ^ 0x80)) << i;
          }
          const SampleRecord w = SampleOf(1);
          EXPECT_EQ(w.sampleKind, kSample16Bit);
          // The file counts sixteen-bit samples in points, the record in bytes: 1000 points become
          // 2000, and the loop 100..900 becomes 200..1800.
          EXPECT_EQ(w.length, 2000u);
          EXPECT_EQ(w.loopStart, 200u);
          EXPECT_EQ(w.end, 1800u);
          EXPECT_EQ(w.cardAddress % 2, 0u);
          for (std::uint32_t i : {0u, 1u, 499u, 899u}) {
            const std::uint16_t v = static_cast<std::uint16_t>(i * 613);
            EXPECT_EQ(gus.DramByte(w.cardAddress + 2 * i), v & 0xFF) << i;
            // The sign sits in the high byte, so that one alone is flipped.
            EXPECT_EQ(gus.DramByte(w.cardAddress + 2 * i + 1), (v >> 8) ^ 0x80) << i;
          }
          // A sixteen-bit loop needs a whole point repeated behind its end, hence two bytes.
          EXPECT_EQ(gus.DramByte(w.cardAddress + 1800), gus.DramByte(w.cardAddress + 200));
          EXPECT_EQ(gus.DramByte(w.cardAddress + 1801), gus.DramByte(w.cardAddress + 201));
          const SampleRecord s = SampleOf(2);
          EXPECT_EQ(s.length, 100u);
          EXPECT_EQ(s.end, 100u);
          for (std::uint32_t i = 0; i < 100; i += 9) {
            EXPECT_EQ(gus.DramByte(s.cardAddress + i),
                      static_cast<std::uint8_t>((i * 7 + 3) ^ 0x80));
          }
          // The next sample follows the left channel's points only.
          const std::uint32_t next =
              mode == 1 ? (s.cardAddress + 101 + 31) / 32 * 32 : s.cardAddress + 101;
          // 100 points and the added byte make 101. Adding 31 before dividing by 32 rounds up to
          // the next multiple: from address 0 the result would be 128.
          EXPECT_EQ(SampleOf(3).cardAddress, next);
        },
        mode);
  }
}

TEST(S3mLoadTest, SixteenBitSamplesStayInOneBankOrBecomeEightBit) {
  // A 16-bit sample that would cross from bank 0 into bank 1 starts at bank 1.
  modwriter::S3mModule crossing = SmallS3m();
  // With its added byte, this sample ends at 3FF01h. The 400h bytes that follow would run past
  // 40000h, so they have to move up to that address.
  crossing.samples[0] = S3mRamp(0x3FF00);
  modwriter::S3mSample wide;
  wide.sixteenBit = true;
  wide.data.assign(0x400, 0x11);
  crossing.samples.push_back(wide);
  LoadAndCheck(
      S3mBytes(crossing), 0,
      [](PlayerPc&) {
        EXPECT_EQ(SampleOf(1).cardAddress, 0x40000u);
        EXPECT_EQ(SampleOf(1).sampleKind, kSample16Bit);
      },
      1);

  // With 768 bytes of card memory left, a 16-bit sample of 512 points (1026 bytes with its
  // fix-up) is kept as 8-bit, its high bytes; then a sample finds no room and stays silent.
  modwriter::S3mModule full = SmallS3m();
  // One byte is added to these FFCFFh, so the next sample starts at FFD00h, already a multiple of
  // 32. 300h bytes remain up to 100000h.
  full.samples[0] = S3mRamp(0xFFCFF);
  modwriter::S3mSample big;
  big.sixteenBit = true;
  for (int i = 0; i < 0x200; ++i)
    big.data.insert(big.data.end(), {0x34, static_cast<std::uint8_t>(i)});
  full.samples.push_back(big);
  full.samples.push_back(S3mRamp(1000));
  LoadAndCheck(
      S3mBytes(full), 0,
      [](PlayerPc& pc_) {
        const SampleRecord r = SampleOf(1);
        EXPECT_EQ(r.cardAddress, 0xFFD00u);
        EXPECT_EQ(r.sampleKind, kSample16As8Bit);
        // The length is now in single bytes: 512 points plus the added one need 513, which fits in
        // 768.
        EXPECT_EQ(r.length, 0x200u);
        EXPECT_EQ(r.end, 0x200u);
        for (std::uint32_t i : {0u, 1u, 0x80u, 0x1FFu}) {
          // Just the high bytes are kept, so the constant low byte 34h must not appear. Point 1FFh
          // has high byte FFh and arrives as 7Fh.
          EXPECT_EQ(pc_.gus()->DramByte(r.cardAddress + i), (i & 0xFF) ^ 0x80) << i;
        }
        // Less than 256 bytes are left for these 1000. The load still gives result 0: a full card
        // costs the instrument its sample, not the song.
        EXPECT_EQ(InstrumentSampleCount(2), 0);
      },
      1);
}

// Instrument records or patterns that would reach the scratch area at segment 9000h end the
// load with 3, and both stores are given back.
TEST(S3mLoadTest, StoresThatReachTheScratchAreaGiveResult3) {
  modwriter::S3mModule manyInstruments = SmallS3m();
  manyInstruments.samples.assign(64, S3mRamp(16));  // 64 records of 81 bytes
  // No patterns: only the instruments' own check stops their records from running into the
  // scratch area, where the sample reads would overwrite them.
  manyInstruments.patterns.clear();
  modwriter::S3mModule fullPatterns = SmallS3m();
  // An entry is 6 bytes: flags, note, instrument, volume, command and parameter. Four of them and
  // a row end make 25 bytes, and 64 rows make 1600, so four patterns exceed the 4096 bytes left
  // free.
  fullPatterns.patterns.resize(4);  // about 1600 bytes each
  for (auto& pattern : fullPatterns.patterns) {
    for (int row = 0; row < 64; ++row) {
      for (int c = 0; c < 4; ++c) pattern.at(row, c) = {0x40, 1, 0x20, S3mCommand('D'), 0x12};
    }
  }
  for (const auto& [name, m] :
       {std::pair{"instruments", manyInstruments}, std::pair{"patterns", fullPatterns}}) {
    SCOPED_TRACE(name);
    PlayerPc pc_;
    pc_.WriteFile("t.s3m", S3mBytes(m));
    pc_.Run([&] {
      SetPlayerPort(UltrasndPort());
      // Loading once with plenty of memory shows that the file itself is sound, so the 3 below can
      // be put down to the missing room.
      ASSERT_EQ(LoadModule("t.s3m", 0, 0), 0);
      FreeModule();
      // Leave 4 KiB of DOS memory below segment 9000h.
      ASSERT_TRUE(LeaveFreeBelowScratch(0x100));
      // Taken after the filler block, so an equal value at the end means the failed load kept no
      // DOS memory.
      const std::uint16_t free = LargestFreeParagraphs();
      EXPECT_EQ(LoadModule("t.s3m", 0, 0), 3);
      EXPECT_EQ(song.patternStore, 0);
      EXPECT_EQ(song.instrumentStore, 0);
      EXPECT_EQ(LargestFreeParagraphs(), free);
    });
  }
}

// Each block spoils one thing in a small valid song. Result 6 stands for data missing from the
// file, and the checks show what remains usable.
TEST(S3mLoadTest, DamagedFilesGiveAResultOrThePartThatFits) {
  auto withBytes = [](const modwriter::S3mModule& m,
                      const std::function<void(std::vector<std::uint8_t>&)>& damage) {
    std::vector<std::uint8_t> bytes = S3mBytes(m);
    damage(bytes);
    return bytes;
  };
  const modwriter::S3mModule base = SmallS3m();
  // The header is 60h bytes, followed by one byte per order and then the two-byte instrument
  // parapointers. The base song has one instrument, so the pattern list starts 2 bytes later.
  const std::size_t instrumentList = 0x60 + base.orders.size();
  const std::size_t patternList = instrumentList + 2;

  {
    SCOPED_TRACE("instrument parapointer past the end");
    LoadAndCheck(
        withBytes(base, [&](auto& b) { b[instrumentList] = b[instrumentList + 1] = 0xFF; }), 6,
        [](PlayerPc&) {
          EXPECT_EQ(song.instrumentCount, 1);
          EXPECT_EQ(InstrumentSampleCount(0), 0);
        });
  }
  {
    SCOPED_TRACE("pattern parapointer past the end");
    LoadAndCheck(withBytes(base, [&](auto& b) { b[patternList] = b[patternList + 1] = 0xFF; }), 6,
                 [](PlayerPc&) {
                   // The pattern whose data cannot be reached is stored as empty rows, and the
                   // sample is still loaded.
                   EXPECT_NE(song.patterns[0].segment, 0);
                   EXPECT_EQ(Row(0, 0)[0], kEmptyCell);
                   EXPECT_EQ(SampleOf(0).end, 64u);
                 });
  }
  {
    SCOPED_TRACE("sample data past the end");
    modwriter::S3mModule m = base;
    m.samples[0].dataPointer = 0xFFF0;
    LoadAndCheck(
        S3mBytes(m), 6,
        [](PlayerPc& pc_) {
          // What the file does not hold arrives as silence, nothing from an earlier buffer.
          for (std::uint32_t i = 0; i < 64; ++i) EXPECT_EQ(pc_.gus()->DramByte(i), 0x00) << i;
        },
        1);
  }
  {
    SCOPED_TRACE("sample length past the end");
    modwriter::S3mModule m = base;
    m.samples[0].length = 5000;
    LoadAndCheck(S3mBytes(m), 6, [](PlayerPc& pc_) {
      // The record keeps the length the header claims. Byte 10 comes from the file, while byte
      // 4000 lies beyond it and is silence.
      EXPECT_EQ(SampleOf(0).end, 5000u);
      EXPECT_EQ(pc_.gus()->DramByte(10), (10 * 7 + 3) ^ 0x80);
      EXPECT_EQ(pc_.gus()->DramByte(4000), 0x00);
    });
  }
  {
    SCOPED_TRACE("an order naming a pattern the file lacks");
    modwriter::S3mModule m = base;
    // The highest order sets patternCount to 8. A pattern the file does not list is no damage: the
    // result stays 0, its segment is 0 and its rows read as empty.
    m.orders = {0, 7};
    LoadAndCheck(S3mBytes(m), 0, [](PlayerPc&) {
      EXPECT_EQ(song.patternCount, 8);
      EXPECT_EQ(song.patterns[7].segment, 0);
      EXPECT_EQ(Row(7, 10)[0], kEmptyCell);
    });
  }
  {
    SCOPED_TRACE("counts beyond the model");
    // The instrument count is a little-endian word at 22h. 012Ch asks for 300 instruments, and the
    // model stops at 128.
    LoadAndCheck(withBytes(base, [](auto& b) { b[0x22] = 0x2C, b[0x23] = 0x01; }), 6,
                 [](PlayerPc&) { EXPECT_EQ(song.instrumentCount, 128); });
  }
}

TEST(S3mLoadTest, NoInstrumentsOrNoPatternsLoadAndPlaySilence) {
  modwriter::S3mModule noInstruments = SmallS3m();
  noInstruments.samples.clear();
  modwriter::S3mModule noPatterns = SmallS3m();
  noPatterns.patterns.clear();
  for (const auto& [name, m] :
       {std::pair{"no instruments", noInstruments}, std::pair{"no patterns", noPatterns}}) {
    SCOPED_TRACE(name);
    // m is a structured binding; the init-capture makes an ordinary reference to it, because C++17
    // does not allow capturing the binding itself.
    LoadAndCheck(S3mBytes(m), 0, [&, &m = m](PlayerPc& pc_) {
      EXPECT_EQ(song.instrumentCount, m.samples.size());
      EXPECT_EQ(song.patterns[0].segment != 0, !m.patterns.empty());
      StartPlayback(255, 0, 1);
      // Measured past the start, where the stopped voices' levels settle, once rows play.
      std::vector<platform::AudioChunk> chunks;
      pc_.machine().Advance(platform::kNanosPerSecond / 4);
      pc_.gus()->DrainOutput(chunks);
      // Drops the first quarter second so that the start's settling does not enter the
      // measurement.
      chunks.clear();
      pc_.machine().Advance(platform::kNanosPerSecond / 2);
      pc_.gus()->DrainOutput(chunks);
      // Silence: no change at all.
      int low = 0x7FFF, high = -0x8000;
      // The limits start reversed, so the first value sets both. The spread is compared rather
      // than the level, so a constant offset still counts as silence.
      for (const platform::AudioChunk& c : chunks) {
        for (std::int16_t v : c.samples) {
          low = std::min(low, int{v});
          high = std::max(high, int{v});
        }
      }
      // Without output the spread would be -65535 and pass the next check, so there must be some.
      EXPECT_FALSE(chunks.empty());
      EXPECT_LT(high - low, 8) << low << ".." << high;
      StopPlayback();
    });
  }
  // A whole S3M shorter than the first read of 1084 bytes loads as one cut short.
  LoadAndCheck(modwriter::WriteS3m(noInstruments), 6, [](PlayerPc&) {
    // The format is still recognised and the pattern stored, although the file ends within the
    // first read.
    EXPECT_EQ(song.formatKind, kFormatS3m);
    EXPECT_NE(song.patterns[0].segment, 0);
  });
}

}  // namespace
}  // namespace player
