// Entry points of the fuzz targets: one input each, on a fresh emulated PC where a machine is
// involved. A broken promise (a vector, mask, timer or card register left changed, a leaked DOS
// block, an exit code no path gives) aborts with a message, so the fuzzer records the input;
// the regression test runs the kept inputs through the same functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace krol_fuzz {

// A module file through LoadModule, two seconds of playback and FreeModule. The length of the
// input picks the upload mode and the timer (length mod 4: DMA and card timer, programmed I/O
// and card timer, DMA and PC timer, programmed I/O and PC timer), so every input also runs one
// of the four paths the magazine and krolplay can take.
int RunModuleInput(const std::uint8_t* data, std::size_t size);
// The same run; returns the load result.
std::uint8_t RunModuleFile(const std::uint8_t* data, std::size_t size);

// The magazine with a damaged logo and content file. Input: two bytes (little-endian) giving
// the length of "Krol3.Rix" (its bytes are raw plane data no branch looks at, so they are a
// fixed pattern), the rest is the content file the program opens as "Shit.Stf". The program
// starts, every menu item is opened and paged to its end, and Esc ends it.
int RunMagazineInput(const std::uint8_t* data, std::size_t size);
// The input form above for a logo length and a content file.
std::vector<std::uint8_t> MagazineInput(std::uint16_t logoBytes,
                                        const std::vector<std::uint8_t>& content);

// A krol input script through the parser; a parsed script must read back the same from its
// formatted lines.
int RunScriptInput(const std::uint8_t* data, std::size_t size);

// A command line (arguments separated by NUL bytes) through both launchers' option parsers.
int RunOptionsInput(const std::uint8_t* data, std::size_t size);

// Aborts with `what` when `ok` is false.
void Require(bool ok, const std::string& what);

}  // namespace krol_fuzz
