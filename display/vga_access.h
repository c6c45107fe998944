// The 640x400 planar screen: the VGA registers the program writes, the retrace wait that paces
// every animation, and plain byte moves in conventional and screen memory.
#pragma once

#include <cstdint>

#include "platform/pc.h"

namespace display {

using pc::FarPtr;

inline constexpr FarPtr kScreen{0x0000, 0xA000};
inline constexpr std::uint16_t kStride = 80;         // bytes per line of a plane
inline constexpr std::uint16_t kPlaneBytes = 32000;  // 400 lines

// Sequencer map mask: the planes that CPU writes reach.
void SetMapMask(std::uint8_t mask);
// Graphics controller: read map select and mode register.
void SetReadMap(std::uint8_t plane);
void SetGraphicsMode(std::uint8_t mode);

// Returns at the end of a vertical retrace (of the current one when called during one).
void WaitRetrace();
// One paced frame: raises interrupt 99h (the falling dots), then waits like WaitRetrace.
void WaitFrame();

// BIOS mode 0Eh with line doubling off: 400 lines of 80 bytes. Disables interrupts and leaves
// them so; the next VGA register write turns them back on.
void SetPlanarScreen();
// BIOS text mode 3 (clears the console).
void SetTextMode();

// Byte moves within 64 KiB segments; the copy runs as 32-bit moves where it can.
void CopyBytes(FarPtr dst, FarPtr src, std::uint16_t count);
void FillBytes(FarPtr dst, std::uint8_t value, std::uint16_t count);

}  // namespace display
