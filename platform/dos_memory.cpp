// Memory blocks: a chain of memory control blocks over conventional memory, kept in emulated
// memory itself, so that a program that writes over one finds the chain broken (error 7), as on
// a real PC. Each MCB is one paragraph: 'M' or 'Z' (last), owner word, size word (paragraphs
// after the MCB), three unused bytes, then the owner's name in 8 bytes.
#include <algorithm>

#include "platform/dos.h"
#include "platform/memory_map.h"

namespace platform {

namespace {
constexpr std::uint32_t kParagraph = memory_map::kParagraph;
}  // namespace

bool Dos::ReadMcb(std::uint16_t segment, Mcb& mcb) {
  const std::uint32_t at = std::uint32_t{segment} * kParagraph;
  mcb.segment = segment;
  mcb.kind = static_cast<char>(machine_.Read8(at));
  mcb.owner = machine_.Read16(at + 1);
  mcb.size = machine_.Read16(at + 3);
  if (mcb.kind != 'M' && mcb.kind != 'Z') return false;
  const std::uint32_t end = std::uint32_t{segment} + 1 + mcb.size;
  return mcb.kind == 'Z' ? end == memory_top_ : end < memory_top_;
}

void Dos::WriteMcb(const Mcb& mcb) {
  const std::uint32_t at = std::uint32_t{mcb.segment} * kParagraph;
  machine_.Write8(at, static_cast<std::uint8_t>(mcb.kind));
  machine_.Write16(at + 1, mcb.owner);
  machine_.Write16(at + 3, mcb.size);
}

// Joins the free blocks that follow `mcb` onto it.
bool Dos::MergeFreeAfter(Mcb& mcb) {
  while (mcb.kind == 'M') {
    Mcb next;
    if (!ReadMcb(static_cast<std::uint16_t>(mcb.segment + 1 + mcb.size), next)) return false;
    if (next.owner != 0) break;
    mcb.size = static_cast<std::uint16_t>(mcb.size + 1 + next.size);
    mcb.kind = next.kind;
    WriteMcb(mcb);
  }
  return true;
}

// Gives `mcb` exactly `paragraphs`; what it had beyond that becomes a free block of its own.
void Dos::SplitBlock(Mcb mcb, std::uint16_t paragraphs) {
  if (paragraphs < mcb.size) {
    Mcb rest{static_cast<std::uint16_t>(mcb.segment + 1 + paragraphs), mcb.kind, 0,
             static_cast<std::uint16_t>(mcb.size - paragraphs - 1)};
    WriteMcb(rest);
    MergeFreeAfter(rest);
    mcb.kind = 'M';
    mcb.size = paragraphs;
  }
  WriteMcb(mcb);
}

// Finds the MCB of the block at segment `block`: 0, or error 7 (broken chain) or 9 (no block
// starts there).
std::uint16_t Dos::FindBlock(std::uint16_t block, Mcb& mcb) {
  std::uint16_t segment = memory_map::kFirstMcbSegment;
  for (;;) {
    if (!ReadMcb(segment, mcb)) return dos_error::kMemoryBlocksDestroyed;
    if (segment + 1 == block) return 0;
    if (mcb.kind == 'Z' || segment + 1 > block) return dos_error::kInvalidBlock;
    segment = static_cast<std::uint16_t>(segment + 1 + mcb.size);
  }
}

Dos::MemoryResult Dos::AllocateBlock(std::uint16_t paragraphs, std::uint16_t owner) {
  // First fit, joining neighbouring free blocks on the way.
  std::uint16_t largest = 0;
  std::uint16_t segment = memory_map::kFirstMcbSegment;
  for (;;) {
    Mcb mcb;
    if (!ReadMcb(segment, mcb)) return {dos_error::kMemoryBlocksDestroyed, 0};
    if (mcb.owner == 0) {
      if (!MergeFreeAfter(mcb)) return {dos_error::kMemoryBlocksDestroyed, 0};
      if (mcb.size >= paragraphs) {
        mcb.owner = owner;
        SplitBlock(mcb, paragraphs);
        machine_.FillBlock(std::uint32_t{segment} * kParagraph + 8, 0, 8);
        return {0, static_cast<std::uint16_t>(segment + 1)};
      }
      largest = std::max(largest, mcb.size);
    }
    if (mcb.kind == 'Z') return {dos_error::kNotEnoughMemory, largest};
    segment = static_cast<std::uint16_t>(segment + 1 + mcb.size);
  }
}

std::uint16_t Dos::FreeSegment(std::uint16_t block) {
  Mcb mcb;
  if (const std::uint16_t error = FindBlock(block, mcb)) return error;
  mcb.owner = 0;
  WriteMcb(mcb);
  return 0;
}

Dos::MemoryResult Dos::ResizeBlock(std::uint16_t block, std::uint16_t paragraphs) {
  Mcb mcb;
  if (const std::uint16_t error = FindBlock(block, mcb)) return {error, 0};
  if (paragraphs > mcb.size) {
    // Growing takes the free blocks right behind; a block that cannot grow stays as it was.
    std::uint32_t available = mcb.size;
    Mcb next;
    if (mcb.kind == 'M') {
      if (!ReadMcb(static_cast<std::uint16_t>(mcb.segment + 1 + mcb.size), next) ||
          (next.owner == 0 && !MergeFreeAfter(next))) {
        return {dos_error::kMemoryBlocksDestroyed, 0};
      }
      if (next.owner == 0) available += 1u + next.size;
    }
    if (paragraphs > available) {
      return {dos_error::kNotEnoughMemory, static_cast<std::uint16_t>(available)};
    }
    if (available > mcb.size) {
      mcb.size = static_cast<std::uint16_t>(available);
      mcb.kind = next.kind;
    }
  }
  SplitBlock(mcb, paragraphs);
  return {0, block};
}

void Dos::FreeOwnedBy(std::uint16_t owner) {
  std::uint16_t segment = memory_map::kFirstMcbSegment;
  Mcb mcb;
  while (ReadMcb(segment, mcb)) {
    if (mcb.owner == owner) {
      mcb.owner = 0;
      WriteMcb(mcb);
    }
    if (mcb.kind == 'Z') break;
    segment = static_cast<std::uint16_t>(segment + 1 + mcb.size);
  }
}

void Dos::SetOwner(std::uint16_t block, std::uint16_t owner, std::string_view name) {
  const std::uint32_t at = (std::uint32_t{block} - 1) * kParagraph;
  machine_.Write16(at + 1, owner);
  machine_.FillBlock(at + 8, 0, 8);
  machine_.WriteBlock(at + 8, name.data(), std::min<std::size_t>(name.size(), 8));
}

}  // namespace platform
