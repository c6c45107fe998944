// Every bundled tune and every module of the writer's seed sets, cut at a spread of lengths:
// each loads with the result its length gives (4 while the signature is not all there: the MOD
// tag at 1080, "SCRM" at 44, "Extended Module:" at 0; 5 for an XM cut before its version word;
// 6 while anything the module holds is missing, or the file is shorter than the first read of
// 1084 bytes; 0 when whole), then plays two seconds, stops and frees with the machine as it was
// (the module fuzz target's run and checks).
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "tests/fuzz/entries/fuzz_entries.h"
#include "tests/fuzz/seeds/seed_modules.h"

namespace krol_fuzz {
namespace {

constexpr std::size_t kHeaderBytes = 1084;
constexpr std::size_t kModSignatureEnd = 1084;
constexpr std::size_t kS3mSignatureEnd = 48;
constexpr std::size_t kXmSignatureEnd = 16;
// An XM cut before its version word reads it as 0: a version below 0104h, result 5.
constexpr std::size_t kXmVersionEnd = 60;

std::uint32_t Word(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8);
}
std::uint32_t Long(const std::vector<std::uint8_t>& b, std::size_t at) {
  return Word(b, at) | (Word(b, at + 2) << 16);
}

// The bytes an S3M load reads, up to the furthest: the first 1084, the lists, 76 bytes of each
// instrument header, each pattern's length word and data, and each sample's points up to its
// end (a loop's end; the left channel of a stereo sample). A cut behind that loses nothing.
std::size_t S3mBytesRead(const std::vector<std::uint8_t>& b) {
  const std::uint32_t orders = Word(b, 0x20), instruments = Word(b, 0x22), patterns = Word(b, 0x24);
  const std::size_t lists = 0x60 + orders;
  std::size_t furthest = std::max<std::size_t>(
      kHeaderBytes, lists + 2 * instruments + 2 * patterns + (b[0x35] == 0xFC ? 32 : 0));
  for (std::uint32_t i = 0; i < instruments; ++i) {
    const std::size_t at = Word(b, lists + 2 * i) * 16u;
    if (at == 0) continue;
    furthest = std::max(furthest, at + 76);
    if (b[at] != 1) continue;
    const std::uint32_t points = Long(b, at + 0x10), loopEnd = Long(b, at + 0x18);
    const bool looped = (b[at + 0x1F] & 1) != 0 && Long(b, at + 0x14) < std::min(points, loopEnd);
    const std::uint32_t end = looped ? std::min(points, loopEnd) : points;
    const std::size_t data = ((b[at + 0x0D] << 16) | Word(b, at + 0x0E)) * 16u;
    const std::size_t bytesPerPoint = (b[at + 0x1F] & 4) != 0 ? 2 : 1;
    if (end != 0) furthest = std::max(furthest, data + end * bytesPerPoint);
  }
  for (std::uint32_t p = 0; p < patterns; ++p) {
    const std::size_t at = Word(b, lists + 2 * instruments + 2 * p) * 16u;
    if (at == 0) continue;
    const std::uint32_t length = Word(b, at);
    furthest = std::max<std::size_t>(furthest,
                                     at + 2 + (length >= 2 && length <= 0x3040 ? length - 2 : 0));
  }
  return furthest;
}

// The cut lengths: around the header's fields and the tag, the start of the patterns and of
// the sample data, and spread evenly over the rest.
std::set<std::size_t> CutLengths(const std::vector<std::uint8_t>& module) {
  const std::size_t size = module.size();
  std::set<std::size_t> cuts = {0,
                                15,
                                16,
                                17,
                                58,
                                59,
                                60,
                                61,
                                336,
                                337,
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
  struct Sweep {
    SeedModule module;
    std::size_t signatureEnd;
    std::size_t bytesRead;  // a MOD or XM load reads its whole file
    std::size_t versionEnd = 0;
  };
  std::vector<Sweep> sweeps;
  for (SeedModule& m : WriterModules()) sweeps.push_back({m, kModSignatureEnd, m.bytes.size()});
  for (SeedModule& m : BundledTunes(KROL_SOURCE_DIR)) {
    sweeps.push_back({m, kModSignatureEnd, m.bytes.size()});
  }
  for (SeedModule& m : WriterS3ms()) sweeps.push_back({m, kS3mSignatureEnd, S3mBytesRead(m.bytes)});
  for (SeedModule& m : WriterXms()) {
    sweeps.push_back({m, kXmSignatureEnd, m.bytes.size(), kXmVersionEnd});
  }
  int runs = 0;
  for (const Sweep& s : sweeps) {
    ASSERT_LE(s.bytesRead, s.module.bytes.size()) << s.module.name;
    for (std::size_t cut : CutLengths(s.module.bytes)) {
      const int expected = cut < s.signatureEnd                        ? 4
                           : cut < s.versionEnd                        ? 5
                           : cut < std::max(s.bytesRead, kHeaderBytes) ? 6
                                                                       : 0;
      EXPECT_EQ(RunModuleFile(s.module.bytes.data(), cut), expected)
          << s.module.name << " cut at " << cut;
      ++runs;
    }
  }
  EXPECT_GT(runs, 300);
}

}  // namespace
}  // namespace krol_fuzz
