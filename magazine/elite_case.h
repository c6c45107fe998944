// The elite letter case of article text: its flag and its indicator in the status line.
#pragma once

#include <cstdint>

namespace magazine {

// 1 when articles are loaded in the elite letter case.
extern std::uint8_t EliteFlag;

// "(on) " or "(off)" at byte column 68, line 377, planes 0 and 2.
void DrawEliteIndicator();

}  // namespace magazine
