// S3M commands into engine effects: every letter, the sub-commands of D, E, F and S, and the
// last-parameter memory that chooses their form; and the letters shown for engine effects.
#include "player/loaders/s3m_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace player {
namespace {

constexpr std::uint8_t kNoCommand = 0x7F;

struct Step {
  char letter;  // 'A'..'Z'; '[' and beyond are command numbers past Z; '-' no command
  std::uint8_t x;
  std::uint8_t effect;
  std::uint8_t param;
};

std::uint8_t CommandOf(char letter) {
  return letter == '-' ? kNoCommand : static_cast<std::uint8_t>(letter - 'A');
}

PatternCell Converted(char letter, std::uint8_t x, std::uint8_t& memory) {
  PatternCell c;
  c.effect = CommandOf(letter);
  c.param = x;
  ConvertS3mCommand(c, memory);
  return c;
}

// Each sequence runs on one channel, its memory starting at 0.
TEST(S3mCommandsTest, EveryLetterAndItsMemory) {
  const std::vector<std::vector<Step>> sequences = {
      // D by the remembered parameter: plain, fine up (xF), fine down (Fy).
      {{'D', 0x0F, 0x0A, 0x0F},
       {'D', 0xF0, 0x0A, 0xF0},
       {'D', 0x3F, 0x1A, 0x03},
       {'D', 0xF3, 0x1B, 0x03},
       {'D', 0x35, 0x0A, 0x05},
       {'D', 0x30, 0x0A, 0x30}},
      {{'D', 0x3F, 0x1A, 0x03}, {'D', 0x00, 0x1A, 0x00}},  // D00 after D3F stays fine
      {{'D', 0xF3, 0x1B, 0x03}, {'D', 0x00, 0x1B, 0x00}},
      // E and F: plain up to DFh, extra fine Ex, fine Fx.
      {{'E', 0xE5, 0x22, 0x05}, {'E', 0xF5, 0x12, 0x05}, {'E', 0x20, 0x02, 0x20}},
      {{'E', 0xDF, 0x02, 0xDF}, {'E', 0x00, 0x02, 0x00}},
      {{'F', 0xE3, 0x21, 0x03}, {'F', 0xF1, 0x11, 0x01}, {'F', 0x10, 0x01, 0x10}},
      // The memory is the channel's, whatever command set it.
      {{'F', 0xF2, 0x11, 0x02}, {'E', 0x00, 0x12, 0x00}},
      {{'H', 0x3F, 0x04, 0x3F}, {'D', 0x00, 0x1A, 0x00}},
      // S: a parameter of 0 takes the whole remembered byte.
      {{'S', 0xB2, 0x16, 0x82}, {'S', 0xD3, 0x1D, 0x03}, {'S', 0x00, 0x1D, 0x03}},
      {{'S', 0x85, 0x08, 0x55},
       {'S', 0x05, 0x10, 0x05},
       {'S', 0x12, 0x13, 0x02},
       {'S', 0x23, 0x15, 0x03},
       {'S', 0x32, 0x14, 0x02},
       {'S', 0x41, 0x17, 0x01},
       {'S', 0xC2, 0x1C, 0x02},
       {'S', 0xE3, 0x1E, 0x03},
       {'S', 0xF1, 0x1F, 0x01},
       {'S', 0x57, kNoCommand, 0x07},
       {'S', 0x61, kNoCommand, 0x01},
       {'S', 0x72, kNoCommand, 0x02},
       {'S', 0x93, kNoCommand, 0x03},
       {'S', 0xA4, kNoCommand, 0x04}},
      // Decimal break rows.
      {{'C', 0x15, 0x0D, 15}, {'C', 0x64, 0x0D, 64}, {'C', 0x00, 0x0D, 0}},
      // The letters that keep their parameter.
      {{'A', 0x06, 0x0F, 0x06},
       {'B', 0x02, 0x0B, 0x02},
       {'G', 0x10, 0x03, 0x10},
       {'H', 0x37, 0x04, 0x37},
       {'H', 0x30, 0x04, 0x00},  // no depth: no parameter
       {'I', 0x12, 0x20, 0x12},
       {'J', 0x37, 0x00, 0x37},
       {'K', 0x05, 0x06, 0x05},
       {'L', 0x50, 0x05, 0x50},
       {'O', 0x12, 0x09, 0x12},
       {'Q', 0x13, 0x19, 0x13},
       {'R', 0x45, 0x07, 0x45},
       {'T', 0x80, 0x0E, 0x80},
       {'U', 0x12, 0x24, 0x12},
       {'V', 0x30, 0x23, 0x30}},
      // Panning: X on its 0..80h scale (A4h surround as the centre), Z by nibble.
      {{'X', 0xA4, 0x08, 0x7F},
       {'X', 0x80, 0x08, 0xFF},
       {'X', 0x40, 0x08, 0x7F},
       {'X', 0x00, 0x08, 0x00},
       {'X', 0x81, kNoCommand, 0x00},
       {'Z', 0x05, 0x08, 0x55},
       {'Z', 0xFF, 0x08, 0xEF}},
      // No engine effect.
      {{'M', 0x05, kNoCommand, 0x05},
       {'N', 0x05, kNoCommand, 0x05},
       {'P', 0x05, kNoCommand, 0x05},
       {'W', 0x05, kNoCommand, 0x05},
       {'Y', 0x05, kNoCommand, 0x05},
       {'[', 0x05, kNoCommand, 0x05},
       {'-', 0x00, kNoCommand, 0x00}},
  };
  for (const std::vector<Step>& steps : sequences) {
    std::uint8_t memory = 0;
    std::string trace;
    for (const Step& s : steps) {
      char text[8];
      std::snprintf(text, sizeof text, "%c%02X ", s.letter, s.x);
      trace += text;
      const PatternCell c = Converted(s.letter, s.x, memory);
      EXPECT_EQ(c.effect, s.effect) << trace;
      EXPECT_EQ(c.param, s.param) << trace;
    }
  }
}

TEST(S3mCommandsTest, RowsKeepOneMemoryPerChannel) {
  S3mParameterMemory memory{};
  for (auto& c : rowBuffer) c = kEmptyCell;
  rowBuffer[0].effect = CommandOf('D');
  rowBuffer[0].param = 0x3F;
  rowBuffer[5].effect = CommandOf('S');
  rowBuffer[5].param = 0xD3;
  ConvertS3mRow(memory);
  EXPECT_EQ(memory[0], 0x3F);
  EXPECT_EQ(memory[5], 0xD3);
  for (int k = 0; k < kMaxChannels; ++k) {
    rowBuffer[k] = kEmptyCell;
    rowBuffer[k].effect = CommandOf(k == 5 ? 'S' : 'D');
  }
  ConvertS3mRow(memory);
  EXPECT_EQ(rowBuffer[0].effect, 0x1A);  // D00 after D3F
  EXPECT_EQ(rowBuffer[1].effect, 0x0A);  // a channel that remembers nothing
  EXPECT_EQ(rowBuffer[5].effect, 0x1D);  // S00 after SD3
  EXPECT_EQ(rowBuffer[5].param, 0x03);
  for (auto& c : rowBuffer) c = kEmptyCell;
}

// What --dump shows: the letter and a parameter that converts back to the same effect.
TEST(S3mCommandsTest, TextConvertsBackToTheSameEffect) {
  const std::uint8_t params[] = {0x01, 0x05, 0x0F, 0x10, 0x37, 0x3F, 0x40, 0x80,
                                 0x99, 0xA4, 0xB2, 0xD3, 0xE3, 0xF2, 0xFF};
  int checked = 0;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    for (std::uint8_t x : params) {
      if (letter == 'C' && ((x >> 4) > 9 || (x & 0x0F) > 9)) continue;  // not a decimal row
      std::uint8_t memory = 0;
      const PatternCell c = Converted(letter, x, memory);
      if (c.effect == kNoCommand) continue;
      const std::string text = S3mCommandText(c.effect, c.param);
      ASSERT_EQ(text.size(), 3u) << letter << int{x};
      memory = 0;
      const PatternCell back = Converted(
          text[0], static_cast<std::uint8_t>(std::stoi(text.substr(1), nullptr, 16)), memory);
      EXPECT_EQ(back.effect, c.effect) << letter << std::hex << int{x} << " shown as " << text;
      EXPECT_EQ(back.param, c.param) << letter << std::hex << int{x} << " shown as " << text;
      ++checked;
    }
  }
  EXPECT_GT(checked, 250);
  EXPECT_EQ(S3mCommandText(0x7F, 0), "...");
  EXPECT_EQ(S3mCommandText(0x1A, 0x00), "D00");
  EXPECT_EQ(S3mCommandText(0x0D, 15), "C15");
  EXPECT_EQ(S3mCommandText(0x25, 0x10), "?");  // global volume slide: XM only
}

}  // namespace
}  // namespace player
