// The packed row format, byte for byte: what PackRow writes for a row, and that the engine's
// skip and unpack read exactly those bytes back.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "platform/machine.h"
#include "platform/pc.h"
#include "player/api/player.h"
#include "player/loaders/song_model.h"
#include "tests/player/player_fixtures.h"

namespace player {
namespace {

// Packs single rows of cells into memory, compares the bytes with a literal list, then skips and
// unpacks them to show that writer and readers agree. Each case passes through the shared
// rowBuffer and song.usedChannels, which PackRow changes, so the order is fill, pack, check, read
// back. Both readers must end at the very address where the writer stopped.
PatternCell Cell(std::uint8_t note, std::uint8_t instrument, std::uint8_t effect,
                 std::uint8_t param, std::uint8_t volume) {
  return PatternCell{note, instrument, effect, param, volume};
}

class PackedRowTest : public player_test::BareMachineFixture {};

TEST_F(PackedRowTest, RowsPackToTheirBytesAndReadBack) {
  constexpr std::uint8_t F = 0xFF;
  struct Case {
    const char* name;
    std::map<int, PatternCell> cells;
    std::vector<std::uint8_t> bytes;
  };
  // A cell starts with a byte holding the channel in its low five bits and flags for what follows:
  // 20h note and instrument, 40h effect, 80h volume. E2h is thus channel 2 with all three. Bit 7
  // of the effect byte announces a parameter, so effect 0Ah with 21h becomes 8Ah 21h. A zero byte
  // ends the row.
  const std::vector<Case> cases = {
      {"empty row", {}, {0x00}},
      {"note and instrument", {{0, Cell(0x40, 0x00, 0x7F, 0, F)}}, {0x20, 0x40, 0x00, 0x00}},
      {"note only keeps the instrument byte",
       {{1, Cell(0x40, F, 0x7F, 0, F)}},
       {0x21, 0x40, 0xFF, 0x00}},
      {"instrument only keeps the note byte",
       {{1, Cell(F, 0x05, 0x7F, 0, F)}},
       {0x21, 0xFF, 0x05, 0x00}},
      {"effect with parameter", {{3, Cell(F, F, 0x0A, 0x21, F)}}, {0x43, 0x8A, 0x21, 0x00}},
      {"effect without parameter", {{3, Cell(F, F, 0x0F, 0x00, F)}}, {0x43, 0x0F, 0x00}},
      {"parameter alone is an arpeggio",
       {{0, Cell(F, F, 0x00, 0x05, F)}},
       {0x40, 0x80, 0x05, 0x00}},
      {"no effect with a parameter keeps both",
       {{0, Cell(F, F, 0x7F, 0x12, F)}},
       {0x40, 0xFF, 0x12, 0x00}},
      {"volume only, channel 31", {{31, Cell(F, F, 0x7F, 0, 0x30)}}, {0x9F, 0x30, 0x00}},
      {"everything",
       {{2, Cell(0x52, 0x03, 0x0A, 0x21, 0x30)}},
       {0xE2, 0x52, 0x03, 0x8A, 0x21, 0x30, 0x00}},
      {"channels in ascending order",
       {{7, Cell(F, F, 0x7F, 0, 0x10)}, {0, Cell(F, F, 0x7F, 0, 0x20)}},
       {0x80, 0x20, 0x87, 0x10, 0x00}},
  };
  for (const Case& c : cases) {
    // Starts from 0 so that the count checked below comes from this row alone.
    song.usedChannels = 0;
    for (const auto& [channel, cell] : c.cells) rowBuffer[channel] = cell;
    const FarPtr start{0, 0x6000};
    FarPtr at = start;
    PackRow(at, kMaxChannels);
    std::vector<std::uint8_t> written;
    // The offset reached equals the number of bytes written only because the start has offset 0.
    for (std::uint16_t i = 0; i < at.offset; ++i)
      written.push_back(pc::Peek8(pc::Offset(start, i)));
    EXPECT_EQ(written, c.bytes) << c.name;
    const int highest = c.cells.empty() ? -1 : c.cells.rbegin()->first;
    EXPECT_EQ(song.usedChannels, highest + 1) << c.name;
    // Packing must leave the buffer empty, since the next case fills only its own channels.
    for (const PatternCell& cell : rowBuffer) EXPECT_EQ(cell, kEmptyCell) << c.name;

    EXPECT_EQ(SkipPackedRow(start), at) << c.name;
    std::array<PatternCell, kMaxChannels> read{};
    EXPECT_EQ(UnpackRow(start, kMaxChannels, read.data()), at) << c.name;
    for (int k = 0; k < kMaxChannels; ++k) {
      const auto it = c.cells.find(k);
      EXPECT_EQ(read[k], it == c.cells.end() ? kEmptyCell : it->second) << c.name << " " << k;
    }
  }
}

}  // namespace
}  // namespace player
