// Where a render goes: a sound file (written under a temporary name until complete), bare PCM
// into a file, or WAV or bare PCM on standard output. Every file of a playlist goes into the
// one target, one after another.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "apps/krolplay/output.h"
#include "host/audio/sink.h"
#include "host/audio/sound_file_sink.h"
#include "host/files/replacing_file.h"

namespace krolplay {

class RenderTarget : public host::AudioSink {
 public:
  // "-" is standard output. Throws std::runtime_error when the target cannot be written.
  // `frames`: the length of the whole render, when known.
  RenderTarget(const std::filesystem::path& path, int rate, bool raw,
               std::optional<std::uint64_t> frames);
  ~RenderTarget() override;
  RenderTarget(const RenderTarget&) = delete;
  RenderTarget& operator=(const RenderTarget&) = delete;

  int rate() const override { return rate_; }
  void Write(const std::int16_t* frames, std::size_t count) override;
  // Nothing: a file's end is not the target's (Complete is).
  void Finish() override {}
  // Completes the target; throws when it cannot.
  void Complete();
  // Gives it up: a file keeps what it held before.
  void Discard();
  std::uint64_t frames() const { return frames_; }

 private:
  int rate_;
  std::uint64_t frames_ = 0;
  std::unique_ptr<host::SoundFileSink> file_;
  std::unique_ptr<host::ReplacingFile> raw_file_;
  int raw_fd_ = -1;
  std::unique_ptr<StreamSink> stream_;
};

}  // namespace krolplay
