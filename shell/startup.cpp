/*
 * Takes the machine from the DOS console to the finished menu screen and back. StartUp first works
 * on the console: mouse, content file, player settings, switches and the memory check, which can
 * end the program before music or graphics start. It then starts the music, allocates the buffers,
 * changes to planar graphics and draws the screen. g_set_up records whether music and graphics are
 * in place; the exit procedure reads it after a fatal error, and ShutDown clears it while
 * releasing the same things at a normal end.
 */
#include "shell/startup.h"

#include <string>

#include "display/decoration.h"
#include "display/glyphs.h"
#include "display/page_buffer.h"
#include "display/palette.h"
#include "display/rain.h"
#include "display/vga_access.h"
#include "magazine/article_pager.h"
#include "magazine/content.h"
#include "magazine/elite_case.h"
#include "magazine/keyboard_input.h"
#include "magazine/menu.h"
#include "magazine/mouse_input.h"
#include "platform/runtime.h"
#include "player/api/player.h"

namespace shell {

namespace {
constexpr std::uint32_t kMemoryNeeded = 200'000;
constexpr std::uint16_t kLogoPlaneBytes = 7200;
constexpr int kStartPauseRetraces = 52;

// What is in place, so that a fatal error can undo exactly that.
struct SetUp {
  bool playing = false;
  bool graphics = false;
};
// Kept at file level because the exit procedure takes no arguments and learns the state from here.
SetUp g_set_up;

void SetPlayerConfiguration() {
  player::SetPlayerIrq(player::UltrasndIrq());
  player::SetPlayerDma(player::UltrasndDma());
  player::SetPlayerPort(player::UltrasndPort());
}

// Both switches may be given, in either order; an argument that matches neither exactly is
// ignored.
void ReadSwitches() {
  for (int i = 1; i <= runtime::ParamCount(); ++i) {
    const std::string arg = runtime::ParamStr(i);
    if (arg == "/-") {
      magazine::MousePresent = 0;
      runtime::WriteLn("  But will NOT be used!");
    }
    if (arg == "/+") {
      magazine::EliteFlag = 1;
      runtime::WriteLn("  uSiNG eLiTe FoNT!! ;)");
    }
  }
}

// A fatal file error after the music has started leaves the player's interrupt and timer, the
// dots' vector and the graphics mode in place: put them back before the program ends.
void UndoAfterFatalError() {
  // Runs without a flag: the exit procedure is installed before StartRain, so an error while
  // opening the content gets here with no rain started.
  display::StopRain();
  if (g_set_up.playing) {
    player::StopPlayback();
    player::FreeModule();
    g_set_up.playing = false;
  }
  if (g_set_up.graphics) {
    display::SetTextMode();
    g_set_up.graphics = false;
  }
}

void ReadLogo() {
  runtime::File logo;
  runtime::Assign(logo, "Krol3.Rix");
  runtime::FileMode = 2;
  runtime::Reset(logo);
  for (std::uint8_t plane = 0; plane < 3; ++plane) {
    // Masks 1, 2 and 4 pick the plane, so three reads to one screen address fill three planes with
    // successive pieces of 7200 bytes, 80 bytes times 90 lines.
    display::SetMapMask(static_cast<std::uint8_t>(1 << plane));
    // A short file leaves the rest of the planes as they were.
    runtime::BlockReadCount(logo, display::kScreen, kLogoPlaneBytes);
  }
  runtime::Close(logo);
}
}  // namespace

void CheckMemory() {
  const std::uint32_t free = runtime::MemAvail();
  runtime::WriteLn("Memory available : " + std::to_string(free) + " bytes...");
  if (free < kMemoryNeeded) {
    // The message has always spoken of 256k; the limit is 200,000 bytes.
    runtime::WriteLn("Sorry - you need AT LEAST 256k of free memory!");
    // The subtraction cannot wrap, as free is below the limit here: 150,000 free bytes print 50000
    // to go.
    runtime::WriteLn("Only " + std::to_string(kMemoryNeeded - free) + " bytes to go!");
    runtime::Halt(1);
  }
  runtime::WriteLn("And that's enough!");
}

void StartUp() {
  g_set_up = SetUp{};
  magazine::MouseReset();
  magazine::WriteContentFile();
  SetPlayerConfiguration();
  runtime::WriteLn("PLAYER uses ULTRASND enviroment");
  for (int i = 0; i < kStartPauseRetraces; ++i) display::WaitRetrace();
  // Must come before ReadSwitches, or it would undo /+; for the same reason the mouse reset comes
  // before /- clears MousePresent.
  magazine::EliteFlag = 0;
  runtime::WriteLn("KROL diskmag implementation v1.25\xE4\xE1");
  if (magazine::MousePresent == 1) runtime::WriteLn("  Mouse found!");
  ReadSwitches();
  runtime::WriteLn("  For NO mouse use switch /-");
  runtime::WriteLn();
  CheckMemory();
  player::LoadModule("3.xm", 0, 1);  // no tune only means no music
  display::SetTextMode();
  player::StartPlayback(255, 0, 1);
  g_set_up.playing = true;
  // Installed once the music plays; later steps, such as reading the logo, can still end in a
  // fatal file error.
  runtime::SetExitProc(UndoAfterFatalError);
  for (std::uint8_t entry = 1; entry <= 3; ++entry) display::SetDacColour(entry, 0, 0, 0);
  magazine::ArticleTable = runtime::GetMem(magazine::kArticleTableBytes);
  display::BackBuffer = runtime::GetMem(display::kBackBufferBytes);
  display::FillBytes(display::BackBuffer, 0, display::kBackBufferBytes);
  magazine::OpenContent();
  display::SetPlanarScreen();
  g_set_up.graphics = true;
  display::LoadFont();
  display::SetStartupPalette();
  runtime::Randomize();
  display::DrawPicture();
  ReadLogo();
  display::DrawLowerBands();
  magazine::MenuSel = 3;
  magazine::MenuPage = 1;
  magazine::MouseSetRows(95, 315);
  magazine::MouseSetColumns(0, 632);
  display::StartRain();
  display::DrawStatusLine();
  magazine::FlushKeyboard();
  magazine::MouseRead();
  magazine::MouseSave();
  magazine::MouseHide();
  magazine::DrawEliteIndicator();
}

void ShutDown() {
  magazine::MouseHide();
  display::ClosingDimming();
  display::ClosingWipe();
  display::ClosingFade();
  display::StopRain();
  player::StopPlayback();
  player::FreeModule();
  // Cleared right after the release, so the exit procedure, still installed here, would not free
  // the module a second time.
  g_set_up.playing = false;
  runtime::FreeMem(magazine::ArticleTable, magazine::kArticleTableBytes);
  runtime::FreeMem(display::BackBuffer, display::kBackBufferBytes);
  display::SetTextMode();
  g_set_up.graphics = false;
  magazine::CloseContent();
  runtime::SetExitProc({});
  runtime::WriteLn();
  runtime::WriteLn("KROL diskmag was put together by the KROL crew - thanks for reading!");
  runtime::WriteLn("Next issue: when it is done, as always.");
  runtime::WriteLn("whoops whoos no time to finish hurry hurry");
  runtime::WriteLn("go be happy");
  runtime::Halt(0);
}

}  // namespace shell
