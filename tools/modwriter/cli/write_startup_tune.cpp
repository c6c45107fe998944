// write_startup_tune OUT.xm: writes the magazine's start-up tune (see startup_tune.h).
#include <fstream>
#include <iostream>

#include "tools/modwriter/startup_tune.h"

// Writes the built-in start-up tune as XM bytes to the given path; a wrong argument count returns
// 2, and a failed open or write returns 1, since either leaves the stream failed.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: write_startup_tune OUT.xm\n";
    return 2;
  }
  const std::vector<std::uint8_t> bytes = modwriter::WriteXm(modwriter::StartupTune());
  std::ofstream out(argv[1], std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::cerr << "write_startup_tune: cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
