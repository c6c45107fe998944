// Writes every fuzz target's seed inputs as files: OUT/<target>/<name>.
//   krol_fuzz_seeds OUT SOURCE_DIR
#include <filesystem>
#include <fstream>
#include <iostream>

#include "tests/fuzz/seeds/seed_inputs.h"

// Exit code 2 means wrong arguments, 1 a seed that could not be written. Seeds already in OUT are
// overwritten, and others there stay.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: krol_fuzz_seeds OUT SOURCE_DIR\n";
    return 2;
  }
  const std::filesystem::path out = argv[1];
  for (const std::string& target : krol_fuzz::TargetNames()) {
    std::filesystem::create_directories(out / target);
    for (const auto& [name, bytes] : krol_fuzz::SeedInputs(target, argv[2])) {
      std::ofstream file(out / target / name, std::ios::binary | std::ios::trunc);
      file.write(reinterpret_cast<const char*>(bytes.data()),
                 static_cast<std::streamsize>(bytes.size()));
      // A failed open is caught here too, since writing to an unopened stream sets its error
      // state.
      if (!file) {
        std::cerr << "cannot write " << (out / target / name) << "\n";
        return 1;
      }
    }
  }
  return 0;
}
