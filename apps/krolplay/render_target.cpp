#include "apps/krolplay/render_target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace krolplay {

namespace {

// A FIFO or a device: written in place, as a stream.
bool IsStreamPath(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

// Opens `path` for writing; failures name `shown`, the file the user gave.
int OpenForWriting(const std::filesystem::path& path, const std::filesystem::path& shown) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    throw std::runtime_error("cannot write " + shown.string() + ": " + std::strerror(errno));
  }
  return fd;
}

}  // namespace

RenderTarget::RenderTarget(const std::filesystem::path& path, int rate, bool raw,
                           std::optional<std::uint64_t> frames)
    : rate_(rate) {
  const bool wav = host::SoundFileSink::FormatFor(path) == host::SoundFileSink::FormatFor("a.wav");
  if (path == "-") {
    stream_ = std::make_unique<StreamSink>(STDOUT_FILENO, rate, raw);
  } else if ((raw || wav) && IsStreamPath(path)) {
    // The sound-file library cannot write a WAV file into a pipe; a stream can.
    raw_fd_ = OpenForWriting(path, path);
    stream_ = std::make_unique<StreamSink>(raw_fd_, rate, raw);
  } else if (raw) {
    raw_file_ = std::make_unique<host::ReplacingFile>(path);
    raw_fd_ = OpenForWriting(raw_file_->path(), path);  // new and empty
    stream_ = std::make_unique<StreamSink>(raw_fd_, rate, true);
  } else {
    file_ = std::make_unique<host::SoundFileSink>(path, rate, frames);
  }
}

RenderTarget::~RenderTarget() {
  if (raw_fd_ >= 0) ::close(raw_fd_);
}

void RenderTarget::Write(const std::int16_t* frames, std::size_t count) {
  if (file_) {
    file_->Write(frames, count);
  } else {
    stream_->Write(frames, count);
  }
  frames_ += count;
}

void RenderTarget::Complete() {
  if (file_) return file_->Finish();
  stream_->Finish();
  const int fd = std::exchange(raw_fd_, -1);
  if (raw_file_ == nullptr) {  // standard output stays open; a pipe or device is closed
    if (fd >= 0) ::close(fd);
    return;
  }
  if (::close(fd) != 0) {
    raw_file_->Abandon();
    throw std::runtime_error("cannot complete " + raw_file_->target().string() + ": " +
                             std::strerror(errno));
  }
  raw_file_->Commit();
}

void RenderTarget::Discard() {
  if (file_) file_->Discard();
  if (raw_file_) {
    if (raw_fd_ >= 0) ::close(raw_fd_);
    raw_fd_ = -1;
    raw_file_->Abandon();
  }
}

}  // namespace krolplay
