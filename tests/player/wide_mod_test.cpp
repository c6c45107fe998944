// A 32-channel MOD whose patterns fill more than one read group: every cell of every pattern
// reads back from the pattern store as the cell conversion makes it.
#include <gtest/gtest.h>

#include <array>

#include "player/api/player.h"
#include "player/api/song_summary.h"
#include "player/loaders/mod_loader.h"
#include "player/loaders/song_model.h"
#include "tests/player/player_pc.h"
#include "tools/modwriter/mod_writer.h"

namespace player {
namespace {

// One pattern takes 64 * 32 * 4 = 8,192 bytes, so nine take 73,728, more than 64 KiB. A mistake
// where one read group ends and the next begins would show as cells shifted or repeated from there
// on.
TEST(WideModTest, EveryCellOfNinePatternsOfThirtyTwoChannelsReadsBack) {
  constexpr int kChannels = 32;
  modwriter::Module m;
  m.channels = kChannels;
  std::uint32_t x = 7;
  // A fixed seed gives the same file on every run. The upper 16 bits are used because the low bits
  // of such a generator repeat after a few steps.
  auto next = [&x] {
    x = x * 1103515245u + 12345u;
    return x >> 16;
  };
  for (int p = 0; p < 9; ++p) {
    m.orders.push_back(static_cast<std::uint8_t>(p));
    m.patterns.emplace_back(kChannels);
    for (int row = 0; row < 64; ++row) {
      for (int c = 0; c < kChannels; ++c) {
        if (next() % 3 == 0) continue;  // some cells stay empty
        modwriter::Cell& cell = m.patterns[p].at(row, c);
        // Periods are 0 or 113 to 912, so they fit the 12 bits a MOD cell has for them.
        cell.period = static_cast<std::uint16_t>(next() % 2 ? 113 + next() % 800 : 0);
        cell.instrument = static_cast<std::uint8_t>(next() % 32);
        cell.effect = static_cast<std::uint8_t>(next() % 16);
        cell.param = static_cast<std::uint8_t>(next());
      }
    }
  }
  m.samples.push_back(modwriter::Sample{"s", std::vector<std::int8_t>(64, 5)});

  player_test::PlayerPc pc_;
  pc_.WriteFile("wide.mod", modwriter::WriteMod(m));
  pc_.Run([&] {
    SetPlayerPort(UltrasndPort());
    ASSERT_EQ(LoadModule("wide.mod", 0, 0), 0);
    ASSERT_EQ(song.patternCount, 9);
    std::array<PatternCell, kMaxChannels> cells;
    for (int p = 0; p < 9; ++p) {
      for (int row = 0; row < 64; ++row) {
        ASSERT_TRUE(ReadRow(p, row, cells));
        for (int c = 0; c < song.usedChannels; ++c) {
          const modwriter::Cell& in = m.patterns[p].at(row, c);
          // Rebuilds the file's four bytes: the instrument's high nibble shares the first byte
          // with the period's top bits, its low nibble shares the third with the effect.
          // Instruments 16 to 31 need both halves.
          const std::uint8_t raw[4] = {
              static_cast<std::uint8_t>((in.instrument & 0xF0) | (in.period >> 8)),
              static_cast<std::uint8_t>(in.period & 0xFF),
              static_cast<std::uint8_t>(((in.instrument & 0x0F) << 4) | in.effect), in.param};
          // Stops at the first wrong cell instead of reporting up to 18,432 of them.
          ASSERT_EQ(cells[c], ConvertModCell(raw))
              << "pattern " << p << " row " << row << " channel " << c;
        }
      }
    }
    FreeModule();
  });
}

}  // namespace
}  // namespace player
