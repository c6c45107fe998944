// Sound files.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "host/audio/sound_file_sink.h"
#include "tests/support/temp_dir.h"

namespace host {
namespace {

// Interleaved stereo test signal, two samples per frame: left climbs by 7, right falls by 5, so
// swapped channels or a shifted frame show up in a comparison. The arithmetic is done in size_t
// and wraps, and the narrowing brings it back: frame 0 gives -20000 and 20000, frame 4,999 gives
// 14993 and -4995. Beyond frame 7,538 the left value no longer fits 16 bits and wraps round.
std::vector<std::int16_t> Ramp(std::size_t frames) {
  std::vector<std::int16_t> s;
  for (std::size_t i = 0; i < frames; ++i) {
    s.push_back(static_cast<std::int16_t>(i * 7 - 20'000));
    s.push_back(static_cast<std::int16_t>(20'000 - i * 5));
  }
  return s;
}

TEST(SoundFileSinkTest, LosslessTypesReadBackExactly) {
  krol_test::TempDir dir{"krol-sinks"};
  const std::vector<std::int16_t> frames = Ramp(5'000);
  // The upper-case name is there so that choosing the type by extension is also tested without
  // regard to case.
  for (const char* name : {"out.wav", "OUT.FLAC", "out.aiff", "out.au", "out.caf", "out.w64"}) {
    SCOPED_TRACE(name);
    const std::filesystem::path file = dir.path() / name;
    {
      SoundFileSink sink(file, 44'100);
      sink.Write(frames.data(), 3'000);
      // Write counts frames but its pointer moves in samples: 3,000 stereo frames are 6,000
      // samples. Splitting the data checks that a second call continues where the first ended.
      sink.Write(frames.data() + 6'000, 2'000);
      sink.Finish();
    }
    // libsndfile wants the format field zero when it opens a file that describes itself, so the
    // struct is cleared first.
    SF_INFO info{};
    SNDFILE* in = sf_open(file.c_str(), SFM_READ, &info);
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(info.samplerate, 44'100);
    EXPECT_EQ(info.channels, 2);
    // Fatal on a mismatch, because the buffer below holds exactly 5,000 frames of two samples.
    ASSERT_EQ(info.frames, 5'000);
    std::vector<std::int16_t> back(10'000);
    EXPECT_EQ(sf_readf_short(in, back.data(), 5'000), 5'000);
    sf_close(in);
    EXPECT_EQ(back, frames);
  }
}

// A WAV file of known length is written without the library: the same bytes as the library's
// plain PCM WAV file, and the header tells the real length when another came.
TEST(SoundFileSinkTest, AWavFileOfKnownLengthIsThePlainFileTheLibraryWrites) {
  krol_test::TempDir dir{"krol-sinks"};
  const std::vector<std::int16_t> frames = Ramp(5'000);
  const std::filesystem::path library_file = dir.path() / "library.wav";
  {
    SF_INFO info{};
    info.samplerate = 48'000;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* out = sf_open(library_file.c_str(), SFM_WRITE, &info);
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(sf_writef_short(out, frames.data(), 5'000), 5'000);
    // Closing completes the header and flushes the data, so the reference file must be closed
    // before its bytes are compared.
    sf_close(out);
  }
  const auto bytes = [](const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
  };
  // 5,000 frames are written each time, so these declare the exact length, one too long, one too
  // short and zero; all four must give the same bytes.
  for (const std::uint64_t declared : {5'000u, 6'000u, 4'000u, 0u}) {
    SCOPED_TRACE(declared);
    // The name is reused, so from the second pass on the sink also has to replace a finished file.
    const std::filesystem::path file = dir.path() / "ours.wav";
    {
      SoundFileSink sink(file, 48'000, declared);
      sink.Write(frames.data(), 1'234);
      sink.Write(frames.data() + 2 * 1'234, 5'000 - 1'234);
      sink.Finish();
    }
    EXPECT_EQ(bytes(file), bytes(library_file));
  }
  {
    SoundFileSink sink(dir.path() / "given-up.wav", 48'000, 5'000);
    sink.Write(frames.data(), 5'000);
    // All the declared frames have arrived, yet without Finish the file must still not appear.
    sink.Discard();
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "given-up.wav"));
}

TEST(SoundFileSinkTest, CompressedFilesHaveTheirLengthAndUnknownTypesAreRefused) {
  krol_test::TempDir dir{"krol-sinks"};
  const std::filesystem::path file = dir.path() / "out.ogg";
  const std::vector<std::int16_t> frames = Ramp(22'050);
  {
    // This type is lossy, so only the rate and the frame count are compared, not the samples.
    SoundFileSink sink(file, 22'050);
    sink.Write(frames.data(), 22'050);
    sink.Finish();
  }
  SF_INFO info{};
  SNDFILE* in = sf_open(file.c_str(), SFM_READ, &info);
  ASSERT_NE(in, nullptr);
  sf_close(in);
  EXPECT_EQ(info.samplerate, 22'050);
  EXPECT_EQ(info.frames, 22'050);
  EXPECT_THROW(SoundFileSink(dir.path() / "out.xyz", 44'100), std::runtime_error);
  // A missing parent directory is an error; the sink does not create it.
  EXPECT_THROW(SoundFileSink(dir.path() / "no" / "such" / "dir.wav", 44'100), std::runtime_error);
  EXPECT_EQ(SoundFileSink::FormatFor("a.Wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  EXPECT_EQ(SoundFileSink::FormatFor("noextension"), 0);
}

// An unfinished file never takes the name: a new name stays free, an existing file keeps its
// bytes, and no temporary file is left beside it.
TEST(SoundFileSinkTest, AGivenUpFileLeavesTheNameAsItWas) {
  krol_test::TempDir dir{"krol-sinks"};
  const std::vector<std::int16_t> frames = Ramp(1'000);
  // The temporary stream closes at the end of this statement, so the seven bytes are on disk
  // before any sink opens.
  std::ofstream(dir.path() / "earlier.wav") << "earlier";
  for (const char* name : {"gone.wav", "earlier.wav", "dropped.wav"}) {
    SCOPED_TRACE(name);
    // The sink lives for one pass only, so its destructor has run before the checks after the
    // loop.
    SoundFileSink sink(dir.path() / name, 44'100);
    sink.Write(frames.data(), 1'000);
    if (std::string(name) != "dropped.wav") sink.Discard();  // else: destroyed unfinished
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "gone.wav"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "dropped.wav"));
  EXPECT_EQ(std::filesystem::file_size(dir.path() / "earlier.wav"), 7u);
  // Only earlier.wav may remain; a count of one also catches a leftover temporary file under
  // whatever name.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
  {
    SoundFileSink sink(dir.path() / "kept.wav", 44'100);
    sink.Write(frames.data(), 1'000);
    sink.Finish();
    sink.Discard();  // too late: the file is complete
  }
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "kept.wav"));
  // A rate MP3 cannot take is refused before anything is touched: no new file, and an existing
  // one keeps its bytes.
  EXPECT_THROW(SoundFileSink(dir.path() / "odd.mp3", 12'345), std::runtime_error);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "odd.mp3"));
  std::ofstream(dir.path() / "old.mp3") << "old";
  EXPECT_THROW(SoundFileSink(dir.path() / "old.mp3", 12'345), std::runtime_error);
  EXPECT_EQ(std::filesystem::file_size(dir.path() / "old.mp3"), 3u);
}

}  // namespace
}  // namespace host
