// Writing an output file without ever losing what the path held before: the new content goes
// to a temporary file beside the target and takes the target's name only when it is complete.
// An interrupted or failed write leaves an existing file of that name as it was, and nothing
// but the program's own temporary file is ever removed. A path that exists and is not a
// regular file (a device, a FIFO) is written in place and never removed; a directory is
// refused.
#pragma once

#include <filesystem>

namespace host {

class ReplacingFile {
 public:
  // Throws std::runtime_error naming the target and the reason when it cannot be written.
  explicit ReplacingFile(const std::filesystem::path& target);
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // Where to write the content.
  const std::filesystem::path& path() const { return write_path_; }
  const std::filesystem::path& target() const { return target_; }
  bool in_place() const { return in_place_; }
  // The content is complete: it takes the target's name. Throws when it cannot.
  void Commit();
  // The content is given up: the temporary file goes (a path written in place stays).
  void Abandon();

 private:
  std::filesystem::path target_;
  std::filesystem::path write_path_;
  bool in_place_ = false;
  bool open_ = true;
};

}  // namespace host
