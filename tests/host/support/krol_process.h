// Runs the `krol` launcher as a child process and collects what it says and returns, and
// prepares run directories with the files the build put beside the magazine.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace krol_test {

struct ProcessResult {
  int exit_code = -1;  // -1: did not exit normally
  std::string out;
  std::string err;
};

struct ProcessOptions {
  // "NAME=value" entries added to (or replacing in) the test's own environment.
  std::vector<std::string> environment;
  // Names removed from the environment.
  std::vector<std::string> unset;
};

// Runs the launcher with these arguments and waits for it.
ProcessResult RunKrol(const std::vector<std::string>& args, const ProcessOptions& options = {});

// Starts the launcher without waiting; Wait() collects it.
class KrolProcess {
 public:
  KrolProcess(const std::vector<std::string>& args, const ProcessOptions& options);
  ~KrolProcess();
  bool Running();
  ProcessResult Wait();
  int pid() const { return pid_; }

 private:
  int pid_ = -1;
  std::filesystem::path out_file_, err_file_;
  bool done_ = false;
  ProcessResult result_;
};

// The directory the build prepared for the magazine (logo and tunes).
std::filesystem::path PreparedRunDir();
// Copies the prepared files (not a left-over "shit.stf") into `dir`.
void CopyPreparedFiles(const std::filesystem::path& dir);

std::string ReadFile(const std::filesystem::path& file);
std::vector<std::string> Lines(const std::string& text);

}  // namespace krol_test
