// Live playback through SDL's queue, on SDL's dummy audio driver.
#include "host/sdl/sdl_sink.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace host {
namespace {

TEST(SdlSinkTest, QueuesWhatIsWrittenUntilItPlays) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  SdlSink sink(48'000, /*paused=*/true);
  EXPECT_EQ(sink.rate(), 48'000);
  std::vector<std::int16_t> frames;
  for (int i = 0; i < 1'000; ++i) {
    frames.push_back(static_cast<std::int16_t>(i * 7 - 20'000));
    frames.push_back(static_cast<std::int16_t>(20'000 - i * 5));
  }
  sink.Write(frames.data(), 1'000);
  sink.Write(frames.data(), 500);
  EXPECT_EQ(sink.QueuedFrames(), 1'500u);
  sink.Clear();
  EXPECT_EQ(sink.QueuedFrames(), 0u);
}

}  // namespace
}  // namespace host
