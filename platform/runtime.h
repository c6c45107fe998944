// The program language's runtime as the magazine uses it, on top of DOS (INT 21h): console text,
// untyped files of record size 1 whose failures end the program, heap blocks, command-line
// arguments and random numbers. Program code calls these; they reach DOS only through pc::Int.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc.h"

namespace platform {
class Dos;
}

namespace runtime {

using pc::FarPtr;

// Starts `body` as a DOS program on `dos`'s machine with these arguments (passed through
// unchanged): DOS builds the PSP and environment, the runtime's start-up code sets up the data
// area, stack and heap, then `body` runs. Returns the exit code (from Halt, a fatal I/O error, or
// 0 when `body` returns).
int RunProgram(platform::Dos& dos, const std::vector<std::string>& args,
               const std::function<void()>& body);

// ---- Console (code page 865 bytes, through DOS to standard output) ----
void Write(std::string_view text);
void WriteLn(std::string_view text = {});

// ---- Termination ----
[[noreturn]] void Halt(std::uint8_t code);
// The program's exit procedure: when the program ends through Halt or a fatal I/O error, the
// runtime takes the installed procedure (clearing it, so it runs at most once) and calls it
// before the error report is printed and before the exit code goes back to DOS. The program
// uses it to undo what it set up (hooked vectors, timer, video mode). Not called when the
// program body simply returns. An empty function removes it. Cleared at program start.
void SetExitProc(std::function<void()> proc);

// ---- Files, record size 1 ----
// Any failure ends the program at once: a one-line report on the console and the DOS error
// number as exit code; 100 for a short read, 101 for a short write.
struct File {
  std::string name;
  std::uint16_t handle = 0;
  bool open = false;
};
// Access mode for Reset (DOS open mode 0 read, 1 write, 2 read/write); 2 at program start.
extern std::uint8_t FileMode;
void Assign(File& f, std::string_view name);
void Rewrite(File& f);  // create or truncate (3Ch)
void Reset(File& f);    // open with FileMode (3Dh)
void BlockWrite(File& f, FarPtr buffer, std::uint16_t count);
void BlockRead(File& f, FarPtr buffer, std::uint16_t count);
// The form with a result variable: returns the count actually read; a short read is no error.
std::uint16_t BlockReadCount(File& f, FarPtr buffer, std::uint16_t count);
void Seek(File& f, std::uint32_t position);
std::uint32_t FileSize(File& f);
void Close(File& f);
void Erase(File& f);

// ---- Heap (inside the program's memory block, at most 300,000 bytes) ----
FarPtr GetMem(std::uint16_t size);
void FreeMem(FarPtr block, std::uint16_t size);
// Sum of all free heap blocks, in bytes.
std::uint32_t MemAvail();

// ---- Data that the executable carries (its initialised data segment) ----
// Reserves `size` bytes of the program image's data area and copies `bytes` there; returns
// its address. Called by program start-up code for the embedded assets.
FarPtr ImageData(const void* bytes, std::uint16_t size);

// ---- Arguments ----
int ParamCount();
std::string ParamStr(int index);  // 1..ParamCount()

// ---- Random numbers ----
void Randomize();                           // seed from the DOS time of day (INT 21h 2Ch)
std::uint16_t Random(std::uint16_t range);  // 0..range-1

}  // namespace runtime
