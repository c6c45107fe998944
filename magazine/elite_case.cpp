/*
 * Keeps the switch for the elite letter case and draws its state on the screen.
 */
#include "magazine/elite_case.h"

#include "display/glyphs.h"
#include "display/vga_access.h"

namespace magazine {

std::uint8_t EliteFlag = 0;

void DrawEliteIndicator() {
  // Both texts are five characters long, so either one fully covers the other.
  display::DrawText(68, 377, 5, EliteFlag == 1 ? "(on) " : "(off)", display::kStride,
                    display::kScreen);
}

}  // namespace magazine
