/*
 * Resets all state, starts up, then alternates between menu and chosen article until the last key
 * is Esc, tested after both, and shuts down.
 */
#include "shell/krol.h"

#include "display/program_data.h"
#include "magazine/article_pager.h"
#include "magazine/keyboard_input.h"
#include "magazine/menu.h"
#include "shell/startup.h"

namespace shell {

void KrolMain() {
  ResetProgramState();
  display::PlaceProgramData();
  StartUp();
  do {
    const std::uint16_t slot = magazine::RunMenu();
    if (magazine::KeyChar == magazine::kCharEnter) magazine::ShowArticle(slot);
  } while (magazine::KeyChar != magazine::kCharEsc);
  ShutDown();
}

}  // namespace shell
