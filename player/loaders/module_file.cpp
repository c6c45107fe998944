#include "player/loaders/module_file.h"

#include <algorithm>
#include <cstring>

namespace player {

LoaderState loader;
std::array<std::uint8_t, kHeaderBytes> headerBuffer{};

namespace {

pc::Regs Dos(std::uint8_t function) {
  pc::Regs r;
  r.set_ah(function);
  return r;
}

}  // namespace

void SetLoadResult(std::uint16_t result) {
  loader.result = result;
}

bool OpenModuleFile(std::string_view name) {
  // DOS takes the name as a zero-terminated string in memory; it goes to the scratch area,
  // which is free until the first read.
  const std::size_t length = std::min<std::size_t>(name.size(), 255);
  for (std::size_t i = 0; i < length; ++i) {
    pc::Poke8(pc::Offset(kScratch, static_cast<std::uint16_t>(i)),
              static_cast<std::uint8_t>(name[i]));
  }
  pc::Poke8(pc::Offset(kScratch, static_cast<std::uint16_t>(length)), 0);
  pc::Regs r = Dos(0x3D);
  r.set_al(0x00);
  r.ds = kScratch.segment;
  r.dx = kScratch.offset;
  pc::Int(0x21, r);
  if (r.carry()) return false;
  loader.handle = r.ax;
  return true;
}

void CloseModuleFile() {
  pc::Regs r = Dos(0x3E);
  r.bx = loader.handle;
  pc::Int(0x21, r);
}

void SeekModule(std::uint32_t position) {
  const std::uint32_t at = loader.startOffset + position;
  pc::Regs r = Dos(0x42);
  r.set_al(0x00);
  r.bx = loader.handle;
  r.cx = static_cast<std::uint16_t>(at >> 16);
  r.dx = static_cast<std::uint16_t>(at & 0xFFFF);
  pc::Int(0x21, r);
  if (r.carry()) SetLoadResult(kLoadReadFailed);
}

std::uint16_t ReadModule(pc::FarPtr buffer, std::uint16_t count) {
  pc::Regs r = Dos(0x3F);
  r.bx = loader.handle;
  r.cx = count;
  r.ds = buffer.segment;
  r.dx = buffer.offset;
  pc::Int(0x21, r);
  const std::uint16_t got = r.carry() ? 0 : std::min(r.ax, count);
  if (got < count) {
    SetLoadResult(kLoadReadFailed);
    // What the file did not deliver is empty data, not whatever the buffer held before (the
    // scratch area keeps the previous song's patterns and samples).
    for (std::uint16_t i = got; i < count; ++i) {
      pc::Poke8(pc::Offset(buffer, i), 0);
    }
  }
  return got;
}

std::uint16_t ReadModuleHeader(std::uint16_t at, std::uint16_t count) {
  count = std::min<std::uint16_t>(count, static_cast<std::uint16_t>(kHeaderBytes - at));
  const std::uint16_t got = ReadModule(kScratch, count);
  for (std::uint16_t i = 0; i < count; ++i) {
    headerBuffer[at + i] = pc::Peek8(pc::Offset(kScratch, i));
  }
  return got;
}

void ReadModuleAt(std::uint32_t position, std::uint8_t* out, std::uint16_t count) {
  std::memset(out, 0, count);
  SeekModule(position);
  const std::uint16_t got = ReadModule(kScratch, count);
  for (std::uint16_t i = 0; i < got; ++i) out[i] = pc::Peek8(pc::Offset(kScratch, i));
}

MemoryBlock AllocateLargest() {
  pc::Regs r = Dos(0x48);
  r.bx = 0xFFFF;
  pc::Int(0x21, r);
  if (!r.carry()) {
    // DOS really had a megabyte: keep it, it is the largest block there is.
    return MemoryBlock{r.ax, 0xFFFF};
  }
  const std::uint16_t largest = r.bx;
  if (largest == 0) return MemoryBlock{};
  r = Dos(0x48);
  r.bx = largest;
  pc::Int(0x21, r);
  if (r.carry()) return MemoryBlock{};
  return MemoryBlock{r.ax, largest};
}

void ShrinkBlock(std::uint16_t segment, std::uint32_t bytesUsed) {
  pc::Regs r = Dos(0x4A);
  r.es = segment;
  r.bx = static_cast<std::uint16_t>(std::min<std::uint32_t>((bytesUsed + 15) / 16, 0xFFFF));
  pc::Int(0x21, r);
}

void FreeBlock(std::uint16_t segment) {
  pc::Regs r = Dos(0x49);
  r.es = segment;
  pc::Int(0x21, r);
}

}  // namespace player
