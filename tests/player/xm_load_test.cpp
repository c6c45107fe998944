// Loading XM files built by the module writer: the version test, the song header, patterns of
// any row count in both cell forms, instruments with their extension and samples, card data
// after delta decoding (also across 64 KiB pieces and reduced to 8 bits), and damaged files
// beyond the model's limits.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "platform/pc.h"
#include "player/api/card.h"
#include "player/api/player.h"
#include "player/api/song_summary.h"
#include "player/engine/tables.h"
#include "player/loaders/sample_upload.h"
#include "player/loaders/song_model.h"
#include "tests/player/player_pc.h"
#include "tools/modwriter/xm_writer.h"

namespace player {
namespace {

using modwriter::XmCell;
using modwriter::XmEffect;
using modwriter::XmInstrument;
using modwriter::XmModule;
using modwriter::XmNote;
using modwriter::XmPattern;
using modwriter::XmPatternForm;
using modwriter::XmSample;

// Makes repeatable data over the full range of the width: -32768 to 32767 for 16 bits, -128 to 127
// for 8. The seed changes both the slope and the starting value, so samples with different seeds
// do not match if the loader swaps or shifts them.
XmSample Wave(int points, bool sixteenBit, int seed = 1) {
  XmSample s;
  s.sixteenBit = sixteenBit;
  for (int i = 0; i < points; ++i) {
    const int v = (i * (37 + seed) + seed * 1001) % (sixteenBit ? 65536 : 256);
    s.data.push_back(static_cast<std::int16_t>(sixteenBit ? v - 32768 : v - 128));
  }
  return s;
}

// An empty list makes an instrument without samples, which the loader stores in a shorter form.
XmInstrument Instrument(std::vector<XmSample> samples) {
  XmInstrument in;
  in.name = "inst";
  in.samples = std::move(samples);
  return in;
}

// Two channels, one pattern of 64 rows with a note, one instrument of one sample; with that
// sample the file is longer than the 1084 bytes the dispatcher reads first (a shorter one
// loads and gives 6).
XmModule SmallXm() {
  XmModule m;
  m.title = "small xm";
  m.channels = 2;
  m.orders = {0};
  m.patterns.emplace_back(64, 2);
  m.patterns[0].at(0, 0) = XmNote(49, 1, 0x40);
  m.instruments.push_back(Instrument({Wave(1000, false)}));
  return m;
}

// Writes `m` (after `patch` on its bytes) and runs `check` after loading it.
std::uint8_t LoadXmFile(const std::vector<std::uint8_t>& bytes,
                        const std::function<void()>& check = {}, std::uint8_t useDma = 1) {
  // Each call starts its own PC, so card addresses in the checks can be given as absolute numbers
  // counted from an empty card.
  player_test::PlayerPc pc;
  pc.WriteFile("tune.xm", bytes);
  // Differs from the results the tests expect (0, 5 and 6), so a run that never reaches LoadModule
  // cannot pass.
  std::uint8_t result = 0xFF;
  pc.Run([&] {
    // The settings come from the PC's environment and must be in place before the load, which
    // sends the samples to the card.
    SetPlayerDma(UltrasndDma());
    SetPlayerPort(UltrasndPort());
    result = LoadModule("tune.xm", 0, useDma);
    // Runs before FreeModule because the checks read the song's stores and card memory. It also
    // runs after a failed load, which lets a test look at what such a load leaves behind.
    if (check) check();
    FreeModule();
  });
  return result;
}

// Reads through the player's own CardPeek, so it is called from inside a check, while the PC is
// running.
std::vector<std::uint8_t> CardBytes(std::uint32_t address, std::uint32_t count) {
  std::vector<std::uint8_t> out;
  for (std::uint32_t i = 0; i < count; ++i) out.push_back(CardPeek(address + i));
  return out;
}

// What a sample's points look like in card memory.
std::vector<std::uint8_t> CardForm(const XmSample& s) {
  // Card memory holds decoded signed points, 16-bit ones low byte first: -2 is FE FF as a 16-bit
  // point and FE as an 8-bit one.
  std::vector<std::uint8_t> out;
  for (std::int16_t v : s.data) {
    if (s.sixteenBit) out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(s.sixteenBit ? (v >> 8) & 0xFF : v & 0xFF));
  }
  return out;
}

TEST(XmLoadTest, VersionAndSongHeader) {
  XmModule m = SmallXm();
  // Any version but 0x0104 is tested here through 0x0103: the result is 5 and neither store has
  // been allocated.
  m.version = 0x0103;
  EXPECT_EQ(LoadXmFile(modwriter::WriteXm(m),
                       [] {
                         EXPECT_EQ(song.patternStore, 0);
                         EXPECT_EQ(song.instrumentStore, 0);
                       }),
            5);

  // The same module with the version restored, now with header values that differ from one
  // another, so that two swapped fields would be noticed.
  m.version = 0x0104;
  m.channels = 6;
  m.orders = {1, 0, 1};
  m.restart = 2;
  m.speed = 5;
  m.tempo = 140;
  m.linearFrequencies = false;
  m.patterns = {XmPattern(64, 6), XmPattern(64, 6)};
  // The one note sits in the fifth channel. The header's 6 channels are kept as channelCount,
  // while usedChannels ends at the last channel with something in it, so 5.
  m.patterns[1].at(3, 4) = XmNote(49, 1);
  EXPECT_EQ(LoadXmFile(modwriter::WriteXm(m),
                       [] {
                         EXPECT_EQ(song.formatKind, kFormatXm);
                         EXPECT_STREQ(song.songName.data(), "small xm");
                         EXPECT_EQ(song.channelCount, 6);
                         EXPECT_EQ(song.usedChannels, 5);
                         EXPECT_EQ(song.orderCount, 3);
                         EXPECT_EQ(song.orders[0], 1);
                         EXPECT_EQ(song.orders[2], 1);
                         EXPECT_EQ(song.patternCount, 2);
                         EXPECT_EQ(song.restartPosition, 2);
                         EXPECT_EQ(song.initialSpeed, 5);
                         EXPECT_EQ(song.initialTempo, 140);
                         EXPECT_EQ(song.linearFrequencies, 0);
                         EXPECT_EQ(song.initialGlobalVolume, 64);
                         EXPECT_EQ(song.periodMin, 4u);
                         // 27392 is 1712 * 16, the period of C-0 for an 8363 Hz sample.
                         EXPECT_EQ(song.periodMax, 27392u);
                         EXPECT_EQ(song.stereo, 1);
                         EXPECT_EQ(song.tonePortaKeepsSample, 1);
                         EXPECT_EQ(song.offsetStopsVoice, 1);
                         EXPECT_EQ(song.s3mTempoMode, 0);
                         EXPECT_EQ(song.channelPans[1], 2);
                         EXPECT_EQ(song.channelPans[3], 0);
                         EXPECT_EQ(song.instrumentCount, 1);
                       }),
            0);
}

// The four row counts cover the largest pattern, the smallest, the usual 64 and one in between.
// Two patterns are packed, one has no data and one is unpacked.
TEST(XmLoadTest, PatternRowCountsAndBothCellForms) {
  XmModule m;
  m.channels = 3;
  m.orders = {0, 1, 2, 3};
  for (int rows : {128, 256, 64, 1}) m.patterns.emplace_back(rows, 3);
  // Pattern 0 is packed and pattern 3 is not, yet both get the same two cells, so one set of
  // expectations can be used for both forms.
  for (XmPattern* p : {&m.patterns[0], &m.patterns[3]}) {
    p->at(0, 0) = XmNote(1, 1, 0x10);
    p->at(0, 2) = XmEffect('F', 0x03);
  }
  // Placed in the last row, so it reads back right only if every row before it was taken at its
  // proper length.
  m.patterns[0].at(127, 1) = XmNote(96, 2, 0xC0);
  m.patterns[0].at(127, 1).effect = 4;
  m.patterns[0].at(127, 1).param = 0x37;
  m.patterns[1].at(255, 2) = XmNote(97, 0);
  m.patterns[2].form = XmPatternForm::kNoData;
  m.patterns[3].form = XmPatternForm::kUnpacked;
  // Note 120 lies above the key off (97) and must read back as an empty note, which makes this
  // cell equal to the untouched one in pattern 0.
  m.patterns[3].at(0, 1) = XmNote(120, 0);  // no note of the format
  m.instruments.push_back(Instrument({Wave(32, false)}));
  EXPECT_EQ(LoadXmFile(modwriter::WriteXm(m),
                       [] {
                         // The stored value is the last row's number, rows - 1, so that 256 rows
                         // fit in a byte as 255.
                         EXPECT_EQ(song.patternRows[0], 127);
                         EXPECT_EQ(song.patternRows[1], 255);
                         EXPECT_EQ(song.patternRows[2], 63);
                         EXPECT_EQ(song.patternRows[3], 0);
                         EXPECT_EQ(song.patterns[2].segment, 0);  // plays as empty rows
                         EXPECT_NE(song.patterns[3].segment, 0);
                         std::array<PatternCell, kMaxChannels> cells{};
                         for (int p : {0, 3}) {
                           // A plain cell always has a volume byte: 0 reads as F0h (nothing).
                           const std::uint8_t none = p == 3 ? 0xF0 : 0xFF;
                           ASSERT_TRUE(ReadRow(p, 0, cells));
                           EXPECT_EQ(cells[0], (PatternCell{0x00, 0x00, 0x7F, 0, 0x00})) << p;
                           EXPECT_EQ(cells[1], (PatternCell{0xFF, 0xFF, 0x7F, 0, none})) << p;
                           EXPECT_EQ(cells[2], (PatternCell{0xFF, 0xFF, 0x0F, 0x03, none})) << p;
                         }
                         ASSERT_TRUE(ReadRow(0, 127, cells));
                         // Instrument 2 is stored as 1 although the module has a single
                         // instrument; the pattern loader does not check the number against the
                         // instrument list.
                         EXPECT_EQ(cells[1], (PatternCell{0x7B, 0x01, 0x04, 0x37, 0xB0}));
                         ASSERT_TRUE(ReadRow(1, 255, cells));
                         EXPECT_EQ(cells[2].note, kKeyOff);
                         // A pattern without a store can still be read: ReadRow succeeds and fills
                         // in empty cells.
                         ASSERT_TRUE(ReadRow(2, 63, cells));
                         EXPECT_EQ(cells[0], kEmptyCell);
                       }),
            0);
}

// Three instruments in a row, the first without samples and the second with two, so the third
// one's data is right only if the sizes of the other two were followed correctly.
TEST(XmLoadTest, InstrumentsSamplesAndTheirCardData) {
  XmModule m = SmallXm();
  XmInstrument lead;
  lead.name = "lead";
  lead.keymap.fill(0);
  for (int n = 48; n < 96; ++n) lead.keymap[n] = 1;
  // The three switches are on, sustain and loop, followed by the sustain point and the loop's
  // start and end. They become flag bits 1, 2 and 4: on and sustain give 3 here, on and loop give
  // 5 for the panning envelope below.
  lead.volume = {{{0, 64}, {10, 32}, {30, 0}}, true, true, false, 1, 0, 0};
  lead.panning = {{{0, 32}, {20, 60}}, true, false, true, 0, 0, 1};
  lead.vibratoType = 2;
  lead.vibratoSweep = 9;
  lead.vibratoDepth = 4;
  lead.vibratoRate = 30;
  lead.fadeout = 0x0400;
  // 16-bit, ping-pong: loop start 100 bytes, loop length 200, length 1000.
  XmSample wide = Wave(500, true, 3);
  wide.loopStart = 50;
  wide.loopLength = 100;
  wide.loopType = 2;
  // The two samples take the ends of the finetune range: -128 must pick entry 0 of the C-speed
  // table and 127 entry 255.
  wide.finetune = -128;
  wide.relativeNote = -13;
  wide.volume = 50;
  wide.pan = 200;
  wide.name = "wide";
  // Forward loop of length 0: no loop.
  XmSample plain = Wave(300, false, 5);
  plain.loopStart = 10;
  plain.loopLength = 0;
  plain.loopType = 1;
  plain.finetune = 127;
  plain.relativeNote = 12;
  lead.samples = {wide, plain};
  // Replaces the module's own instrument. The empty one comes first to show that it takes up
  // neither an extension nor card memory.
  m.instruments = {Instrument({}), lead, Instrument({Wave(40, false, 7)})};
  m.instruments[0].name = "empty";
  const XmSample third = m.instruments[2].samples[0];

  EXPECT_EQ(LoadXmFile(modwriter::WriteXm(m),
                       [&] {
                         EXPECT_EQ(song.instrumentCount, 3);
                         EXPECT_EQ(InstrumentMultiSample(0), 1);
                         EXPECT_EQ(InstrumentSampleCount(0), 0);
                         // No extension: the next instrument's record follows at once.
                         EXPECT_EQ(song.instruments[1].Linear() - song.instruments[0].Linear(),
                                   instrument_record::kSize);
                         EXPECT_EQ(InstrumentSampleCount(1), 2);
                         const FarPtr e = InstrumentExtensionAt(1);
                         auto byte = [e](std::uint16_t off) {
                           return pc::Peek8(pc::Offset(e, off));
                         };
                         namespace x = instrument_extension;
                         // The keymap packs two notes into a byte at offset note / 2, the even
                         // note in the low nibble. Notes 46 and 47 still play sample 0, so byte 23
                         // is 0x00; from note 48 on both nibbles are 1.
                         EXPECT_EQ(byte(x::kKeymap + 23), 0x00);  // notes 46, 47
                         EXPECT_EQ(byte(x::kKeymap + 24), 0x11);  // notes 48, 49
                         EXPECT_EQ(byte(x::kVolEnvFlags), 3);
                         EXPECT_EQ(byte(x::kVolEnvPoints), 3);
                         // Envelope positions are 16-bit and levels 8-bit, so offset 4 is the
                         // third position (30) while offset 1 is the second level (32).
                         EXPECT_EQ(pc::Peek16(pc::Offset(e, x::kVolEnvX + 4)), 30);
                         EXPECT_EQ(byte(x::kVolEnvY + 1), 32);
                         EXPECT_EQ(byte(x::kVolEnvSustain), 1);
                         EXPECT_EQ(byte(x::kPanEnvFlags), 5);
                         EXPECT_EQ(byte(x::kPanEnvLoopEnd), 1);
                         EXPECT_EQ(byte(x::kPanEnvY + 1), 60);
                         EXPECT_EQ(byte(x::kAutoVibType), 2);
                         EXPECT_EQ(byte(x::kAutoVibSweep), 9);
                         EXPECT_EQ(byte(x::kAutoVibDepth), 4);
                         EXPECT_EQ(byte(x::kAutoVibRate), 30);
                         EXPECT_EQ(pc::Peek16(pc::Offset(e, x::kFadeout)), 0x0400);

                         const SampleRecord w = ReadSampleRecord(SampleRecordAt(1, 0));
                         EXPECT_STREQ(w.name.data(), "wide");
                         EXPECT_EQ(w.sampleKind, kSample16Bit);
                         // The record counts bytes: 500 points are 1000, the loop starts at 50 * 2
                         // = 100 and ends at (50 + 100) * 2 = 300. Playback never passes the
                         // loop's end, so `end` is 300 and not 1000.
                         EXPECT_EQ(w.length, 1000u);
                         EXPECT_EQ(w.loopStart, 100u);
                         EXPECT_EQ(w.end, 300u);
                         EXPECT_EQ(w.loopMode, 2);
                         EXPECT_EQ(w.c4Speed, kCSpeedTable[0]);
                         // A higher C-speed gives a smaller factor, because the factor scales
                         // periods.
                         EXPECT_EQ(w.pitchFactor, kPitchFactorNumerator / kCSpeedTable[0]);
                         EXPECT_EQ(w.relativeNote, 0xEB);
                         EXPECT_EQ(w.volume, 50);
                         EXPECT_EQ(w.pan, 200);
                         const SampleRecord p = ReadSampleRecord(SampleRecordAt(1, 1));
                         // The file marks a forward loop, but its length of 0 turns it into a
                         // one-shot sample that plays to its full length.
                         EXPECT_EQ(p.loopMode, 0);
                         EXPECT_EQ(p.end, 300u);
                         EXPECT_EQ(p.c4Speed, kCSpeedTable[255]);
                         EXPECT_EQ(p.relativeNote, 0x10);
                         // The first instrument's sample, then 302 bytes for the 16-bit one,
                         // rounded to 32 (DMA).
                         const SampleRecord first = ReadSampleRecord(SampleRecordAt(2, 0));
                         EXPECT_EQ(w.cardAddress, 0u);  // the empty instrument took nothing
                         EXPECT_EQ(p.cardAddress, 320u);
                         // The 8-bit sample has a fix-up of one byte: 300 + 1 = 301, which also
                         // rounds up to 320.
                         EXPECT_EQ(first.cardAddress, 320u + 320);

                         // Exactly `end` bytes of decoded data, then the fix-up: a ping-pong 16-bit
                         // loop repeats its last point, a one-shot 8-bit sample its last byte.
                         const std::vector<std::uint8_t> wideData = CardForm(wide);
                         // 302 bytes are the 300 bytes of data and the two bytes of one 16-bit
                         // fix-up point.
                         const std::vector<std::uint8_t> got = CardBytes(w.cardAddress, 302);
                         // Compares the first 300 bytes only, since wideData still holds all 1000
                         // bytes, including those behind the loop that are not uploaded.
                         EXPECT_TRUE(std::equal(got.begin(), got.begin() + 300, wideData.begin()));
                         // Bytes 298 and 299 are point 149, the last one inside the loop.
                         EXPECT_EQ(got[300], wideData[298]);
                         EXPECT_EQ(got[301], wideData[299]);
                         const std::vector<std::uint8_t> plainData = CardForm(plain);
                         EXPECT_EQ(CardBytes(p.cardAddress, 300), plainData);
                         EXPECT_EQ(CardPeek(p.cardAddress + 300), plainData[299]);
                         EXPECT_EQ(CardBytes(first.cardAddress, 40), CardForm(third));
                       }),
            0);
}

// XM stores each point as the difference from the one before. The running sum has to go on from
// one 64 KiB piece to the next; starting again at 0 would put every point after the first 65,536
// bytes off by the same amount.
TEST(XmLoadTest, DeltaDecodingCarriesAcross64KiBPieces) {
  XmModule m = SmallXm();
  const XmSample narrow = Wave(70000, false, 11);
  XmSample wide = Wave(40000, true, 13);  // 80000 bytes
  m.instruments = {Instrument({narrow, wide})};
  // Runs with DMA and with port writes, because the decoded pieces must arrive the same by either
  // way.
  for (std::uint8_t dma : {1, 0}) {
    EXPECT_EQ(LoadXmFile(
                  modwriter::WriteXm(m),
                  [&] {
                    const SampleRecord a = ReadSampleRecord(SampleRecordAt(0, 0));
                    const SampleRecord b = ReadSampleRecord(SampleRecordAt(0, 1));
                    EXPECT_EQ(CardBytes(a.cardAddress, 70000), CardForm(narrow));
                    EXPECT_EQ(CardBytes(b.cardAddress, 80000), CardForm(wide));
                    // A 16-bit sample has to lie inside one 256 KiB bank together with its fix-up
                    // point: 80,000 bytes of data plus 2.
                    EXPECT_EQ(b.cardAddress % kBankBytes + 80002 <= kBankBytes, true);
                  },
                  dma),
              0)
        << int{dma};
  }
}

// A 16-bit sample may not cross a bank, so 300 KB can fit nowhere on the card. It is cut to the
// high byte of each point, which halves it to 153,600 bytes, and an 8-bit sample of that size does
// find room.
TEST(XmLoadTest, A16BitSampleNoBankHoldsIsReducedTo8Bits) {
  XmModule m = SmallXm();
  const XmSample big = Wave(150 * 1024, true, 17);  // 300 KB
  XmSample loud = Wave(50 * 1024, true, 19);        // 100 KB
  // The loop covers the whole sample, so its fix-up must repeat the very first point.
  loud.loopStart = 0;
  loud.loopLength = 50 * 1024;
  loud.loopType = 1;
  m.instruments = {Instrument({big, loud})};
  EXPECT_EQ(LoadXmFile(modwriter::WriteXm(m),
                       [&] {
                         const SampleRecord a = ReadSampleRecord(SampleRecordAt(0, 0));
                         EXPECT_EQ(a.sampleKind, kSample16As8Bit);
                         EXPECT_EQ(a.cardAddress, 0u);
                         // After the reduction length and end count 8-bit points, half the bytes
                         // the file has for them.
                         EXPECT_EQ(a.length, 150u * 1024);
                         EXPECT_EQ(a.end, 150u * 1024);
                         std::vector<std::uint8_t> high;
                         // The high byte keeps the sign: 0x1234 becomes 0x12, and -2 (0xFFFE)
                         // becomes 0xFF.
                         for (std::int16_t v : big.data)
                           high.push_back(static_cast<std::uint8_t>(v >> 8));
                         EXPECT_EQ(CardBytes(0, a.end), high);
                         EXPECT_EQ(CardPeek(a.end),
                                   high.back());  // a one-shot sample's fix-up: its last byte
                         // The second needs 100 KB + 2 inside one bank: behind the first, in bank
                         // 0.
                         const SampleRecord b = ReadSampleRecord(SampleRecordAt(0, 1));
                         EXPECT_EQ(b.sampleKind, kSample16Bit);
                         // The first sample takes 153,600 bytes and a fix-up byte, rounded up to a
                         // multiple of 32: 153,632. From there 102,402 bytes end at 256,034, still
                         // inside the first 262,144.
                         EXPECT_EQ(b.cardAddress, 153632u);
                         EXPECT_EQ(CardBytes(b.cardAddress, 102400), CardForm(loud));
                         EXPECT_EQ(CardBytes(b.cardAddress + 102400, 2),
                                   CardBytes(b.cardAddress, 2));  // loop start
                       }),
            0);
}

// Damaged or oversized files load safely: the part that fits, or a clear result.
TEST(XmLoadTest, FilesBeyondTheModelsLimits) {
  // Writes the value low byte first, the byte order of the fields in an XM file.
  auto patch32 = [](std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  // 33 channels: the 33rd is read and dropped; the row after it is intact.
  {
    XmModule m = SmallXm();
    m.channels = 33;
    m.patterns = {XmPattern(4, 33)};
    // Channel 31 is the last one the model keeps and channel 32 the one it drops. The note in row
    // 1 stands right behind the dropped cell, so it would be misread if that cell were not
    // consumed.
    m.patterns[0].at(0, 31) = XmNote(50, 1);
    m.patterns[0].at(0, 32) = XmNote(51, 1);
    m.patterns[0].at(1, 0) = XmNote(52, 1);
    EXPECT_EQ(LoadXmFile(modwriter::WriteXm(m),
                         [] {
                           EXPECT_EQ(song.channelCount, 32);
                           EXPECT_EQ(song.usedChannels, 32);
                           std::array<PatternCell, kMaxChannels> cells{};
                           ASSERT_TRUE(ReadRow(0, 0, cells));
                           // Note 50 counts as 49 = 4 * 12 + 1, so 0x41; note 52 in the next row
                           // likewise gives 0x43.
                           EXPECT_EQ(cells[31].note, 0x41);
                           ASSERT_TRUE(ReadRow(0, 1, cells));
                           EXPECT_EQ(cells[0].note, 0x43);
                         }),
              0);
  }
  // 129 instruments: the first 128 are kept.
  {
    XmModule m = SmallXm();
    // SmallXm already brings one instrument, which makes 129.
    for (int i = 0; i < 128; ++i) m.instruments.push_back(Instrument({Wave(16, false, i)}));
    EXPECT_EQ(LoadXmFile(modwriter::WriteXm(m),
                         [] {
                           EXPECT_EQ(song.instrumentCount, 128);
                           EXPECT_EQ(InstrumentSampleCount(127), 1);
                         }),
              0);
  }
  // 17 samples: 16 kept, the 17th's data skipped, so the next instrument reads right; keymap
  // entries naming sample 16 play the last kept one.
  {
    XmModule m = SmallXm();
    std::vector<XmSample> many;
    // Each sample has its own length, 100 to 116 bytes, so skipping the last one takes the size
    // from its own header.
    for (int s = 0; s < 17; ++s) many.push_back(Wave(100 + s, false, s));
    m.instruments = {Instrument(many), Instrument({Wave(33, false, 99)})};
    // A keymap entry has four bits, so sample 16 cannot be stored; cut to its low bits it would
    // name sample 0 instead of the last kept one, 15.
    m.instruments[0].keymap[0] = 16;
    const XmSample after = m.instruments[1].samples[0];
    EXPECT_EQ(LoadXmFile(modwriter::WriteXm(m),
                         [&] {
                           EXPECT_EQ(InstrumentSampleCount(0), 16);
                           EXPECT_EQ(pc::Peek8(InstrumentExtensionAt(0)) & 0x0F, 15);
                           const SampleRecord s = ReadSampleRecord(SampleRecordAt(1, 0));
                           // A length of 33 is found only if the 17th sample's header and data
                           // were both passed over.
                           EXPECT_EQ(s.length, 33u);
                           EXPECT_EQ(CardBytes(s.cardAddress, 33), CardForm(after));
                         }),
              0);
  }
  // Song length 0: one order, the first entry.
  {
    XmModule m = SmallXm();
    // Overrides just the length field; the order list in the file still has its entry.
    m.songLengthOverride = 0;
    EXPECT_EQ(LoadXmFile(modwriter::WriteXm(m),
                         [] {
                           EXPECT_EQ(song.orderCount, 1);
                           EXPECT_EQ(song.patternCount, 1);
                         }),
              0);
  }
  // More than 12 envelope points: 12.
  {
    XmModule m = SmallXm();
    // Only the count byte is made wrong. Taken as it is, 200 points would run past the 12 the
    // extension has room for.
    m.instruments[0].volume.pointCountOverride = 200;
    EXPECT_EQ(LoadXmFile(modwriter::WriteXm(m),
                         [] {
                           EXPECT_EQ(pc::Peek8(pc::Offset(InstrumentExtensionAt(0),
                                                          instrument_extension::kVolEnvPoints)),
                                     12);
                         }),
              0);
  }
  // Sizes that point past the end of the file, or wrap 32 bits: nothing is read from outside
  // the file. A read there fails (6); a sample of gigabytes finds no card memory, is not read
  // and stays silent (0).
  struct Damage {
    const char* name;
    std::size_t at;
    std::uint32_t value;
    std::uint8_t result;
  };
  const std::vector<std::uint8_t> good = modwriter::WriteXm(SmallXm());
  // The file ends with the instrument header (263 bytes), one sample header (40) and 1000 bytes of
  // data, so counting back from the end finds the instrument.
  const std::size_t instrumentAt = good.size() - 1000 - 40 - 263;
  // The song header's size field is at 0x3C and the first pattern header at 0x150. 0x3C +
  // 0xFFFFFFF0 wraps to 0x2C, an offset inside the file again, so the sum must not be trusted in
  // 32 bits; 0x7FFFFFFF does not wrap but lies far past the end.
  for (const Damage& d : {Damage{"song header size", 0x3C, 0xFFFFFFF0u, 6},
                          Damage{"pattern header size", 0x150, 0x7FFFFFFFu, 6},
                          Damage{"instrument header size", instrumentAt, 0xFFFFFFFFu, 6},
                          Damage{"sample length", instrumentAt + 263, 0xFFFFFF00u, 0}}) {
    // Works on a fresh copy, so each case has exactly one damaged field.
    std::vector<std::uint8_t> bytes = good;
    patch32(bytes, d.at, d.value);
    EXPECT_EQ(LoadXmFile(bytes), d.result) << d.name;
  }
  // A looped sample of gigabytes whose loop fits: its first piece comes up short at the file's
  // end, and no further piece is read.
  {
    std::vector<std::uint8_t> bytes = good;
    patch32(bytes, instrumentAt + 263, 0xFFFFFF00u);
    // Offsets 8 and 14 of the sample header are the loop length and the type. With a forward loop
    // the card needs just the bytes up to the loop's end, so memory is found and the data is read,
    // unlike the one-shot case above.
    patch32(bytes, instrumentAt + 263 + 8, 100);
    bytes[instrumentAt + 263 + 14] = 1;
    EXPECT_EQ(LoadXmFile(bytes), 6);
  }
  // A file that ends inside the song header still loads what it has.
  std::vector<std::uint8_t> cut(good.begin(), good.begin() + 200);
  // 200 bytes stop short of 0x150, where the first pattern header would begin, and the result is
  // 6.
  EXPECT_EQ(LoadXmFile(cut), 6);
}

// The first sample takes 1,024,000 of the card's 1,048,576 bytes and leaves less than the 30,000
// the second needs. The load still returns 0 and counts both samples; the second one's address is
// the mark kNoCardMemory, so code that uses a card address has to test for it first.
TEST(XmLoadTest, ASampleWithNoRoomOnTheCardKeepsItsRecord) {
  XmModule m = SmallXm();
  m.instruments = {Instrument({Wave(1000 * 1024, false, 3), Wave(30000, false, 4)})};
  EXPECT_EQ(LoadXmFile(modwriter::WriteXm(m),
                       [] {
                         EXPECT_EQ(InstrumentSampleCount(0), 2);
                         EXPECT_EQ(ReadSampleRecord(SampleRecordAt(0, 0)).cardAddress, 0u);
                         EXPECT_EQ(ReadSampleRecord(SampleRecordAt(0, 1)).cardAddress,
                                   kNoCardMemory);
                       }),
            0);
}

}  // namespace
}  // namespace player
