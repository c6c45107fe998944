// The magazine program: start-up, the main loop of menu and pager, and the shutdown.
// Launchers run it as a DOS program: runtime::RunProgram(dos, args, shell::KrolMain).
#pragma once

namespace shell {

// The whole program from entry to exit. Ends through runtime::Halt (exit code 0 after Esc in
// the menu, 1 when memory is short) or a fatal file error (the DOS error, 100 or 101).
void KrolMain();

}  // namespace shell
