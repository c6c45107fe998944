// Every bundled tune and every module of the writer's seed set, cut at a spread of lengths:
// each loads with the result its length gives (4 while the MOD tag is not all there, 6 while
// anything the module holds is missing, 0 when whole), then plays two seconds, stops and frees
// with the machine as it was (the module fuzz target's run and checks).
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "tests/fuzz/entries/fuzz_entries.h"
#include "tests/fuzz/seeds/seed_modules.h"

namespace krol_fuzz {
namespace {

constexpr std::size_t kHeaderBytes = 1084;

// The cut lengths: around the header's fields and the tag, the start of the patterns and of
// the sample data, and spread evenly over the rest.
std::set<std::size_t> CutLengths(const std::vector<std::uint8_t>& module) {
  const std::size_t size = module.size();
  std::set<std::size_t> cuts = {0,
                                1,
                                19,
                                20,
                                500,
                                950,
                                951,
                                952,
                                1079,
                                1080,
                                1083,
                                kHeaderBytes,
                                kHeaderBytes + 1,
                                kHeaderBytes + 255};
  for (int i = 1; i < 12; ++i) cuts.insert(kHeaderBytes + (size - kHeaderBytes) * i / 12);
  cuts.insert(size - 1);
  std::set<std::size_t> inside;
  for (std::size_t c : cuts) {
    if (c < size) inside.insert(c);
  }
  inside.insert(size);
  return inside;
}

TEST(TruncationSweepTest, EveryCutLoadsWithItsResultPlaysAndFreesCleanly) {
  std::vector<SeedModule> modules = WriterModules();
  for (SeedModule& tune : BundledTunes(KROL_SOURCE_DIR)) modules.push_back(std::move(tune));
  int runs = 0;
  for (const SeedModule& m : modules) {
    for (std::size_t cut : CutLengths(m.bytes)) {
      const int expected = cut < kHeaderBytes ? 4 : (cut < m.bytes.size() ? 6 : 0);
      EXPECT_EQ(RunModuleFile(m.bytes.data(), cut), expected) << m.name << " cut at " << cut;
      ++runs;
    }
  }
  EXPECT_GT(runs, 200);
}

}  // namespace
}  // namespace krol_fuzz
