// Damaged and hostile modules, a table per format with one damage a row: the load result, and
// what plays for the two seconds after it (heard or silent), with the detail of the song model
// the row is about.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>

#include "platform/gus/gus.h"
#include "player/api/player.h"
#include "player/api/song_summary.h"
#include "player/loaders/song_model.h"
#include "tests/player/player_pc.h"
#include "tools/modwriter/mod_writer.h"
#include "tools/modwriter/s3m_writer.h"
#include "tools/modwriter/xm_writer.h"

namespace player {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Two patterns played in turn, each with a note of sample 1 on every channel at row 0 and a
// break to the next order at row 1, so two seconds run through the song several times.
modwriter::Module Base() {
  modwriter::Module m;
  m.title = "base";
  m.channels = 4;
  m.orders = {0, 1};
  for (int p = 0; p < 2; ++p) {
    m.patterns.emplace_back(4);
    for (int c = 0; c < 4; ++c) m.patterns[p].at(0, c) = {428, 1, 0, 0};
    m.patterns[p].at(1, 0) = {0, 0, 0xD, 0x00};
  }
  modwriter::Sample s;
  s.data = modwriter::SquareWave(64, 100);
  s.loopLength = 64;
  m.samples.push_back(s);
  return m;
}

void Put16(Bytes& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v >> 8);
  b[at + 1] = static_cast<std::uint8_t>(v & 0xFF);
}
constexpr std::size_t kSample1 = 20;  // the first sample header

struct Outcome {
  int result = -1;
  bool heard = false;
};

// Loads `bytes` (by DMA), plays two seconds, stops and frees; `check` looks at the song model
// right after the load.
Outcome LoadAndPlay(const Bytes& bytes, const std::function<void()>& check) {
  player_test::PlayerPc pc;
  pc.WriteFile("bad.mod", bytes);  // the name does not matter: the loaders go by content
  Outcome out;
  pc.Run([&] {
    SetPlayerIrq(UltrasndIrq());
    SetPlayerDma(UltrasndDma());
    SetPlayerPort(UltrasndPort());
    out.result = LoadModule("bad.mod", 0, 1);
    if (check) check();
    std::vector<platform::AudioChunk> chunks;
    pc.gus()->DrainOutput(chunks);
    chunks.clear();
    StartPlayback(255, 0, 1);
    pc.machine().Advance(2 * platform::kNanosPerSecond);
    pc.gus()->DrainOutput(chunks);
    FreeModule();
    for (const platform::AudioChunk& c : chunks) {
      for (std::int16_t v : c.samples) out.heard = out.heard || std::abs(int{v}) > 100;
    }
  });
  return out;
}

struct Row {
  const char* damage;
  std::function<Bytes()> file;
  int result;
  bool heard;
  std::function<void()> check;
};

void RunRows(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.damage);
    const Outcome out = LoadAndPlay(row.file(), row.check);
    EXPECT_EQ(out.result, row.result);
    EXPECT_EQ(out.heard, row.heard);
  }
}

TEST(BadInputTest, ModDamageHasItsResultAndWhatPlays) {
  const Bytes base = modwriter::WriteMod(Base());
  auto patched = [base](std::function<void(Bytes&)> patch) {
    return [base, patch] {
      Bytes b = base;
      patch(b);
      return b;
    };
  };
  auto withModule = [](std::function<void(modwriter::Module&)> change) {
    return [change] {
      modwriter::Module m = Base();
      change(m);
      return modwriter::WriteMod(m);
    };
  };
  const std::vector<Row> rows = {
      // Channel counts beyond the 32 voices, or none: no MOD the player can play.
      {"tag 33CH", patched([](Bytes& b) { std::memcpy(&b[1080], "33CH", 4); }), 4, false, {}},
      {"tag 00CH", patched([](Bytes& b) { std::memcpy(&b[1080], "00CH", 4); }), 4, false, {}},
      {"tag 0CHN", patched([](Bytes& b) { std::memcpy(&b[1080], "0CHN", 4); }), 4, false, {}},
      {"tag :1CH (a digit that is not one)",
       patched([](Bytes& b) { std::memcpy(&b[1080], ":1CH", 4); }),
       4,
       false,
       {}},
      // A song length beyond the 128 orders there are: 128.
      {"song length 255", patched([](Bytes& b) { b[950] = 255; }), 0, true,
       [] { EXPECT_EQ(song.orderCount, 128); }},
      // An empty order list: the first order still plays, nothing is stuck.
      {"song length 0", patched([](Bytes& b) { b[950] = 0; }), 0, true,
       [] { EXPECT_EQ(song.orderCount, 0); }},
      // A restart position beyond the song's two orders: the song starts again at its first.
      {"restart 100 of 2 orders", patched([](Bytes& b) { b[951] = 100; }), 0, true,
       [] { EXPECT_EQ(song.restartPosition, 100); }},
      // An order naming a pattern the file does not hold: the sample data is looked for behind
      // 201 patterns, past the end, so the sample is silent; the patterns that are there keep
      // their notes, the missing ones are empty.
      {"order naming pattern 200", patched([](Bytes& b) { b[952 + 1] = 200; }), 6, false,
       [] {
         EXPECT_EQ(song.patternCount, 201);
         std::array<PatternCell, kMaxChannels> cells;
         ASSERT_TRUE(ReadRow(1, 0, cells));
         EXPECT_EQ(cells[0].note, 0x40);
         ASSERT_TRUE(ReadRow(200, 0, cells));
         EXPECT_EQ(cells[0].note, kNoNote);
       }},
      // A sample of no words: no sample record; its notes are silent (and the data behind
      // is never read).
      {"sample of 0 words", patched([](Bytes& b) { Put16(b, kSample1 + 22, 0); }), 0, false,
       [] { EXPECT_EQ(SummarizeInstrument(0).sampleCount, 0); }},
      // A length far past the file: the read is short, what was read plays.
      {"sample of 65535 words", patched([](Bytes& b) { Put16(b, kSample1 + 22, 0xFFFF); }), 6, true,
       [] {
         EXPECT_EQ(SummarizeInstrument(0).sample.length, 131070u);
         EXPECT_EQ(SummarizeInstrument(0).sample.end, 64u);
       }},
      // Loop points past the sample's end.
      {"loop start past the end", patched([](Bytes& b) {
         Put16(b, kSample1 + 26, 1000);
         Put16(b, kSample1 + 28, 16);
       }),
       0, true,
       [] {
         EXPECT_EQ(SummarizeInstrument(0).sample.loopMode, 0);
         EXPECT_EQ(SummarizeInstrument(0).sample.end, 64u);
       }},
      {"loop end past the end", patched([](Bytes& b) { Put16(b, kSample1 + 28, 0x7FFF); }), 0, true,
       [] {
         EXPECT_EQ(SummarizeInstrument(0).sample.loopMode, 1);
         EXPECT_EQ(SummarizeInstrument(0).sample.end, 64u);
       }},
      // Volume and finetune bytes beyond their ranges.
      {"volume 255, finetune byte FFh", patched([](Bytes& b) {
         b[kSample1 + 25] = 0xFF;
         b[kSample1 + 24] = 0xFF;
       }),
       0, true, [] { EXPECT_EQ(SummarizeInstrument(0).sample.c4Speed, 8303); }},
      // Samples that need more than the card's megabyte: those that do not fit are left out
      // (and silent); the ones before them are placed.
      {"31 samples of 64 KiB", withModule([](modwriter::Module& m) {
         m.samples.assign(31, m.samples[0]);
         for (auto& s : m.samples) {
           s.data = modwriter::SquareWave(65534, 100);
           s.loopLength = 0;
         }
       }),
       0, true,
       [] {
         int placed = 0;
         for (int i = 0; i < 31; ++i) placed += SummarizeInstrument(i).sampleCount;
         EXPECT_EQ(placed, 16);  // 64 KiB each with DMA alignment: 16 fill the megabyte
         EXPECT_EQ(SummarizeInstrument(16).sampleCount, 0);
       }},
      // Only the header.
      {"header only", patched([](Bytes& b) { b.resize(1084); }), 6, false, {}},
  };
  RunRows(rows);
}

// Two patterns played in turn, each with a note of instrument 1 on four channels at row 0 and a
// break at row 1; a looped square wave.
modwriter::S3mModule S3mBase() {
  modwriter::S3mModule m;
  m.title = "s3m base";
  m.orders = {0, 1};
  m.patterns.resize(2);
  for (int p = 0; p < 2; ++p) {
    for (int c = 0; c < 4; ++c) m.patterns[p].at(0, c) = {0x40, 1, 0xFF, 0, 0};
    m.patterns[p].at(1, 0) = {0xFF, 0, 0xFF, modwriter::S3mCommand('C'), 0};
  }
  modwriter::S3mSample s;
  s.name = "square";
  s.data = modwriter::UnsignedPoints(modwriter::SquareWave(64, 100));
  s.loop = true;
  s.loopEnd = 64;
  m.samples.push_back(s);
  return m;
}

Bytes S3mFile(const modwriter::S3mModule& m) {
  Bytes b = modwriter::WriteS3m(m);
  if (b.size() < 1084) b.resize(1084, 0);
  return b;
}

void PutLe16(Bytes& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v & 0xFF);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void PutLe32(Bytes& b, std::size_t at, std::uint32_t v) {
  PutLe16(b, at, static_cast<std::uint16_t>(v & 0xFFFF));
  PutLe16(b, at + 2, static_cast<std::uint16_t>(v >> 16));
}

TEST(BadInputTest, S3mDamageHasItsResultAndWhatPlays) {
  const Bytes base = S3mFile(S3mBase());
  // The first instrument header and the first pattern, by their parapointers.
  const std::size_t lists = 0x60 + 2;
  const std::size_t instrument = (base[lists] | (base[lists + 1] << 8)) * 16u;
  const std::size_t pattern = (base[lists + 2] | (base[lists + 3] << 8)) * 16u;
  auto patched = [base](std::function<void(Bytes&)> patch) {
    return [base, patch] {
      Bytes b = base;
      patch(b);
      return b;
    };
  };
  auto withModule = [](std::function<void(modwriter::S3mModule&)> change) {
    return [change] {
      modwriter::S3mModule m = S3mBase();
      change(m);
      return S3mFile(m);
    };
  };
  const std::vector<Row> rows = {
      // Orders beyond what the header buffer holds beside the lists: the rest are not read, and
      // the instrument list is looked for behind 2000 orders, past the end: no sample, silence.
      {"order count 2000", patched([](Bytes& b) { PutLe16(b, 0x20, 2000); }), 6, false,
       [] { EXPECT_LE(song.orderCount, 256); }},
      {"pattern count 300", patched([](Bytes& b) { PutLe16(b, 0x24, 300); }), 6, true,
       [] { EXPECT_EQ(song.patternCount, 2); }},
      // Every order the end mark: an empty order list, which (as a MOD's song length 0) still
      // plays the first pattern.
      {"every order 255", patched([](Bytes& b) { b[0x60] = b[0x61] = 0xFF; }), 0, true,
       [] { EXPECT_EQ(song.orderCount, 0); }},
      // No channel in use: nothing plays.
      {"every channel off", patched([](Bytes& b) { std::memset(&b[0x40], 0xFF, 32); }), 0, false,
       [] { EXPECT_EQ(song.channelCount, 0); }},
      // Header values at their edges: speed 0 plays at 6, a tempo of 32 or less at 127.
      {"global volume 255, speed 0, tempo 0",
       patched([](Bytes& b) { b[0x30] = 0xFF, b[0x31] = 0, b[0x32] = 0; }), 0, true,
       [] { EXPECT_EQ(song.initialTempo, 127); }},
      // A sample of no points plays nothing; one of 2^32 - 1 points cannot be placed and is left
      // out (its data is never read).
      {"sample of 0 points",
       patched([instrument](Bytes& b) { PutLe32(b, instrument + 0x10, 0); }),
       0,
       false,
       {}},
      {"sample of FFFFFFFFh points", patched([instrument](Bytes& b) {
         PutLe32(b, instrument + 0x10, 0xFFFFFFFF);
         b[instrument + 0x1F] = 0;  // no loop: all of it is wanted
       }),
       0, false, [] { EXPECT_EQ(InstrumentSampleCount(0), 0); }},
      // A loop that begins behind its end plays once, whole.
      {"loop begin past the loop end",
       patched([instrument](Bytes& b) { PutLe32(b, instrument + 0x14, 5000); }), 0, true,
       [] { EXPECT_EQ(SummarizeInstrument(0).sample.loopMode, 0); }},
      // The data parapointer's high byte sends it beyond the file: silence.
      {"sample data beyond 1 MiB",
       patched([instrument](Bytes& b) { b[instrument + 0x0D] = 0x10; }),
       6,
       false,
       {}},
      // Packed data that says it is longer than the file, or shorter than its own length word.
      {"pattern length past the end",
       patched([pattern](Bytes& b) { PutLe16(b, pattern, 0x3000); }),
       6,
       true,
       {}},
      // (The first pattern then has no break and its 64 empty rows outlast the two seconds.)
      {"pattern length 1", patched([pattern](Bytes& b) { PutLe16(b, pattern, 1); }), 0, false,
       [] {
         std::array<PatternCell, kMaxChannels> cells;
         ASSERT_TRUE(ReadRow(0, 0, cells));
         EXPECT_EQ(cells[0].note, kNoNote);
       }},
      // Samples that need more than the card's megabyte: those that do not fit are left out.
      {"20 samples of 60000 points", withModule([](modwriter::S3mModule& m) {
         modwriter::S3mSample big = m.samples[0];
         big.data.assign(60000, 0xC0);
         big.loop = false;
         m.samples.assign(20, big);
       }),
       0, true,
       [] {
         int placed = 0;
         for (int i = 0; i < 20; ++i) placed += InstrumentSampleCount(i);
         EXPECT_EQ(placed, 17);  // 17 x 60001 bytes fit in 1 MiB, 18 do not
       }},
  };
  RunRows(rows);
}

// Four channels, two patterns played in turn with a note of instrument 1 on every channel at row
// 0 and a break at row 1, one instrument with a looped square wave. Longer than the 1084 bytes
// of the first read.
modwriter::XmModule XmBase() {
  modwriter::XmModule m;
  m.title = "xm base";
  m.channels = 4;
  m.orders = {0, 1};
  for (int p = 0; p < 2; ++p) {
    m.patterns.emplace_back(64, 4);
    for (int c = 0; c < 4; ++c) m.patterns[p].at(0, c) = modwriter::XmNote(49, 1);
    m.patterns[p].at(1, 0) = modwriter::XmEffect('D', 0);
  }
  modwriter::XmInstrument in;
  in.name = "square";
  in.keymap = modwriter::UniformKeymap(0);
  modwriter::XmSample s;
  for (int i = 0; i < 1000; ++i)
    s.data.push_back(static_cast<std::int16_t>(i % 64 < 32 ? 90 : -90));
  s.loopType = 1;
  s.loopLength = 1000;
  in.samples.push_back(s);
  m.instruments.push_back(in);
  return m;
}

std::uint32_t Le32(const Bytes& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
}

// Where the parts of an XM file lie: the first pattern's header, the first instrument's header
// and its first sample header.
struct XmPlaces {
  std::size_t pattern = 0, instrument = 0, sample = 0;
};
XmPlaces Places(const Bytes& b) {
  XmPlaces at;
  at.pattern = 60 + Le32(b, 60);
  std::size_t pos = at.pattern;
  const int patterns = b[70] | (b[71] << 8);
  for (int p = 0; p < patterns; ++p) pos += Le32(b, pos) + (b[pos + 7] | (b[pos + 8] << 8));
  at.instrument = pos;
  at.sample = pos + Le32(b, pos);
  return at;
}

TEST(BadInputTest, XmDamageHasItsResultAndWhatPlays) {
  const Bytes base = modwriter::WriteXm(XmBase());
  const XmPlaces at = Places(base);
  auto patched = [base](std::function<void(Bytes&)> patch) {
    return [base, patch] {
      Bytes b = base;
      patch(b);
      return b;
    };
  };
  const std::size_t envelope = at.instrument + 129;  // volume envelope points
  const std::vector<Row> rows = {
      // Packed pattern data that claims more bytes than the file holds, or fewer than its rows:
      // what is not there reads as empty rows.
      {"packed size past the end",
       patched([at](Bytes& b) { PutLe16(b, at.pattern + 7, 0xFFFF); }),
       6,
       false,
       {}},
      {"packed size 1", patched([at](Bytes& b) { PutLe16(b, at.pattern + 7, 1); }), 6, false,
       [] {
         std::array<PatternCell, kMaxChannels> cells;
         ASSERT_TRUE(ReadRow(0, 0, cells));
         EXPECT_EQ(cells[1].note, kNoNote);
       }},
      // An order naming a pattern the file does not hold: it plays as empty rows.
      {"order naming pattern 200", patched([](Bytes& b) { b[80 + 1] = 200; }), 0, true,
       [] { EXPECT_EQ(song.orders[1], 200); }},
      // A restart position beyond the song: the song starts again at its first order.
      {"restart 200 of 2 orders", patched([](Bytes& b) { PutLe16(b, 66, 200); }), 0, true, {}},
      // Loop points past the sample's end, a sample of no points, no samples at all.
      {"loop start past the end",
       patched([at](Bytes& b) { PutLe32(b, at.sample + 4, 5000); }),
       0,
       true,
       {}},
      {"loop length past the end",
       patched([at](Bytes& b) { PutLe32(b, at.sample + 8, 0x7FFFFFFF); }),
       0,
       true,
       {}},
      // (the data behind a sample of no points is never read)
      {"sample of 0 points", patched([at](Bytes& b) { PutLe32(b, at.sample, 0); }), 0, false, {}},
      // Keymap entries naming samples the instrument does not have: no sample, silence.
      {"keymap naming sample 15",
       patched([at](Bytes& b) { std::memset(&b[at.instrument + 33], 15, 96); }),
       0,
       false,
       {}},
      // Envelope points that run backwards, and sustain and loop points beyond the count: the
      // level stays at the first point's 0, and nothing is read past the twelve points.
      {"envelope backwards, sustain and loop past its points",
       patched([at, envelope](Bytes& b) {
         for (int i = 0; i < 12; ++i) {
           PutLe16(b, envelope + 4 * i, static_cast<std::uint16_t>(500 - 40 * i));
           PutLe16(b, envelope + 4 * i + 2, static_cast<std::uint16_t>(i * 30));
         }
         b[at.instrument + 225] = 12;    // points
         b[at.instrument + 227] = 200;   // sustain point
         b[at.instrument + 228] = 100;   // loop start
         b[at.instrument + 229] = 250;   // loop end
         b[at.instrument + 233] = 0x07;  // on, sustain, loop
       }),
       0,
       false,
       {}},
      // A relative note and finetune at their extremes on the highest note.
      {"relative note +127, finetune -128",
       patched([at](Bytes& b) {
         b[at.sample + 16] = 0x7F;
         b[at.sample + 13] = 0x80;
       }),
       0,
       true,
       {}},
  };
  RunRows(rows);
}

}  // namespace
}  // namespace player
