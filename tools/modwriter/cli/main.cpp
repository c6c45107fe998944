// modwriter SCORE OUT.mod: compiles a text score (see score.h) into a MOD file; an output name
// ending in ".s3m" gets the same music as an S3M file.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "tools/modwriter/s3m_writer.h"
#include "tools/modwriter/score.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: modwriter SCORE OUT.mod|OUT.s3m\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "modwriter: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  try {
    const modwriter::Module module = modwriter::CompileScore(text.str());
    const std::string target = argv[2];
    const bool s3m = target.size() >= 4 && (target.substr(target.size() - 4) == ".s3m" ||
                                            target.substr(target.size() - 4) == ".S3M");
    const std::vector<std::uint8_t> bytes =
        s3m ? modwriter::WriteS3m(modwriter::S3mFromMod(module)) : modwriter::WriteMod(module);
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      std::cerr << "modwriter: cannot write " << argv[2] << "\n";
      return 1;
    }
  } catch (const std::exception& e) {
    std::cerr << "modwriter: " << argv[1] << ": " << e.what() << "\n";
    return 1;
  }
  return 0;
}
