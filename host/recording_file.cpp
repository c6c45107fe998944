/*
 * Pairs a ReplacingFile with a stream on its temporary path: Open sets up both, and Close ends the
 * stream, then commits or abandons the file. `output_` is non-null only between the two.
 */
#include "host/recording_file.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace host {

std::string RecordingFile::Open(const std::filesystem::path& file) {
  try {
    output_ = std::make_unique<ReplacingFile>(file);
  } catch (const std::exception& e) {
    return e.what();
  }
  out_.open(output_->path(), std::ios::binary | std::ios::trunc);
  if (!out_) {
    output_.reset();
    return "cannot write " + file.string() + ": " + std::strerror(errno);
  }
  return "";
}

std::string RecordingFile::Close() {
  if (!output_) return "";
  out_.close();
  std::string error;
  // Catches earlier write errors as well as a failing last flush, because the stream's error state
  // persists.
  if (!out_) {
    error = "writing " + output_->target().string() + " failed";
    output_->Abandon();
  } else {
    try {
      output_->Commit();
    } catch (const std::exception& e) {
      error = e.what();
    }
  }
  output_.reset();
  return error;
}

}  // namespace host
