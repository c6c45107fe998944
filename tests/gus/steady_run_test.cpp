// Every mixing path of a steady stretch against the plain one, integer for integer: random data,
// 8- and 16-bit points, both directions, steps from none to the largest, positions at the ends
// of memory and of 16-bit stretches, and lengths from one frame to a whole block and more.
#include "platform/gus/steady_run.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/gus/gf1_voice.h"

namespace platform::gf1 {
namespace {

TEST(SteadyRun, EveryPathAddsWhatThePlainOneAdds) {
  std::mt19937 rng(15);
  auto random = [&](std::uint32_t below) { return static_cast<std::uint32_t>(rng() % below); };
  std::vector<std::uint8_t> dram(kDramGuard + 1);
  for (std::uint8_t& b : dram) b = static_cast<std::uint8_t>(random(256));
  dram[kDramGuard] = dram[0];
  // Where a run starts: anywhere, near the top of memory or of a 16-bit stretch (word address
  // 1FFFFh and its like), near the bottom.
  const std::uint32_t kPlaces[] = {0, 0xFFFF0, 0x1FFF8, 0x3FFF8, 0xDFFF8, 0xFFFF8, 0x8};
  for (const SteadyPath path : {SteadyPath::kSse2, SteadyPath::kAvx2, SteadyPath::kAvx512}) {
    if (!SteadyPathAvailable(path)) continue;
    SCOPED_TRACE(::testing::Message() << "path " << static_cast<int>(path));
    for (int run = 0; run < 20'000; ++run) {
      const bool sixteen = random(2) == 0;
      const std::uint32_t place = kPlaces[random(std::size(kPlaces))];
      const std::uint32_t address = place == 0 ? random(0x100000) : place + random(16);
      // Sometimes with bits above the position's (a run that carried on past a wrap has them).
      const std::uint32_t above = random(4) == 0 ? random(8) << 29 : 0;
      const std::uint32_t position = above | (address << kFractionBits) | random(512);
      // Mostly the steps music plays at, sometimes any.
      const std::uint32_t step = random(4) == 0 ? random(0x8000) : random(1 + random(2500));
      const std::uint32_t delta = random(3) == 0 ? 0u - step : step;
      const int frames = 1 + static_cast<int>(random(random(8) == 0 ? 300 : 40));
      const SideGains g{static_cast<std::int32_t>(random(32705)),
                        static_cast<std::int32_t>(random(32705))};
      std::vector<std::int32_t> plain(2 * frames);
      for (std::int32_t& m : plain) m = static_cast<std::int32_t>(rng()) >> 8;
      std::vector<std::int32_t> fast = plain;
      const std::uint32_t want =
          sixteen ? RunSteadyScalar<true>(dram.data(), position, delta, plain.data(), frames, g)
                  : RunSteadyScalar<false>(dram.data(), position, delta, plain.data(), frames, g);
      const std::uint32_t got =
          sixteen ? RunSteadyOn<true>(path, dram.data(), position, delta, fast.data(), frames, g)
                  : RunSteadyOn<false>(path, dram.data(), position, delta, fast.data(), frames, g);
      ASSERT_EQ(got, want) << "run " << run;
      ASSERT_EQ(fast, plain) << "run " << run << (sixteen ? " 16-bit" : " 8-bit") << " at "
                             << std::hex << position << " delta " << delta << std::dec << " frames "
                             << frames;
    }
  }
}

}  // namespace
}  // namespace platform::gf1
