// krolplay on an S3M file: --info shows the channel map with the start pans and every
// instrument with its C-4 speed; --dump shows the commands by their S3M letters.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/player/s3m_songs.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(KrolplayS3mTest, InfoAndDumpDescribeTheS3mSong) {
#ifndef KROLPLAY_PATH
  GTEST_SKIP() << "built without the krolplay command";
#else
  krol_test::TempDir temp{"krolplay-s3m-test"};
  modwriter::S3mModule m = player_test::SmallS3m();
  // FFh marks a channel as unused, so just the three set below are counted: file channels 0, 2 and
  // 5 become 0, 1 and 2 in the map.
  m.channelSettings.fill(0xFF);
  m.channelSettings[0] = 0x00;
  m.channelSettings[2] = 0x08;
  m.channelSettings[5] = 0x01;
  std::array<std::uint8_t, 32> pans{};
  // Bit 20h says the entry holds a pan and the low four bits are the position: 2Ch gives 12. The
  // zero entries lack the bit, so the other two channels keep the left and right of their
  // settings.
  pans[2] = 0x2C;  // entry 2 is channel number 2's, which is file channel 5
  m.panTable = pans;
  m.samples[0].name = "Lead";
  m.samples[0].c4Speed = 22050;
  m.samples.push_back({});
  // Type 2 is an AdLib instrument, which has no sample data, yet it must still be listed under its
  // number.
  m.samples[1].type = 2;
  m.samples[1].name = "Organ";
  m.patterns[0].at(1, 2) = {0xFF, 0, 0xFF, modwriter::S3mCommand('D'), 0x3F};
  m.patterns[0].at(2, 5) = {0xFF, 0, 0xFF, modwriter::S3mCommand('S'), 0xB2};
  const std::vector<std::uint8_t> bytes = player_test::S3mBytes(m);
  const auto file = temp.path() / "song.s3m";
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  const auto output = temp.path() / "out.txt";
  // Errors go into the same file as the output, so a failed expectation below prints them too.
  const std::string command = std::string("'") + KROLPLAY_PATH + "' '" + file.string() +
                              "' --info --dump >'" + output.string() + "' 2>&1 </dev/null";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::stringstream text;
  text << std::ifstream(output).rdbuf();
  const std::string out = text.str();
  // Each text is searched for in the whole output, so their order is not checked.
  for (const char* expected :
       {"format:       S3M", "channels:     3 declared, 3 used", "   0 ->  0  left\n",
        "   2 ->  1  right\n", "   5 ->  2  position 12\n",
        "  01 \"Lead\" c4speed 22050, 8-bit, 64 bytes, volume 64\n", "  02 \"Organ\" no sample\n",
        " 1A 03 FF D3F", " 16 82 FF SB2"}) {
    EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n" << out;
  }
#endif
}

}  // namespace
