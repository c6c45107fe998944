// Keys of the page as PC keys: KeyboardEvent.code names key positions (as on a US keyboard,
// whatever the layout), which map one to one onto the PC's set-1 make codes.
#pragma once

#include <optional>
#include <string_view>

#include "host/bios_key.h"

namespace host {

// The page's modifier bits, as the page script packs them.
enum PageModifier : unsigned {
  kPageShift = 1,
  kPageCtrl = 2,
  kPageAlt = 4,
  kPageCapsLock = 8,
  kPageNumLock = 16,
};

std::optional<PcKey> PcKeyForCode(std::string_view code);
KeyModifiers ModifiersForPage(unsigned bits);

}  // namespace host
