// The --record script file of a run: written under a temporary name beside the target, which
// it takes when the run has ended and the script is complete, so that a failed run never
// replaces an earlier recording of that name with a broken one.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "host/files/replacing_file.h"

namespace host {

class RecordingFile {
 public:
  // Returns "" or why the file cannot be written.
  std::string Open(const std::filesystem::path& file);
  std::ostream* stream() { return &out_; }
  bool is_open() const { return output_ != nullptr; }
  // Completes the file; returns "" or what went wrong (the name then keeps what it held).
  std::string Close();

 private:
  std::unique_ptr<ReplacingFile> output_;
  std::ofstream out_;
};

}  // namespace host
