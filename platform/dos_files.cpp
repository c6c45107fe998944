// File services over the one host directory that stands for the current directory.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/dos.h"

namespace platform {

namespace {

// DOS names reach at most this many bytes (then the terminating zero).
constexpr std::uint32_t kMaxNameBytes = 255;

std::uint16_t ErrorFromErrno(int error) {
  switch (error) {
    case ENOENT:
      return dos_error::kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return dos_error::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return dos_error::kTooManyOpenFiles;
    default:
      // Permission, read-only host file system and any other host I/O failure.
      return dos_error::kAccessDenied;
  }
}

char FoldCase(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Letters match in either case; other bytes (code page 865 against the host's names) only as
// they are.
bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return FoldCase(x) == FoldCase(y);
         });
}

// A plain file name: no drive, no directory, no way up, no control characters.
bool IsPlainName(const std::string& name) {
  if (name.empty() || name.find_first_of("/\\:") != std::string::npos) return false;
  if (name.find("..") != std::string::npos || name == ".") return false;
  return std::none_of(name.begin(), name.end(),
                      [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

bool IsReadOnly(const struct stat& st) {
  return (st.st_mode & S_IWUSR) == 0;
}

void SetResult(Regs& r, std::uint16_t error, std::uint16_t ax) {
  r.set_carry(error != 0);
  r.ax = error != 0 ? error : ax;
}

// Host file access at a position, through lseek and then read or write rather than pread and
// pwrite: the WebAssembly runtime's pread and pwrite take the offset's low 32 bits as a signed
// number and drop the rest, so from 2 GiB up they would reach another place in the file (at
// 4 GiB - 1, the descriptor's own position), where lseek takes the whole offset.
ssize_t ReadAt(int fd, std::uint8_t* into, std::size_t count, std::uint64_t at) {
  if (::lseek(fd, static_cast<off_t>(at), SEEK_SET) < 0) return -1;
  return ::read(fd, into, count);
}

ssize_t WriteAt(int fd, const std::uint8_t* from, std::size_t count, std::uint64_t at) {
  if (::lseek(fd, static_cast<off_t>(at), SEEK_SET) < 0) return -1;
  return ::write(fd, from, count);
}

}  // namespace

static std::string Folded(std::string name) {
  for (char& c : name) c = FoldCase(c);
  return name;
}

Dos::Lookup Dos::FindIn(const std::filesystem::path& directory, const std::string& name) {
  // The exact spelling wins; otherwise the first match in either case, in name order.
  std::error_code ec;
  std::string found;
  bool link = false;        // from the directory listing, without another look at the file
  std::error_code unknown;  // a type that cannot be read counts as no link
  for (const auto& entry : std::filesystem::directory_iterator(directory, ec)) {
    const std::string host = entry.path().filename().string();
    if (host == name) {
      found = host;
      link = entry.is_symlink(unknown);
      break;
    }
    if (SameName(host, name) && (found.empty() || host < found)) {
      found = host;
      link = entry.is_symlink(unknown);
    }
  }
  if (ec) return Lookup{dos_error::kPathNotFound, {}, false};
  if (found.empty()) return Lookup{0, directory / name, false};

  const std::filesystem::path path = directory / found;
  Lookup lookup{0, path, true};
  if (link) {
    // A link that sits in the directory is followed wherever it points (a user links a tune
    // in); a file it reaches outside the directory is only read, never written or replaced.
    const std::filesystem::path target = std::filesystem::weakly_canonical(path, ec);
    const std::filesystem::path inside = target.lexically_relative(directory);
    lookup.linkedOut = ec || inside.empty() || *inside.begin() == ".." || inside == ".";
  }
  return lookup;
}

Dos::Lookup Dos::Resolve(FarPtr name_at) {
  std::string name;
  for (std::uint32_t i = 0;; ++i) {
    if (i > kMaxNameBytes) return Lookup{dos_error::kPathNotFound, {}, false};
    const char c = static_cast<char>(machine_.Read8(name_at.Linear() + i));
    if (c == '\0') break;
    name.push_back(c);
  }
  if (!IsPlainName(name)) return Lookup{dos_error::kPathNotFound, {}, false};
  if (private_.empty()) return FindIn(directory_, name);

  // The run's own files first; then the shared ones it has not deleted. A new file is made
  // in the private directory.
  const Lookup own = FindIn(private_, name);
  if (own.error != 0 || own.exists) return own;
  if (hidden_.count(Folded(name)) > 0) return own;
  Lookup shared = FindIn(directory_, name);
  if (shared.error != 0 || !shared.exists) return own;
  shared.shared = true;
  return shared;
}

int Dos::FreeHandle() const {
  for (int h = 0; h < kHandleCount; ++h) {
    if (handles_[h].kind == HandleKind::kFree) return h;
  }
  return -1;
}

Dos::Handle* Dos::ValidHandle(std::uint16_t number) {
  if (number >= kHandleCount || handles_[number].kind == HandleKind::kFree) return nullptr;
  return &handles_[number];
}

void Dos::SetJftEntry(int number) {
  if (psp_ == 0) return;
  // Entries as DOS keeps them: the system file table slot, FFh for an unused handle.
  static constexpr std::uint8_t kDeviceSlots[5] = {0x01, 0x01, 0x01, 0x00, 0x02};
  std::uint8_t slot = 0xFF;
  if (handles_[number].kind == HandleKind::kFile) {
    slot = static_cast<std::uint8_t>(number);
  } else if (handles_[number].kind != HandleKind::kFree) {
    slot = number < 5 ? kDeviceSlots[number] : 0x01;
  }
  machine_.Write8(std::uint32_t{psp_} * 16 + 0x18 + static_cast<std::uint32_t>(number), slot);
}

void Dos::ResetStandardHandles() {
  for (int h = 0; h < 5; ++h) {
    if (handles_[h].kind == HandleKind::kFile) ::close(handles_[h].fd);
    handles_[h] =
        Handle{h < 3 ? HandleKind::kConsole : HandleKind::kNullDevice, -1, 2, 0, false, {}};
  }
}

void Dos::CloseFiles() {
  for (Handle& h : handles_) {
    if (h.kind == HandleKind::kFile) {
      ::close(h.fd);
      h = Handle{};
    }
  }
}

void Dos::Create(Regs& r) {
  // Volume labels and directories cannot be created as files.
  if (r.cx & 0x18) return SetResult(r, dos_error::kAccessDenied, 0);
  const Lookup found = Resolve(FarPtr{r.dx, r.ds});
  if (found.error != 0) return SetResult(r, found.error, 0);
  const int number = FreeHandle();
  if (number < 0) return SetResult(r, dos_error::kTooManyOpenFiles, 0);

  // Replacing a file outside the directory through a link is refused; with a private directory
  // the new file is the run's own, as for any shared file.
  if (found.linkedOut && !found.shared) return SetResult(r, dos_error::kAccessDenied, 0);
  int fd = -1;
  if (found.exists) {
    struct stat st {};
    if (::stat(found.path.c_str(), &st) != 0) return SetResult(r, ErrorFromErrno(errno), 0);
    // The read-only attribute is the owner-write bit, whoever runs us (root included).
    if (!S_ISREG(st.st_mode) || IsReadOnly(st)) return SetResult(r, dos_error::kAccessDenied, 0);
    if (found.shared) {
      // The new, empty file is the run's own and hides the shared one.
      const std::filesystem::path own = private_ / found.path.filename();
      fd = ::open(own.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
    } else {
      fd = ::open(found.path.c_str(), O_RDWR | O_TRUNC | O_CLOEXEC | O_NOCTTY);
      if (fd >= 0 && disk_free_) *disk_free_ += static_cast<std::uint64_t>(st.st_size);
    }
  } else {
    // With the read-only attribute the file refuses later opens for writing; this handle still
    // writes, as in DOS.
    const mode_t mode = (r.cx & 0x01) ? 0444 : 0666;
    fd = ::open(found.path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
  }
  if (fd < 0) return SetResult(r, ErrorFromErrno(errno), 0);
  hidden_.erase(Folded(found.path.filename().string()));
  handles_[number] = Handle{HandleKind::kFile, fd, 2, 0, false, {}};
  SetJftEntry(number);
  SetResult(r, 0, static_cast<std::uint16_t>(number));
}

void Dos::Open(Regs& r) {
  const std::uint8_t access = r.al() & 0x07;  // sharing and inheritance bits are ignored
  if (access > 2) return SetResult(r, dos_error::kInvalidAccess, 0);
  const Lookup found = Resolve(FarPtr{r.dx, r.ds});
  if (found.error != 0) return SetResult(r, found.error, 0);
  const int number = FreeHandle();
  if (number < 0) return SetResult(r, dos_error::kTooManyOpenFiles, 0);
  if (!found.exists) return SetResult(r, dos_error::kFileNotFound, 0);

  struct stat st {};
  if (::stat(found.path.c_str(), &st) != 0) return SetResult(r, ErrorFromErrno(errno), 0);
  // Directories, devices and pipes are not files a program can open here.
  if (!S_ISREG(st.st_mode)) return SetResult(r, dos_error::kAccessDenied, 0);
  if (access != 0 && IsReadOnly(st)) return SetResult(r, dos_error::kAccessDenied, 0);
  if (access != 0 && found.linkedOut && private_.empty()) {
    return SetResult(r, dos_error::kAccessDenied, 0);
  }
  static constexpr int kFlags[3] = {O_RDONLY, O_WRONLY, O_RDWR};
  // Through a link that leads out of the directory the file is read where it is; the first
  // write copies it into the run's own directory.
  const int flags = found.linkedOut ? O_RDONLY : kFlags[access];
  int fd = ::open(found.path.c_str(), flags | O_CLOEXEC | O_NOCTTY);
  bool copy_on_write = found.linkedOut && access != 0;
  if (fd < 0 && access != 0 && found.shared &&
      (errno == EACCES || errno == EPERM || errno == EROFS)) {
    // A shared file the user cannot write (an installed copy): read where it is until the
    // first write copies it into the run's own directory.
    fd = ::open(found.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    copy_on_write = true;
  }
  if (fd < 0) return SetResult(r, ErrorFromErrno(errno), 0);
  handles_[number] =
      Handle{HandleKind::kFile, fd, access, 0, copy_on_write, found.path.filename().string()};
  SetJftEntry(number);
  SetResult(r, 0, static_cast<std::uint16_t>(number));
}

void Dos::Close(Regs& r) {
  Handle* h = ValidHandle(r.bx);
  if (h == nullptr) return SetResult(r, dos_error::kInvalidHandle, 0);
  if (h->kind == HandleKind::kFile) ::close(h->fd);
  *h = Handle{};
  SetJftEntry(r.bx);
  SetResult(r, 0, r.ax);
}

void Dos::Read(Regs& r) {
  Handle* h = ValidHandle(r.bx);
  if (h == nullptr) return SetResult(r, dos_error::kInvalidHandle, 0);
  // The console has no input here: reading it finds the end of the input.
  if (h->kind != HandleKind::kFile) return SetResult(r, 0, 0);
  if (h->access == 1) return SetResult(r, dos_error::kAccessDenied, 0);

  std::vector<std::uint8_t> buffer(r.cx);
  std::size_t done = 0;
  while (done < buffer.size()) {
    const ssize_t n = ReadAt(h->fd, buffer.data() + done, buffer.size() - done,
                             std::uint64_t{h->position} + done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && done == 0) return SetResult(r, ErrorFromErrno(errno), 0);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  // Into memory as the CPU would store it: linearly from DS:DX, through any device window.
  machine_.WriteBlock(FarPtr{r.dx, r.ds}.Linear(), buffer.data(), done);
  machine_.Advance(kDosByteCost * done);
  h->position += static_cast<std::uint32_t>(done);
  SetResult(r, 0, static_cast<std::uint16_t>(done));
}

std::uint32_t Dos::WritableBytes(const Handle& h, std::uint32_t count) {
  if (!disk_free_) return count;
  struct stat st {};
  if (::fstat(h.fd, &st) != 0) return 0;
  const std::uint64_t end_limit = static_cast<std::uint64_t>(st.st_size) + *disk_free_;
  if (h.position >= end_limit) return 0;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(count, end_limit - h.position));
}

void Dos::Truncate(Handle& h) {
  // A write of zero bytes sets the file's end at the current position.
  struct stat st {};
  if (::fstat(h.fd, &st) != 0) return;
  const auto old_size = static_cast<std::uint64_t>(st.st_size);
  std::uint64_t position = h.position;
  if (disk_free_ && position > old_size) position = std::min(position, old_size + *disk_free_);
  if (::ftruncate(h.fd, static_cast<off_t>(position)) != 0) return;
  if (disk_free_) *disk_free_ = *disk_free_ + old_size - position;
}

void Dos::Write(Regs& r) {
  Handle* h = ValidHandle(r.bx);
  if (h == nullptr) return SetResult(r, dos_error::kInvalidHandle, 0);
  std::vector<std::uint8_t> buffer(r.cx);
  machine_.ReadBlock(FarPtr{r.dx, r.ds}.Linear(), buffer.data(), buffer.size());
  if (h->kind == HandleKind::kConsole) {
    Console(std::string_view(reinterpret_cast<const char*>(buffer.data()), buffer.size()));
    return SetResult(r, 0, r.cx);
  }
  if (h->kind == HandleKind::kNullDevice) return SetResult(r, 0, r.cx);
  if (h->access == 0) return SetResult(r, dos_error::kAccessDenied, 0);
  if (h->copy_on_write && !CopyOnWrite(*h)) return SetResult(r, dos_error::kAccessDenied, 0);
  if (r.cx == 0) {
    Truncate(*h);
    return SetResult(r, 0, 0);
  }

  struct stat st {};
  const bool sized = disk_free_ && ::fstat(h->fd, &st) == 0;
  const std::uint32_t allowed = WritableBytes(*h, r.cx);
  std::size_t done = 0;
  while (done < allowed) {
    const ssize_t n =
        WriteAt(h->fd, buffer.data() + done, allowed - done, std::uint64_t{h->position} + done);
    if (n < 0 && errno == EINTR) continue;
    // A full disk is a short write, not an error.
    if (n < 0 && done == 0 && errno != ENOSPC) return SetResult(r, ErrorFromErrno(errno), 0);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  if (sized) {
    const std::uint64_t end = std::uint64_t{h->position} + done;
    const auto old_size = static_cast<std::uint64_t>(st.st_size);
    if (end > old_size) *disk_free_ -= end - old_size;
  }
  machine_.Advance(kDosByteCost * done);
  h->position += static_cast<std::uint32_t>(done);
  SetResult(r, 0, static_cast<std::uint16_t>(done));
}

void Dos::Delete(Regs& r) {
  const Lookup found = Resolve(FarPtr{r.dx, r.ds});
  if (found.error != 0) return SetResult(r, found.error, 0);
  if (!found.exists) return SetResult(r, dos_error::kFileNotFound, 0);
  struct stat st {};
  if (::stat(found.path.c_str(), &st) != 0) return SetResult(r, ErrorFromErrno(errno), 0);
  if (!S_ISREG(st.st_mode) || IsReadOnly(st)) return SetResult(r, dos_error::kAccessDenied, 0);
  if (!private_.empty()) {
    // Gone for this run; a shared file of that name stays for the others.
    if (!found.shared && ::unlink(found.path.c_str()) != 0) {
      return SetResult(r, ErrorFromErrno(errno), 0);
    }
    hidden_.insert(Folded(found.path.filename().string()));
    return SetResult(r, 0, r.ax);
  }
  struct stat link {};
  const bool is_link = ::lstat(found.path.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
  if (::unlink(found.path.c_str()) != 0) return SetResult(r, ErrorFromErrno(errno), 0);
  if (disk_free_ && !is_link && st.st_nlink == 1) {
    *disk_free_ += static_cast<std::uint64_t>(st.st_size);
  }
  SetResult(r, 0, r.ax);
}

bool Dos::CopyOnWrite(Handle& h) {
  const std::filesystem::path own = private_ / h.name;
  std::error_code ec;
  if (!std::filesystem::exists(own, ec)) {
    // Through the open handle: the file it reads is the one copied.
    const int out = ::open(own.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (out < 0) return false;
    std::vector<std::uint8_t> buffer(65536);
    std::uint64_t at = 0;
    bool good = true;
    while (good) {
      const ssize_t n = ReadAt(h.fd, buffer.data(), buffer.size(), at);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        good = n == 0;
        break;
      }
      good = ::write(out, buffer.data(), static_cast<std::size_t>(n)) == n;
      at += static_cast<std::uint64_t>(n);
    }
    if (::close(out) != 0 || !good) {
      ::unlink(own.c_str());
      return false;
    }
  }
  const int fd = ::open(own.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  ::close(h.fd);
  h.fd = fd;
  h.copy_on_write = false;
  return true;
}

void Dos::Seek(Regs& r) {
  Handle* h = ValidHandle(r.bx);
  if (h == nullptr) return SetResult(r, dos_error::kInvalidHandle, 0);
  if (r.al() > 2) return SetResult(r, dos_error::kInvalidFunction, 0);
  // Positions are 32-bit and wrap. Any position past the end is allowed, as in DOS: reads find
  // nothing and writes extend the file.
  const std::uint32_t distance = (std::uint32_t{r.cx} << 16) | r.dx;
  std::uint32_t base = 0;
  if (r.al() == 1) base = h->position;
  if (r.al() == 2 && h->kind == HandleKind::kFile) {
    struct stat st {};
    if (::fstat(h->fd, &st) != 0) return SetResult(r, ErrorFromErrno(errno), 0);
    base = static_cast<std::uint32_t>(st.st_size);
  }
  if (h->kind == HandleKind::kFile) h->position = base + distance;
  r.dx = static_cast<std::uint16_t>(h->position >> 16);
  SetResult(r, 0, static_cast<std::uint16_t>(h->position & 0xFFFF));
}

}  // namespace platform
