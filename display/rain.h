// Thirty dots falling through lines 335..399, one line per paced frame: the service routine of
// software interrupt 99h, which WaitFrame raises.
#pragma once

#include <cstdint>

namespace display {

inline constexpr int kRainDotCount = 30;

// Gives the dots their start offsets (random generator already seeded), saves vector 99h and
// points it at RainStep.
void StartRain();
// Puts vector 99h back as it was found. Does nothing unless StartRain ran.
void StopRain();
bool RainHooked();
// A writer of plane 0 has replaced the screen byte at `offset` (text drawn over a dot): a dot
// that drew itself there is gone and leaves that byte alone when it moves on.
void RainCovered(std::uint16_t offset);
// Offset in plane 0 of dot i (0..29).
std::uint16_t RainDot(int i);

void ResetRain();

}  // namespace display
