// The magazine with music playing: the pointer image that follows the rows, and the player's
// interrupt and timer given back on every way out.
#include <gtest/gtest.h>

#include "magazine/mouse_input.h"
#include "program_harness.h"
#include "tools/modwriter/mod_writer.h"

namespace krol_test {
namespace {

const std::vector<std::string> kCardEnvironment = {"ULTRASND=220,1,1,11,7"};

// Four channels, one pattern of 64 rows at speed 6: a row every 120 ms, about 8.4 frames.
Bytes BeatModule() {
  modwriter::Module m;
  m.title = "beat";
  modwriter::Sample s;
  s.name = "square";
  s.data = modwriter::SquareWave(64);
  s.loopStart = 0;
  s.loopLength = 64;
  m.samples.push_back(s);
  modwriter::Pattern p(4);
  for (int row = 0; row < modwriter::kRows; row += 4) {
    p.at(row, 0) = modwriter::Cell{modwriter::AmigaPeriod(0x40), 1, 0, 0};
  }
  p.at(0, 1) = modwriter::Cell{0, 0, 0xF, 6};
  m.patterns.push_back(p);
  m.orders = {0};
  return modwriter::WriteMod(m);
}

RunOptions WithCard() {
  RunOptions options;
  options.environment = kCardEnvironment;
  return options;
}

using Image = std::array<std::uint8_t, 16>;

const Image kArrow = {0x80, 0x80, 0xC0, 0xC0, 0xE0, 0xE0, 0xF0, 0xF0,
                      0xF8, 0xF8, 0xFC, 0xFC, 0xFE, 0xFE, 0xFF, 0x00};
const Image kImage1 = {0x00, 0x3C, 0x7E, 0xE7, 0xE7, 0xFF, 0xFC, 0xF0,
                       0xE0, 0xF0, 0xF8, 0xFC, 0x7E, 0x3C, 0x00, 0x00};
const Image kImage2 = {0x00, 0x3C, 0x7E, 0xF7, 0xE3, 0xF3, 0xFF, 0xFC,
                       0xF0, 0xF8, 0xFC, 0xFE, 0x7E, 0x3C, 0x00, 0x00};
const Image kImage3 = {0x00, 0x3C, 0x7E, 0xFF, 0xF3, 0xF3, 0xFF, 0xFF,
                       0xF8, 0xFC, 0xFE, 0xFE, 0x7E, 0x3C, 0x00, 0x00};

// The distinct pointer images in the order they appear over `frames` menu frames.
std::vector<Image> ImagesShown(ProgramHarness& h, int frames) {
  std::vector<Image> seen;
  std::vector<int> changes;
  for (int f = 1; f <= frames; ++f) {
    h.At(f, [&seen] {
      if (seen.empty() || seen.back() != magazine::PointerShape) {
        seen.push_back(magazine::PointerShape);
      }
    });
  }
  h.EscAt(frames + 1);
  EXPECT_EQ(h.Run(), 0);
  return seen;
}

TEST(Music, PointerStepsThroughItsImagesOnEveryOddRow) {
  ProgramHarness h(WithCard());
  h.WriteFile("3.xm", BeatModule());
  // 16 rows are about 135 frames: eight odd rows, two turns of the 1, 2, 3, 2 cycle.
  const std::vector<Image> seen = ImagesShown(h, 135);
  const std::vector<Image> cycle = {kImage1, kImage2, kImage3, kImage2};
  ASSERT_GE(seen.size(), 8u);
  EXPECT_EQ(seen[0], kArrow);
  for (std::size_t i = 1; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i], cycle[(i - 1) % 4]) << "change " << i;
  }
}

TEST(Music, WithoutMusicThePointerKeepsTheArrow) {
  ProgramHarness h(WithCard());
  EXPECT_EQ(ImagesShown(h, 60), std::vector<Image>{kArrow});
}

struct PlatformState {
  Bytes vectors;
  std::uint8_t master_mask = 0;
  std::uint8_t slave_mask = 0;
  bool operator==(const PlatformState&) const = default;
};

PlatformState Snapshot(ProgramHarness& h) {
  PlatformState s;
  const std::uint8_t* ram = h.machine().Ram();
  s.vectors.assign(ram, ram + 1024);
  s.master_mask = h.machine().In8(0x21);
  s.slave_mask = h.machine().In8(0xA1);
  return s;
}

platform::FarPtr VectorIn(const Bytes& table, int vector) {
  auto word = [&](int at) { return static_cast<std::uint16_t>(table[at] | (table[at + 1] << 8)); };
  return platform::FarPtr{word(4 * vector), word(4 * vector + 2)};
}

TEST(Music, EveryWayOutGivesTheInterruptsBack) {
  struct Case {
    const char* name;
    bool logo;
    int exit_code;
  };
  for (const Case& c : {Case{"Esc", true, 0}, Case{"MissingLogo", false, 2}}) {
    RunOptions options = WithCard();
    options.write_logo = c.logo;
    ProgramHarness h(options);
    h.WriteFile("3.xm", BeatModule());
    const PlatformState before = Snapshot(h);
    // The card's IRQ 11 (vector 73h) is hooked by the time the planar screen is set up.
    bool hooked = false;
    h.OnVideoCall([&](std::uint16_t ax) {
      if (ax == 0x000E) hooked = h.machine().GetVector(0x73) != VectorIn(before.vectors, 0x73);
    });
    h.EscAt(30);
    EXPECT_EQ(h.Run(), c.exit_code) << c.name;
    EXPECT_TRUE(hooked) << c.name;
    EXPECT_TRUE(Snapshot(h) == before) << c.name;
  }
}

}  // namespace
}  // namespace krol_test
