// The keyboard, read through the BIOS once per frame.
#pragma once

#include <cstdint>

namespace magazine {

// The key read in the current frame (0 when none came); the loops store codes of their own too.
extern std::uint8_t KeyChar;
extern std::uint8_t KeyScan;

inline constexpr std::uint8_t kScanUp = 0x48;
inline constexpr std::uint8_t kScanDown = 0x50;
inline constexpr std::uint8_t kScanLeft = 0x4B;
inline constexpr std::uint8_t kScanRight = 0x4D;
inline constexpr std::uint8_t kScanF1 = 0x3B;
inline constexpr std::uint8_t kScanF2 = 0x3C;
inline constexpr std::uint8_t kScanF3 = 0x3D;
inline constexpr std::uint8_t kCharEnter = 0x0D;
inline constexpr std::uint8_t kCharEsc = 0x1B;

// 1 when a key waits in the BIOS buffer.
std::uint8_t KeyAvailable();
// Takes one key: character to KeyChar, scan code to KeyScan.
void ReadKeyCode();
// Empties the type-ahead buffer (and takes one waiting character without waiting).
void FlushKeyboard();

void ResetKeyboard();

}  // namespace magazine
