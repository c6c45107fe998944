/*
 * The constructor settles the real target and makes an empty temporary file; the caller fills
 * path() and then calls Commit, which renames it, or Abandon, which deletes it. Whichever comes
 * first clears open_, so later calls and the destructor do nothing more.
 */
#include "host/files/replacing_file.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace host {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void Fail(const fs::path& target, const std::string& why) {
  throw std::runtime_error("cannot write " + target.string() + ": " + why);
}

// The mask can only be read by setting it, so it is put back at once. A mask of 022 gives 0644.
mode_t CreationMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

ReplacingFile::ReplacingFile(const fs::path& target) : target_(target) {
  fs::path real = target;
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) Fail(target, "it is a directory");
    if (!S_ISREG(st.st_mode)) {
      in_place_ = true;
      write_path_ = target;
      return;
    }
    // A link keeps pointing where it did: the file it names is the one replaced.
    std::error_code ec;
    real = fs::canonical(target, ec);
    if (ec) real = target;
    // Renaming needs write permission on the directory only, so without this test a read-only file
    // would be replaced.
    if (::access(real.c_str(), W_OK) != 0) Fail(target, std::strerror(errno));
  } else if (errno != ENOENT) {
    Fail(target, std::strerror(errno));
  }
  // rename works only within one file system, hence the target's own directory.
  const fs::path dir = real.has_parent_path() ? real.parent_path() : fs::path(".");
  std::string pattern = (dir / ("." + real.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) Fail(target, std::strerror(errno));
  // As a newly created file would be, or as the file it replaces was.
  ::fchmod(fd, st.st_mode != 0 ? (st.st_mode & 07777) : CreationMode());
  ::close(fd);
  write_path_ = pattern;
  target_ = real;
}

ReplacingFile::~ReplacingFile() {
  Abandon();
}

void ReplacingFile::Commit() {
  if (!open_) return;
  open_ = false;
  if (in_place_) return;
  if (::rename(write_path_.c_str(), target_.c_str()) != 0) {
    // Taken before unlink, which may change errno.
    const std::string why = std::strerror(errno);
    ::unlink(write_path_.c_str());
    Fail(target_, why);
  }
}

void ReplacingFile::Abandon() {
  if (!open_) return;
  open_ = false;
  if (!in_place_) ::unlink(write_path_.c_str());
}

}  // namespace host
