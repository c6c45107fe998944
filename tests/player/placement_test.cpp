// Where samples go in card memory: one after another for MOD, bank by bank for XM, with the
// alignment of the upload mode.
#include <gtest/gtest.h>

#include "platform/pc.h"
#include "player/api/card.h"
#include "player/api/player.h"
#include "player/loaders/module_file.h"
#include "player/loaders/sample_upload.h"
#include "tests/player/player_fixtures.h"

namespace player {
namespace {

class PlacementTest : public player_test::BareMachineFixture {};

SampleRecord Sample(std::uint8_t kind, std::uint32_t bytes) {
  SampleRecord s;
  s.sampleKind = kind;
  s.length = bytes;
  s.end = bytes;
  s.loopStart = bytes / 4;
  return s;
}

TEST_F(PlacementTest, XmSamplesGoBankByBank) {
  constexpr std::uint32_t KB = 1024;
  struct Placed {
    std::uint32_t address;
    std::uint8_t kind;
    std::uint32_t end;
  };
  struct Case {
    const char* name;
    std::uint8_t uploadMode;
    std::vector<SampleRecord> samples;
    std::vector<Placed> placed;
    std::array<std::uint32_t, 4> fills;
  };
  const std::vector<Case> cases = {
      // 300 KB of 16-bit data fits no bank: it becomes 150 KB of 8-bit data at 0, and the
      // next 16-bit sample goes behind it in bank 0.
      {"16-bit too large, DMA",
       1,
       {Sample(kSample16Bit, 300 * KB), Sample(kSample16Bit, 100 * KB)},
       {{0, kSample16As8Bit, 150 * KB}, {153632, kSample16Bit, 100 * KB}},
       {153632 + 102432, 0, 0, 0}},
      {"16-bit too large, port writes",
       0,
       {Sample(kSample16Bit, 300 * KB), Sample(kSample16Bit, 100 * KB)},
       {{0, kSample16As8Bit, 150 * KB}, {153602, kSample16Bit, 100 * KB}},
       {153602 + 102402, 0, 0, 0}},
      // 8-bit data may run from one bank into an empty next one.
      {"8-bit into the next bank",
       1,
       {Sample(kSample8Bit, 100 * KB), Sample(kSample8Bit, 200 * KB)},
       {{0, kSample8Bit, 100 * KB}, {102432, kSample8Bit, 200 * KB}},
       {0x40000, 45120, 0, 0}},
      // A 16-bit sample never does: it takes the first bank with room for all of it.
      {"16-bit to the first bank with room",
       1,
       {Sample(kSample8Bit, 200 * KB), Sample(kSample16Bit, 100 * KB)},
       {{0, kSample8Bit, 200 * KB}, {0x40000, kSample16Bit, 100 * KB}},
       {204832, 102432, 0, 0}},
      // Larger than bank 0's free room plus a whole bank: it runs on through banks 1 and 2
      // while they are empty (8-bit addresses run straight across banks).
      {"8-bit across several empty banks",
       1,
       {Sample(kSample8Bit, 100 * KB), Sample(kSample8Bit, 600 * KB)},
       {{0, kSample8Bit, 100 * KB}, {102432, kSample8Bit, 600 * KB}},
       {0x40000, 0x40000, 192576, 0}},
      // ...but never across a bank that holds data: 800 KB find no run of room.
      {"8-bit too large for the empty banks left",
       1,
       {Sample(kSample8Bit, 300 * KB), Sample(kSample8Bit, 800 * KB)},
       {{0, kSample8Bit, 300 * KB}, {kNoCardMemory, kSample8Bit, 800 * KB}},
       {0x40000, 45088, 0, 0}},
      // No room at all, even as 8-bit data: address 100000h, and the fills stay as they were.
      {"no room at all",
       0,
       {Sample(kSample8Bit, 1000 * KB), Sample(kSample16Bit, 200 * KB),
        Sample(kSample8Bit, 100 * KB)},
       {{0, kSample8Bit, 1000 * KB},
        {kNoCardMemory, kSample16As8Bit, 100 * KB},
        {kNoCardMemory, kSample8Bit, 100 * KB}},
       {0x40000, 0x40000, 0x40000, 237570}},
  };
  for (const Case& c : cases) {
    ResetPlacement();
    card.uploadMode = c.uploadMode;
    ASSERT_EQ(c.samples.size(), c.placed.size());
    for (std::size_t i = 0; i < c.samples.size(); ++i) {
      SampleRecord s = c.samples[i];
      EXPECT_EQ(PlaceXm(s), c.placed[i].address) << c.name << " sample " << i;
      EXPECT_EQ(s.cardAddress, c.placed[i].address) << c.name << " sample " << i;
      EXPECT_EQ(s.sampleKind, c.placed[i].kind) << c.name << " sample " << i;
      EXPECT_EQ(s.end, c.placed[i].end) << c.name << " sample " << i;
      if (s.sampleKind == kSample16As8Bit) {
        EXPECT_EQ(s.length, c.samples[i].length / 2) << c.name;
        EXPECT_EQ(s.loopStart, c.samples[i].loopStart / 2) << c.name;
      }
    }
    EXPECT_EQ(bankFill, c.fills) << c.name;
  }
}

}  // namespace
}  // namespace player
