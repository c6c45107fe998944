// Display and magazine meet here by design: the beat images are rows of the pointer shape that
// the magazine's mouse code draws, so this file writes the magazine's PointerShape.
#include "display/beat_icon.h"

#include <array>
#include <cstdint>

#include "magazine/mouse_input.h"
#include "player/api/player.h"

namespace display {

namespace {
using Image = std::array<std::uint8_t, 15>;
// A round figure with an eye, its mouth open to the right: widest in image 1.
constexpr std::array<Image, 3> kBeatImages = {{
    {0x00, 0x3C, 0x7E, 0xE7, 0xE7, 0xFF, 0xFC, 0xF0, 0xE0, 0xF0, 0xF8, 0xFC, 0x7E, 0x3C, 0x00},
    {0x00, 0x3C, 0x7E, 0xF7, 0xE3, 0xF3, 0xFF, 0xFC, 0xF0, 0xF8, 0xFC, 0xFE, 0x7E, 0x3C, 0x00},
    {0x00, 0x3C, 0x7E, 0xFF, 0xF3, 0xF3, 0xFF, 0xFF, 0xF8, 0xFC, 0xFE, 0xFE, 0x7E, 0x3C, 0x00},
}};
// Image shown for BeatFrame 1..4.
constexpr std::array<int, 4> kImageOfFrame = {0, 1, 2, 1};

std::uint8_t BeatFrame = 0;
std::uint8_t LastBeat = 0;
}  // namespace

void StepBeatIcon() {
  const std::uint8_t b = player::PlayerBeat();
  if ((b & 1) == 0) return;
  if (b != LastBeat) {
    ++BeatFrame;
    LastBeat = b;
  }
  if (BeatFrame == 5) BeatFrame = 1;
  if (BeatFrame < 1 || BeatFrame > 4) return;
  const Image& image = kBeatImages[kImageOfFrame[BeatFrame - 1]];
  for (int row = 0; row < 15; ++row) magazine::PointerShape[row] = image[row];
}

void ResetBeatIcon() {
  BeatFrame = 0;
  LastBeat = 0;
}

}  // namespace display
