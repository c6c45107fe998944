// Writes a sound file, its type chosen by the file name's extension: .wav, .aiff/.aif, .au,
// .caf, .w64 and .flac as 16-bit PCM, .ogg as Vorbis, .mp3 where the library has an encoder.
// A .wav file that may grow past 4 GiB is written as RF64 that the library turns into a plain
// (extensible-format) WAV file when it closes below that size; one known to stay below it is a
// plain PCM WAV file from the start, written here without the library (see sndfile_library.h).
// The content is written under a temporary name and takes the file's name once complete (see
// ReplacingFile): a failed or given-up file leaves what the name held before untouched.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/audio/sink.h"
#include "host/files/replacing_file.h"

struct sf_private_tag;

namespace host {

struct SndfileLibrary;

class SoundFileSink : public AudioSink {
 public:
  // Throws std::runtime_error when the type is unknown or the file cannot be created.
  // `expected_frames`: how long the file will be, when the caller knows.
  SoundFileSink(const std::filesystem::path& path, int rate,
                std::optional<std::uint64_t> expected_frames = std::nullopt);
  ~SoundFileSink() override;
  SoundFileSink(const SoundFileSink&) = delete;
  SoundFileSink& operator=(const SoundFileSink&) = delete;

  int rate() const override { return rate_; }
  // Throws std::runtime_error when the file cannot take the frames (a full disk); the
  // unfinished file is given up first. Frames are gathered and written in large pieces, so the
  // failure may show on a later write or on Finish.
  void Write(const std::int16_t* frames, std::size_t count) override;
  // Completes the file and gives it its name; later writes are ignored. Throws when it cannot
  // (the unfinished file is given up).
  void Finish() override;
  // Gives the file up unfinished: the name keeps what it held before.
  void Discard();

  // The library's format code for a file name, or 0 when no type matches its extension.
  static int FormatFor(const std::filesystem::path& path);

 private:
  // Frames gathered before they go to the file: many small writes cost the system far more
  // than a few large ones.
  static constexpr std::size_t kGatherFrames = 65'536;
  void WriteGathered();
  void Close();
  [[noreturn]] void Fail(const std::string& what, const std::string& reason);

  std::filesystem::path path_;
  std::unique_ptr<ReplacingFile> output_;
  int rate_;
  // Either a plain WAV file written here, or a file of the library's.
  int plain_fd_ = -1;
  std::uint64_t declared_frames_ = 0;  // in the plain file's header
  std::uint64_t written_frames_ = 0;
  const SndfileLibrary* library_ = nullptr;
  sf_private_tag* file_ = nullptr;
  std::vector<std::int16_t> gathered_;
};

}  // namespace host
