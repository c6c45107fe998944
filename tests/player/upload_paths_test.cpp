// A MOD's samples reach card memory the same by port writes, by a byte DMA channel and by a
// word DMA channel: every data byte and the fix-up point behind it, also for samples that run
// across a 256 KiB bank boundary.
#include <gtest/gtest.h>

#include <vector>

#include "player/api/player.h"
#include "player/loaders/song_model.h"
#include "tests/player/player_pc.h"
#include "tools/modwriter/mod_writer.h"

namespace player {
namespace {

modwriter::Sample Noise(int length, std::uint32_t loopStart, std::uint32_t loopLength, int seed) {
  modwriter::Sample s;
  std::uint32_t x = static_cast<std::uint32_t>(seed) * 2654435761u + 1;
  for (int i = 0; i < length; ++i) {
    x = x * 1103515245u + 12345u;
    s.data.push_back(static_cast<std::int8_t>(x >> 24));
  }
  s.loopStart = loopStart;
  s.loopLength = loopLength;
  return s;
}

// Per sample with data: its bytes in card memory from cardAddress up to and including the
// fix-up point.
std::vector<std::vector<std::uint8_t>> CardSamples(platform::Gus& gus) {
  std::vector<std::vector<std::uint8_t>> out;
  for (int i = 0; i < song.instrumentCount; ++i) {
    if (InstrumentSampleCount(i) == 0) continue;
    const SampleRecord s = ReadSampleRecord(SampleRecordAt(i, 0));
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t k = 0; k <= s.end; ++k) bytes.push_back(gus.DramByte(s.cardAddress + k));
    out.push_back(bytes);
  }
  return out;
}

TEST(UploadPathsTest, PortWritesAndBothDmaWidthsLeaveTheSameSamples) {
  modwriter::Module m;
  m.channels = 4;
  m.orders = {0};
  m.patterns.emplace_back(4);
  m.patterns[0].at(0, 0) = {428, 1, 0, 0};
  // Assorted sizes and loops, then enough 64 KiB samples to pass the first bank boundary
  // inside a sample.
  m.samples.push_back(Noise(1000, 0, 0, 1));
  m.samples.push_back(Noise(502, 100, 200, 2));
  m.samples.push_back(Noise(6, 0, 0, 3));
  m.samples.push_back(Noise(2, 0, 0, 4));  // no sample: its bytes are skipped
  m.samples.push_back(Noise(40000, 38000, 4000, 5));
  for (int k = 0; k < 5; ++k) m.samples.push_back(Noise(0xFFFE, 0, 0, 10 + k));
  m.samples.push_back(Noise(3000, 2, 2998, 20));

  std::vector<std::vector<std::uint8_t>> reference;
  for (const char* ultrasnd : {"220,0,0,11,5", "220,1,1,11,5", "220,5,5,11,5"}) {
    player_test::PcOptions options;
    options.environment = {std::string("ULTRASND=") + ultrasnd};
    player_test::PlayerPc pc_(options);
    pc_.WriteFile("a.mod", modwriter::WriteMod(m));
    pc_.Run([&] {
      SetPlayerIrq(UltrasndIrq());
      SetPlayerDma(UltrasndDma());
      SetPlayerPort(UltrasndPort());
      ASSERT_EQ(LoadModule("a.mod", 0, 1), 0) << ultrasnd;
      bool crosses = false;
      for (int i = 0; i < song.instrumentCount; ++i) {
        if (InstrumentSampleCount(i) == 0) continue;
        const SampleRecord s = ReadSampleRecord(SampleRecordAt(i, 0));
        crosses = crosses || (s.cardAddress < 0x40000 && s.cardAddress + s.end > 0x40000);
      }
      EXPECT_TRUE(crosses) << ultrasnd;
      const auto samples = CardSamples(*pc_.gus());
      ASSERT_EQ(samples.size(), 10u) << ultrasnd;
      if (reference.empty()) {
        reference = samples;
      } else {
        for (std::size_t i = 0; i < samples.size(); ++i) {
          EXPECT_EQ(samples[i], reference[i]) << ultrasnd << " sample " << i;
        }
      }
      FreeModule();
    });
  }
}

}  // namespace
}  // namespace player
