// A fresh directory of one run's own under the host's temporary directory, removed with
// everything in it when the object goes.
#pragma once

#include <filesystem>
#include <string_view>

namespace host {

class PrivateDirectory {
 public:
  // Throws std::runtime_error when it cannot be made.
  explicit PrivateDirectory(std::string_view prefix);
  ~PrivateDirectory();
  PrivateDirectory(const PrivateDirectory&) = delete;
  PrivateDirectory& operator=(const PrivateDirectory&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace host
