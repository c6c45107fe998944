/*
 * Makes a uniquely named directory in the constructor and deletes the whole tree in the
 * destructor.
 */
#include "host/files/private_directory.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace host {

PrivateDirectory::PrivateDirectory(std::string_view prefix) {
  std::error_code ec;
  const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  std::string pattern =
      ((ec ? std::filesystem::path("/tmp") : base) / (std::string(prefix) + "-XXXXXX")).string();
  // mkdtemp writes the name it chose over the X's in `pattern`, which then is the path.
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot make a private directory like " + pattern + ": " +
                             std::strerror(errno));
  }
  path_ = pattern;
}

PrivateDirectory::~PrivateDirectory() {
  std::error_code ignored;
  // The error_code form reports failure without throwing, as a destructor must not.
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace host
