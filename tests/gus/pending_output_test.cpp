// Frames kept for the host between drains: bounded, so a run nobody drains cannot grow without
// end, and the frames past the bound are counted rather than lost unnoticed.
#include <gtest/gtest.h>

#include "gus_fixture.h"

namespace platform::testing {
namespace {

std::uint64_t DrainedFrames(Gus& gus) {
  std::vector<AudioChunk> chunks;
  gus.DrainOutput(chunks);
  std::uint64_t frames = 0;
  for (const AudioChunk& c : chunks) frames += c.samples.size() / 2;
  return frames;
}

TEST_F(GusFixture, UndrainedOutputStopsAtTheBoundAndCountsWhatItDrops) {
  StartCard(14);
  DrainedFrames(gus);
  const std::uint64_t start = gus.FramesRendered();
  RunFrames(Gus::kMaxPendingFrames - 10'000);
  EXPECT_EQ(gus.DroppedFrames(), 0u);
  RunFrames(30'000);  // 20,000 frames past the bound
  const std::uint64_t rendered = gus.FramesRendered() - start;
  const std::uint64_t kept = DrainedFrames(gus);
  EXPECT_LE(kept, Gus::kMaxPendingFrames);
  EXPECT_GE(gus.DroppedFrames(), 20'000u);
  EXPECT_EQ(kept + gus.DroppedFrames(), rendered);
  // Once drained, the card keeps its frames again.
  const std::uint64_t dropped = gus.DroppedFrames();
  RunFrames(5'000);
  EXPECT_GE(DrainedFrames(gus), 5'000u);
  EXPECT_EQ(gus.DroppedFrames(), dropped);
}

}  // namespace
}  // namespace platform::testing
