// Writes a sound file, its type chosen by the file name's extension: .wav, .aiff/.aif, .au,
// .caf, .w64 and .flac as 16-bit PCM, .ogg as Vorbis, .mp3 where the library has an encoder.
#pragma once

#include <filesystem>

#include "host/audio/sink.h"

struct sf_private_tag;

namespace host {

class SoundFileSink : public AudioSink {
 public:
  // Throws std::runtime_error when the type is unknown or the file cannot be created (a file
  // the failed attempt created is removed again).
  SoundFileSink(const std::filesystem::path& path, int rate);
  ~SoundFileSink() override;
  SoundFileSink(const SoundFileSink&) = delete;
  SoundFileSink& operator=(const SoundFileSink&) = delete;

  int rate() const override { return rate_; }
  // Throws std::runtime_error when the file cannot take the frames (a full disk); the
  // unfinished file is removed first.
  void Write(const std::int16_t* frames, std::size_t count) override;
  // Completes the file; later writes are ignored. A file that cannot be completed is removed.
  void Finish() override;
  // Gives the file up unfinished: closes it and removes it.
  void Discard();

  // The library's format code for a file name, or 0 when no type matches its extension.
  static int FormatFor(const std::filesystem::path& path);

 private:
  std::filesystem::path path_;
  int rate_;
  sf_private_tag* file_ = nullptr;
};

}  // namespace host
