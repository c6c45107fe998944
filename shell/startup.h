// The program's start-up and shutdown, step by step, and the clean-up after a fatal error.
#pragma once

namespace shell {

// Console phase to the finished screen; ends the program with code 1 when memory is short.
void StartUp();
// Prints the free heap memory and ends the program with code 1 below 200,000 bytes.
void CheckMemory();
// Closing effects, everything released in reverse order, farewell lines, exit code 0.
[[noreturn]] void ShutDown();

// Puts every subsystem's state back to how the program image starts.
void ResetProgramState();

}  // namespace shell
