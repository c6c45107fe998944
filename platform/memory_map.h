// The emulated PC's conventional memory, from the bottom up. Everything that needs a fixed place
// in the 1 MiB address space is named here, so that the layout is written down once.
//
//   0000:0000  interrupt vector table, 256 far pointers
//   0040:0000  BIOS data area (tick count at 006Ch, midnight flag at 0070h, keyboard buffer)
//   0050:0000  DOS data (internal tables; nothing a program reads)
//   0070:0000  DOS code: the INT 21h entry point lives here
//   0600:0000  resident drivers loaded at boot (the mouse driver's code)
//   0800:0000  first memory control block; from here to the top of conventional memory DOS
//              hands out memory blocks. A program started by Dos::Exec gets, in this order:
//                environment block   (its own block: "NAME=value" strings, an empty string,
//                                     a word 0001h and the program's path)
//                program block       PSP (256 bytes)
//                                    program image: code (32 KiB), then initialised data (80 KiB)
//                                    stack (16,000 bytes)
//                                    heap (up to 300,000 bytes; less when DOS memory is short)
//              and the memory above the program block stays free for the program's own DOS
//              allocations (the player's song stores).
//   9000:0000  64 KiB that the player uses as an unallocated scratch area while loading; it is
//              ordinary free DOS memory, so the program and its blocks must end below it
//   A000:0000  VGA screen memory (a device window, not RAM)
//   F000:0000  BIOS code: its service entry points live here
//
// With 640 KiB of conventional memory the program block ends near segment 7140h, which leaves
// about 123 KiB of DOS memory below the scratch area.
#pragma once

#include <cstdint>

namespace platform::memory_map {

inline constexpr std::uint32_t kParagraph = 16;

inline constexpr std::uint32_t kVectorTable = 0x00000;
inline constexpr std::uint16_t kBiosDataSegment = 0x0040;
inline constexpr std::uint16_t kBiosTickCountOffset = 0x006C;  // 32-bit, 18.2 ticks a second
inline constexpr std::uint32_t kBiosTicksPerDay = 0x1800B0;
inline constexpr std::uint16_t kDosDataSegment = 0x0050;
inline constexpr std::uint16_t kDosCodeSegment = 0x0070;
inline constexpr std::uint16_t kResidentDriverSegment = 0x0600;
inline constexpr std::uint16_t kFirstMcbSegment = 0x0800;
inline constexpr std::uint16_t kScratchSegment = 0x9000;
inline constexpr std::uint16_t kScreenSegment = 0xA000;
inline constexpr std::uint16_t kBiosCodeSegment = 0xF000;

// The most conventional memory DOS can manage: everything below the screen window.
inline constexpr std::uint32_t kMaxConventionalKb = 640;

// Environment blocks are limited to 32 KiB, as DOS limits them.
inline constexpr std::uint32_t kMaxEnvironmentBytes = 0x8000;

// ---- The program block ----
inline constexpr std::uint16_t kPspParagraphs = 0x10;     // 256 bytes
inline constexpr std::uint16_t kCodeParagraphs = 0x800;   // 32 KiB
inline constexpr std::uint16_t kDataParagraphs = 0x1400;  // 80 KiB
inline constexpr std::uint16_t kImageParagraphs = kCodeParagraphs + kDataParagraphs;
inline constexpr std::uint32_t kStackBytes = 16'000;
inline constexpr std::uint16_t kStackParagraphs = (kStackBytes + kParagraph - 1) / kParagraph;
inline constexpr std::uint32_t kHeapMaxBytes = 300'000;
inline constexpr std::uint16_t kHeapMaxParagraphs = (kHeapMaxBytes + kParagraph - 1) / kParagraph;

// What the program block must hold for the program to start at all (no heap), and what the
// runtime keeps of it once it has set up its heap.
inline constexpr std::uint16_t kProgramMinParagraphs =
    kPspParagraphs + kImageParagraphs + kStackParagraphs;
inline constexpr std::uint16_t kProgramMaxParagraphs = kProgramMinParagraphs + kHeapMaxParagraphs;

// Offsets from the PSP segment.
inline constexpr std::uint16_t kCodeSegmentFromPsp = kPspParagraphs;
inline constexpr std::uint16_t kDataSegmentFromPsp = kPspParagraphs + kCodeParagraphs;
inline constexpr std::uint16_t kStackSegmentFromPsp = kPspParagraphs + kImageParagraphs;
inline constexpr std::uint16_t kHeapSegmentFromPsp = kProgramMinParagraphs;

}  // namespace platform::memory_map
