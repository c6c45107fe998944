// Damaged and hostile MOD files, one row each: the load result, and what plays for two seconds
// after it (heard or silent), with the detail of the song model the row is about.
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
  pc.WriteFile("bad.mod", bytes);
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

TEST(ModBadInputTest, EachDamageHasItsResultAndWhatPlays) {
  struct Row {
    const char* damage;
    std::function<Bytes()> file;
    int result;
    bool heard;
    std::function<void()> check;
  };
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
  for (const Row& row : rows) {
    SCOPED_TRACE(row.damage);
    const Outcome out = LoadAndPlay(row.file(), row.check);
    EXPECT_EQ(out.result, row.result);
    EXPECT_EQ(out.heard, row.heard);
  }
}

}  // namespace
}  // namespace player
