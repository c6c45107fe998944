#include "display/rain.h"

#include <array>

#include "display/vga_access.h"
#include "platform/runtime.h"

namespace display {

namespace {
constexpr std::uint8_t kRainVector = 0x99;
constexpr std::uint8_t kDot = 0x30;        // pixels 2 and 3 of the byte
constexpr std::uint16_t kRainTop = 26800;  // line 335

std::array<std::uint16_t, kRainDotCount> RainDots{};
// Whether each dot drew itself at its place. Only a dot that drew there erases there: a text
// byte that happens to hold 30h is not taken for a dot, so the dots never change the text.
std::array<bool, kRainDotCount> RainDrawn{};
pc::FarPtr SavedInt99{};
bool g_hooked = false;

pc::FarPtr ReadVector(std::uint8_t vector) {
  pc::Cli();
  const pc::FarPtr v = pc::ReadVectorEntry(vector);
  pc::Sti();
  return v;
}

void WriteVector(std::uint8_t vector, pc::FarPtr target) {
  pc::Cli();
  pc::WriteVectorEntry(vector, target);
  pc::Sti();
}

void RainStep(pc::Regs&) {
  SetMapMask(1);
  pc::Cli();
  for (int i = 0; i < kRainDotCount; ++i) {
    std::uint16_t p = RainDots[i];
    // A dot is erased only where it drew itself and nothing has replaced it since, and drawn
    // only on an empty byte.
    if (RainDrawn[i] && pc::Peek8(pc::Offset(kScreen, p)) == kDot) {
      pc::Poke8(pc::Offset(kScreen, p), 0);
    }
    p = static_cast<std::uint16_t>(p + kStride);
    if (p >= kPlaneBytes) p = static_cast<std::uint16_t>(kRainTop + runtime::Random(79));
    RainDots[i] = p;
    RainDrawn[i] = pc::Peek8(pc::Offset(kScreen, p)) == 0;
    if (RainDrawn[i]) pc::Poke8(pc::Offset(kScreen, p), kDot);
  }
  pc::Sti();
}
}  // namespace

void StartRain() {
  for (std::uint16_t& dot : RainDots) {
    dot = static_cast<std::uint16_t>(kRainTop + runtime::Random(5200));
  }
  // The start places are not drawn: the first step only draws.
  RainDrawn.fill(false);
  SavedInt99 = ReadVector(kRainVector);
  WriteVector(kRainVector, pc::RegisterHandler("RainStep", RainStep));
  g_hooked = true;
}

void StopRain() {
  if (!g_hooked) return;
  WriteVector(kRainVector, SavedInt99);
  g_hooked = false;
}

bool RainHooked() {
  return g_hooked;
}

void RainCovered(std::uint16_t offset) {
  if (offset < kRainTop) return;  // no dot ever falls above line 335
  for (int i = 0; i < kRainDotCount; ++i) {
    if (RainDots[i] == offset) RainDrawn[i] = false;
  }
}

std::uint16_t RainDot(int i) {
  return RainDots[i];
}

void ResetRain() {
  RainDots.fill(0);
  RainDrawn.fill(false);
  SavedInt99 = pc::FarPtr{};
  g_hooked = false;
}

}  // namespace display
