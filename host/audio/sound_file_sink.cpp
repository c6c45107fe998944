#include "host/audio/sound_file_sink.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <string>

#include "host/audio/plain_wav.h"
#include "host/audio/sndfile_library.h"

namespace host {

namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

int SoundFileSink::FormatFor(const std::filesystem::path& path) {
  struct Type {
    const char* extension;
    int format;
  };
  static constexpr Type kTypes[] = {
      {".wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
      {".aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
      {".aif", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
      {".au", SF_FORMAT_AU | SF_FORMAT_PCM_16},
      {".caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16},
      {".w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16},
      {".flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
      {".ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
      {".mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
  };
  const std::string extension = Lower(path.extension().string());
  for (const Type& t : kTypes) {
    if (extension == t.extension) return t.format;
  }
  return 0;
}

SoundFileSink::SoundFileSink(const std::filesystem::path& path, int rate,
                             std::optional<std::uint64_t> expected_frames)
    : path_(path), rate_(rate) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 2;
  info.format = FormatFor(path);
  if (info.format == 0) {
    throw std::runtime_error("cannot tell the sound file type of \"" + path.string() +
                             "\" (use .wav, .flac, .ogg, .aiff, .au, .caf, .w64 or .mp3)");
  }
  // A WAV file that might pass 4 GiB starts as RF64 with the request to fall back to WAV below
  // that size, so a long recording never wraps its size fields; one known to stay below it is
  // written here.
  const bool wav = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV;
  const bool plain = wav && expected_frames && *expected_frames < kPlainWavFrames;
  if (!plain) {
    try {
      library_ = &LoadSndfile();
    } catch (const std::runtime_error& e) {
      throw std::runtime_error("cannot create \"" + path.string() + "\": " + e.what());
    }
    if (!library_->format_check(&info)) {
      throw std::runtime_error("this build cannot write sound files of the type of \"" +
                               path.string() + "\"");
    }
  }
  // MPEG audio knows nine rates only. Asked first, because the library would otherwise empty an
  // existing file (and leak its encoder) before it refuses the rate.
  static constexpr int kMpegRates[] = {8000,  11025, 12000, 16000, 22050,
                                       24000, 32000, 44100, 48000};
  if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG &&
      std::find(std::begin(kMpegRates), std::end(kMpegRates), rate) == std::end(kMpegRates)) {
    throw std::runtime_error("cannot create \"" + path.string() + "\" at " + std::to_string(rate) +
                             " Hz: MP3 files take 8000, 11025, 12000, 16000, 22050, 24000, "
                             "32000, 44100 or 48000 Hz");
  }
  output_ = std::make_unique<ReplacingFile>(path);
  // Opened without truncating: the file is new and empty already, and on some file systems
  // (ext4) a truncated file is flushed to disk when it closes, which costs the writer time.
  const int fd = ::open(output_->path().c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    const std::string reason = std::strerror(errno);
    output_.reset();
    throw std::runtime_error("cannot create \"" + path.string() + "\": " + reason);
  }
  if (plain) {
    // The header with the sizes the file is to have; put right at the end if it gets another.
    plain_fd_ = fd;
    declared_frames_ = *expected_frames;
    const auto header = PlainWavHeader(rate, declared_frames_);
    if (!WriteAll(plain_fd_, header.data(), header.size())) {
      const std::string reason = std::strerror(errno);
      Close();
      output_.reset();
      throw std::runtime_error("cannot create \"" + path.string() + "\": " + reason);
    }
    return;
  }
  if (wav) info.format = SF_FORMAT_RF64 | SF_FORMAT_PCM_16;
  file_ = library_->open_fd(fd, SFM_WRITE, &info, /*close_desc=*/SF_TRUE);
  if (file_ == nullptr) {
    const std::string reason = library_->strerror(nullptr);
    ::close(fd);
    output_.reset();
    throw std::runtime_error("cannot create \"" + path.string() + "\": " + reason);
  }
  if (wav) library_->command(file_, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
}

SoundFileSink::~SoundFileSink() {
  Close();
}

void SoundFileSink::Write(const std::int16_t* frames, std::size_t count) {
  if ((file_ == nullptr && plain_fd_ < 0) || count == 0) return;
  if (gathered_.capacity() == 0) gathered_.reserve(2 * kGatherFrames);
  while (count > 0) {
    const std::size_t take = std::min(count, kGatherFrames - gathered_.size() / 2);
    gathered_.insert(gathered_.end(), frames, frames + 2 * take);
    frames += 2 * take;
    count -= take;
    if (gathered_.size() / 2 == kGatherFrames) WriteGathered();
  }
}

void SoundFileSink::WriteGathered() {
  const std::size_t count = gathered_.size() / 2;
  if (count == 0) return;
  if (plain_fd_ >= 0) {
    const bool written = WriteFrames(plain_fd_, gathered_.data(), count);
    gathered_.clear();
    if (!written) Fail("cannot write", std::strerror(errno));
    written_frames_ += count;
    return;
  }
  const sf_count_t written =
      library_->writef_short(file_, gathered_.data(), static_cast<sf_count_t>(count));
  gathered_.clear();
  if (written != static_cast<sf_count_t>(count)) Fail("cannot write", library_->strerror(file_));
}

void SoundFileSink::Fail(const std::string& what, const std::string& reason) {
  Discard();  // a cut-off file would pass for a short recording
  throw std::runtime_error(what + " \"" + path_.string() + "\": " + reason);
}

void SoundFileSink::Finish() {
  if (plain_fd_ >= 0) {
    WriteGathered();
    if (written_frames_ != declared_frames_) {
      // Another length than announced: the header takes the real one (a file past what 32-bit
      // sizes say keeps the largest). A pipe keeps what it was sent, as from any writer.
      const auto header = PlainWavHeader(rate_, std::min(written_frames_, kPlainWavFrames - 1));
      if (::pwrite(plain_fd_, header.data(), header.size(), 0) !=
              static_cast<ssize_t>(header.size()) &&
          errno != ESPIPE) {
        Fail("cannot complete", std::strerror(errno));
      }
    }
    const int result = ::close(plain_fd_);
    plain_fd_ = -1;
    if (result != 0) {
      const std::string reason = std::strerror(errno);
      output_->Abandon();
      throw std::runtime_error("cannot complete \"" + path_.string() + "\": " + reason);
    }
    output_->Commit();
    return;
  }
  if (file_ == nullptr) return;
  WriteGathered();
  const int result = library_->close(file_);
  file_ = nullptr;
  if (result != 0) {
    output_->Abandon();
    throw std::runtime_error("cannot complete \"" + path_.string() + "\"");
  }
  output_->Commit();
}

void SoundFileSink::Close() {
  if (plain_fd_ >= 0) ::close(plain_fd_);
  plain_fd_ = -1;
  if (file_ != nullptr) library_->close(file_);
  file_ = nullptr;
}

void SoundFileSink::Discard() {
  gathered_.clear();
  if (file_ == nullptr && plain_fd_ < 0) return;
  Close();
  output_->Abandon();
}

}  // namespace host
