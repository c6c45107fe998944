#include "shell/hot_keys.h"

#include "display/palette.h"
#include "magazine/keyboard_input.h"
#include "player/api/player.h"

namespace shell {

namespace {
constexpr const char* kTuneFiles[3] = {"1.mod", "2.mod", "3.xm"};
}  // namespace

void HandleHotKeys() {
  // F4 and the other function keys are bound to nothing, although the help line names F1-F4.
  if (magazine::KeyScan == magazine::kScanF1) SwitchTune(1);
  if (magazine::KeyScan == magazine::kScanF2) SwitchTune(2);
  if (magazine::KeyScan == magazine::kScanF3) SwitchTune(3);
  if (magazine::KeyChar >= '1' && magazine::KeyChar <= '4') {
    display::ColourScheme = static_cast<std::uint8_t>(magazine::KeyChar - '0');
    display::DrawStatusLine();
  }
}

void SwitchTune(std::uint8_t n) {
  if (n < 1 || n > 3) return;
  player::StopPlayback();
  player::FreeModule();
  player::LoadModule(kTuneFiles[n - 1], 0, 1);  // a tune that fails to load just stays silent
  player::StartPlayback(255, 0, 1);
  display::DrawStatusLine();
}

}  // namespace shell
