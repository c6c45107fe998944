// The krolplay command as a process: exit codes of failed loads and bad command lines, render
// lengths, --info, odd file names, failed outputs.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/player/player_songs.h"
#include "tests/support/temp_dir.h"
#include "tools/modwriter/mod_writer.h"
#include "tools/modwriter/xm_writer.h"

namespace {

namespace fs = std::filesystem;

class KrolplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef KROLPLAY_PATH
    program_ = KROLPLAY_PATH;
#else
    GTEST_SKIP() << "built without the krolplay command";
#endif
  }
  void Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(dir_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  // Runs krolplay with `args`; returns its exit code, with its output in out_ and err_.
  // `prefix` goes before the command in the shell (limits, environment).
  int Run(const std::string& args, const std::string& prefix = "") {
    const std::string command = prefix + "'" + program_.string() + "' " + args + " >'" +
                                (dir_ / "out.txt").string() + "' 2>'" +
                                (dir_ / "err.txt").string() + "' </dev/null";
    const int status = std::system(command.c_str());
    out_ = Read("out.txt");
    err_ = Read("err.txt");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Read(const std::string& name) {
    std::ifstream in(dir_ / name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Frames of a 16-bit stereo WAV file, from its data chunk's size.
  std::uint64_t WavFrames(const std::string& name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (std::size_t i = 12; i + 8 <= bytes.size();) {
      const std::uint32_t size =
          static_cast<std::uint8_t>(bytes[i + 4]) | static_cast<std::uint8_t>(bytes[i + 5]) << 8 |
          static_cast<std::uint8_t>(bytes[i + 6]) << 16 |
          static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[i + 7])) << 24;
      if (std::string(&bytes[i], 4) == "data") return size / 4;
      i += 8 + size + (size & 1);
    }
    return 0;
  }
  // The frames of a sound file as the sound-file library reads them (empty when it cannot).
  std::vector<std::int16_t> Samples(const std::string& name) {
    SF_INFO info{};
    SNDFILE* in = sf_open((dir_ / name).c_str(), SFM_READ, &info);
    if (in == nullptr) return {};
    std::vector<std::int16_t> samples(static_cast<std::size_t>(info.frames) * 2);
    sf_readf_short(in, samples.data(), info.frames);
    sf_close(in);
    return samples;
  }
  std::string Path(const std::string& name) {
    return "'" + (dir_ / name).string() + "'";
  }

  fs::path program_;
  krol_test::TempDir temp_{"krolplay-test"};
  const fs::path& dir_ = temp_.path();
  std::string out_, err_;
};

TEST_F(KrolplayTest, FailedLoadsReportAndExitWithTheResult) {
  Write("text.txt", std::vector<std::uint8_t>(3000, 'x'));
  const std::vector<std::uint8_t> mod = modwriter::WriteMod(player_test::EveryChannelPlays(4));
  Write("cut.mod", std::vector<std::uint8_t>(mod.begin(), mod.begin() + 2000));
  EXPECT_EQ(Run(Path("missing.mod") + " --info"), 1);
  EXPECT_NE(err_.find("missing.mod"), std::string::npos) << err_;
  EXPECT_EQ(Run(Path("text.txt") + " --info"), 4);
  EXPECT_NE(err_.find("text.txt: not a module"), std::string::npos) << err_;
  // A short file warns and still plays what was loaded.
  EXPECT_EQ(Run(Path("cut.mod") + " --render " + Path("cut.wav") + " --seconds 0.5"), 0);
  EXPECT_NE(err_.find("warning"), std::string::npos) << err_;
  EXPECT_EQ(WavFrames("cut.wav"), 22050u);
}

TEST_F(KrolplayTest, RenderLengthsAndInfo) {
  // One pattern of 64 rows at speed 6, tempo 125: the first row at 0.12 s, then 64 rows of
  // 0.12 s, so the song comes round at 7.8 s and repeats from 0.12 s.
  Write("song.mod", modwriter::WriteMod(player_test::EveryChannelPlays(4)));
  ASSERT_EQ(Run(Path("song.mod") + " --info"), 0) << err_;
  EXPECT_NE(out_.find("format:       MOD"), std::string::npos) << out_;
  EXPECT_NE(out_.find("channels:     4 declared, 4 used"), std::string::npos) << out_;
  EXPECT_NE(out_.find("duration:     0:07.800"), std::string::npos) << out_;
  EXPECT_NE(out_.find("samples:      1, 32 bytes"), std::string::npos) << out_;

  ASSERT_EQ(Run(Path("song.mod") + " --render " + Path("a.wav")), 0) << err_;
  EXPECT_EQ(WavFrames("a.wav"), static_cast<std::uint64_t>((7.8 + 2.0) * 44100 + 0.5));
  ASSERT_EQ(Run(Path("song.mod") + " --render " + Path("b.wav") + " --loops 2 --rate 22050"), 0);
  EXPECT_EQ(WavFrames("b.wav"), static_cast<std::uint64_t>((7.8 + 2 * 7.68 + 2.0) * 22050 + 0.5));
  ASSERT_EQ(Run(Path("song.mod") + " --render " + Path("c.wav") + " --seconds 1.25 --pc-timer"), 0);
  EXPECT_EQ(WavFrames("c.wav"), 55125u);
}

TEST_F(KrolplayTest, BadCommandLinesExitWithTheUsageCode) {
  Write("song.mod", modwriter::WriteMod(player_test::EveryChannelPlays(4)));
  // Not the codes of failed loads (1, 3, 4, 5), and never a hang on a length that is no number.
  for (const char* args : {"--bogus", "--mute 0", "--solo 1-", "--mute 1 --solo 2", "--loops -1",
                           "--seconds 0", "--seconds -1", "--seconds nan", "--seconds inf",
                           "--seconds 1e30", "--seconds 2x", "--rate 100", "--loops 101"}) {
    SCOPED_TRACE(args);
    EXPECT_EQ(Run(Path("song.mod") + " --render " + Path("x.wav") + " " + args), 120);
    EXPECT_FALSE(err_.empty());
    EXPECT_FALSE(fs::exists(dir_ / "x.wav"));
  }
  EXPECT_EQ(Run("--help"), 0);
  EXPECT_NE(out_.find("--render"), std::string::npos);
}

TEST_F(KrolplayTest, AFailedOutputSaysSoAndLeavesNoFileBehind) {
  Write("song.mod", modwriter::WriteMod(player_test::EveryChannelPlays(4)));
  EXPECT_EQ(Run(Path("song.mod") + " --render " + Path("d.xyz") + " --seconds 1"), 121);
  EXPECT_NE(err_.find("d.xyz"), std::string::npos) << err_;
  EXPECT_EQ(Run(Path("song.mod") + " --render " + Path("no/such/dir.wav") + " --seconds 1"), 121);
  // A disk that fills up half-way: the file is cut off by the size limit and must go.
  EXPECT_EQ(Run("--seconds 30 --render " + Path("full.wav") + " " + Path("song.mod"),
                "trap '' XFSZ; ulimit -f 64; "),
            121);
  EXPECT_NE(err_.find("cannot write"), std::string::npos) << err_;
  EXPECT_FALSE(fs::exists(dir_ / "full.wav"));
}

TEST_F(KrolplayTest, AnyHostFileNamePlaysAndNoCopyIsLeftBehind) {
  modwriter::Module upper = player_test::EveryChannelPlays(4);
  upper.title = "upper";
  modwriter::Module lower = upper;
  lower.title = "lower";
  // x.mod differs from X.MOD only in case; some names need a link under a name DOS can take.
  const char* const names[] = {"my song.mod", "a\\b.mod", "c:d.mod", "\xc3\x86\xc3\x98.mod",
                               "two..dots",   "X.MOD",    "x.mod"};
  for (const char* name : names) {
    Write(name, modwriter::WriteMod(std::string(name) == "x.mod" ? lower : upper));
  }
  fs::create_directory(dir_ / "tmp");
  for (const char* name : names) {
    SCOPED_TRACE(name);
    ASSERT_EQ(Run(Path(name) + " --info", "TMPDIR=" + Path("tmp") + " "), 0) << err_;
    const bool isLower = std::string(name) == "x.mod";
    EXPECT_NE(out_.find(isLower ? "title:        lower" : "title:        upper"), std::string::npos)
        << out_;
    EXPECT_TRUE(fs::is_empty(dir_ / "tmp"));
  }
}

// A module given through a symbolic link (to a name with spaces and non-ASCII letters, in
// another directory) plays as the file's bytes; a huge file under a name DOS cannot take is
// read where it is, not copied: with the file size limited to 32 KiB, any copy would fail.
TEST_F(KrolplayTest, LinksAndNamesDosCannotTakeAreReadWhereTheyAre) {
  fs::create_directory(dir_ / "elsewhere");
  modwriter::Module m = player_test::EveryChannelPlays(4);
  m.title = "linked";
  Write("elsewhere/My Tune \xc3\x86.mod", modwriter::WriteMod(m));
  fs::create_symlink(dir_ / "elsewhere" / "My Tune \xc3\x86.mod", dir_ / "link.mod");
  fs::create_symlink(dir_ / "link.mod", dir_ / "a\\link:to a link.mod");
  fs::create_directory(dir_ / "tmp");
  for (const char* name : {"link.mod", "a\\link:to a link.mod"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(Run(Path(name) + " --info", "TMPDIR=" + Path("tmp") + " "), 0) << err_;
    EXPECT_NE(out_.find("title:        linked"), std::string::npos) << out_;
    EXPECT_TRUE(fs::is_empty(dir_ / "tmp"));
  }

  { std::ofstream(dir_ / "huge:file.bin").put('x'); }
  fs::resize_file(dir_ / "huge:file.bin", std::uintmax_t{2} << 30);  // sparse: 2 GiB of zeros
  EXPECT_EQ(Run(Path("huge:file.bin") + " --info",
                "trap '' XFSZ; ulimit -f 64; TMPDIR=" + Path("tmp") + " "),
            4)
      << err_;
  EXPECT_TRUE(fs::is_empty(dir_ / "tmp"));
}

TEST_F(KrolplayTest, AnUltrasndThatNamesNoCardWarnsOfTheSilence) {
  Write("song.mod", modwriter::WriteMod(player_test::EveryChannelPlays(4)));
  for (const char* value : {"''", "garbage"}) {
    SCOPED_TRACE(value);
    EXPECT_EQ(
        Run(Path("song.mod") + " --seconds 0.5 --render " + Path("s.wav") + " --ultrasnd " + value),
        0);
    EXPECT_NE(err_.find("stays silent"), std::string::npos) << err_;
  }
  EXPECT_EQ(Run(Path("song.mod") + " --seconds 0.5 --render " + Path("s.wav")), 0);
  EXPECT_EQ(err_, "");
}

TEST_F(KrolplayTest, NamesFromTheFileCannotCommandTheTerminal) {
  modwriter::Module m = player_test::EveryChannelPlays(4);
  m.title =
      "a\x1b]0;x\x07"
      "b\x7f";
  m.samples[0].name = "\x1b[2Jwipe";
  Write("names.mod", modwriter::WriteMod(m));
  ASSERT_EQ(Run(Path("names.mod") + " --info --dump"), 0) << err_;
  EXPECT_NE(out_.find("title:        a.]0;x.b.\n"), std::string::npos) << out_;
  EXPECT_NE(out_.find("\".[2Jwipe\""), std::string::npos) << out_;
  EXPECT_EQ(out_.find_first_of("\x1b\x07\x7f"), std::string::npos);
}

TEST_F(KrolplayTest, DumpShowsTheDecodedCellsWithTheirCommandNames) {
  modwriter::Module m = player_test::EveryChannelPlays(4);
  m.patterns[0].at(1, 2) = {214, 1, 0xF, 0x03};
  m.patterns[0].at(2, 0) = {0, 0, 0xE, 0x62};
  m.patterns[0].at(2, 1) = {0, 0, 0x4, 0x37};
  Write("dump.mod", modwriter::WriteMod(m));
  ASSERT_EQ(Run(Path("dump.mod") + " --dump"), 0) << err_;
  EXPECT_NE(out_.find("orders: 00\n"), std::string::npos) << out_;
  const std::string none = "7F                    00 FF";
  EXPECT_NE(out_.find("00 | 40 00 " + none + " | 40 00 " + none + " | 40 00 " + none + " | 40 00 " +
                      none + "\n"),
            std::string::npos)
      << out_;
  EXPECT_NE(out_.find("01 | FF FF " + none + " | FF FF " + none +
                      " | 50 00 0F Fxx speed          03 FF | FF FF " + none + "\n"),
            std::string::npos)
      << out_;
  EXPECT_NE(out_.find("02 | FF FF 16 E6x loop           02 FF | FF FF 04 4xy vibrato        37 FF"),
            std::string::npos)
      << out_;
}

// A playlist plays in order; a file that fails is reported and skipped, and the exit status is
// the first failure's load result.
TEST_F(KrolplayTest, APlaylistSkipsWhatFailsAndSaysSo) {
  modwriter::Module a = player_test::EveryChannelPlays(4);
  a.title = "first";
  modwriter::Module b = a;
  b.title = "second";
  Write("a.mod", modwriter::WriteMod(a));
  Write("b.mod", modwriter::WriteMod(b));
  Write("text.txt", std::vector<std::uint8_t>(3000, 'x'));
  fs::create_directory(dir_ / "folder");
  const std::string list = Path("a.mod") + " " + Path("missing.mod") + " " + Path("folder") + " " +
                           Path("text.txt") + " " + Path("b.mod");
  EXPECT_EQ(Run(list + " --info"), 1);
  const std::size_t first = out_.find("title:        first");
  const std::size_t second = out_.find("title:        second");
  ASSERT_NE(first, std::string::npos) << out_;
  EXPECT_NE(second, std::string::npos) << out_;
  EXPECT_LT(first, second);
  EXPECT_NE(err_.find("missing.mod: No such file or directory"), std::string::npos) << err_;
  EXPECT_NE(err_.find("folder: Is a directory"), std::string::npos) << err_;
  EXPECT_NE(err_.find("text.txt: not a module this player can load (it reads"), std::string::npos)
      << err_;
  // Both songs go into one render, one after the other.
  EXPECT_EQ(Run(Path("a.mod") + " " + Path("text.txt") + " " + Path("b.mod") +
                " --seconds 0.5 --render " + Path("two.wav")),
            4);
  EXPECT_EQ(WavFrames("two.wav"), 44100u);
  EXPECT_NE(out_.find("wrote " + (dir_ / "two.wav").string() + " (0:01.0)"), std::string::npos)
      << out_;
  // --shuffle plays each file once; a seed gives the same order every time.
  std::string orders[2];
  for (std::string& order : orders) {
    ASSERT_EQ(Run("--shuffle --seed 7 --info " + Path("a.mod") + " " + Path("b.mod") + " " +
                  Path("a.mod") + " " + Path("b.mod")),
              0);
    for (std::size_t at = 0; (at = out_.find("title:        ", at)) != std::string::npos; ++at) {
      order += out_[at + 14];
    }
  }
  EXPECT_EQ(orders[0], orders[1]);
  EXPECT_EQ(std::count(orders[0].begin(), orders[0].end(), 'f'), 2) << orders[0];
  EXPECT_EQ(std::count(orders[0].begin(), orders[0].end(), 's'), 2) << orders[0];
}

// Standard output takes a WAV stream the sound-file library reads, or bare PCM; the quiet
// option keeps the "wrote" line back.
TEST_F(KrolplayTest, StandardOutputTakesWavOrRawPcm) {
  Write("song.mod", modwriter::WriteMod(player_test::EveryChannelPlays(4)));
  ASSERT_EQ(Run(Path("song.mod") + " --seconds 0.5 --render -"), 0) << err_;
  // Through a pipe, which cannot go back to fix the header.
  const std::string pipe = "'" + program_.string() + "' " + Path("song.mod") +
                           " --seconds 0.5 --render - -q | cat >" + Path("piped.wav");
  ASSERT_EQ(std::system(pipe.c_str()), 0);
  EXPECT_EQ(Samples("piped.wav").size(), 2u * 22050);
  ASSERT_EQ(Run(Path("song.mod") + " --seconds 0.5 --render " + Path("file.wav")), 0);
  EXPECT_EQ(Samples("piped.wav"), Samples("file.wav"));
  ASSERT_EQ(Run(Path("song.mod") + " --seconds 0.5 --render - --raw -q"), 0);
  EXPECT_EQ(out_.size(), 22050u * 4);
  EXPECT_EQ(err_, "");
  const std::vector<std::int16_t> wav = Samples("file.wav");
  EXPECT_EQ(std::memcmp(out_.data(), wav.data(), out_.size()), 0);
  // A FIFO is written in place, as a stream, and stays a FIFO.
  const std::string fifo = "mkfifo " + Path("fifo.wav") + " && { cat " + Path("fifo.wav") + " >" +
                           Path("from-fifo.wav") + " & '" + program_.string() + "' " +
                           Path("song.mod") + " --seconds 0.5 -q --render " + Path("fifo.wav") +
                           " && wait; }";
  ASSERT_EQ(std::system(fifo.c_str()), 0);
  EXPECT_TRUE(fs::is_fifo(dir_ / "fifo.wav"));
  EXPECT_EQ(Samples("from-fifo.wav"), Samples("file.wav"));
  ASSERT_EQ(Run("--version"), 0);
  EXPECT_EQ(out_.rfind("krolplay ", 0), 0u) << out_;
}

// Mute and solo are heard: the channels played alone add up to the whole song, and muting them
// all leaves only the idle voices' constant level. (Not to the sample: a muted channel makes
// fewer card writes, so the others' writes come a few microseconds earlier.)
TEST_F(KrolplayTest, SoloedChannelsAddUpToTheWholeSong) {
  modwriter::Module m = player_test::EveryChannelPlays(4);
  m.samples.push_back(player_test::LoopedWave(64, 40));
  m.patterns[0].at(0, 1) = {214, 2, 0, 0};
  m.patterns[0].at(0, 3) = {856, 2, 0, 0};
  Write("song.mod", modwriter::WriteMod(m));
  const std::string common = Path("song.mod") + " --seconds 0.5 --separation 100 --render ";
  const auto render = [&](const std::string& args) {
    EXPECT_EQ(Run(common + Path("x.wav") + " " + args), 0) << err_;
    return Samples("x.wav");
  };
  const std::vector<std::int16_t> all = render("");
  const std::vector<std::int16_t> none = render("--mute 1-4");
  std::vector<std::vector<std::int16_t>> solos;
  for (int c = 1; c <= 4; ++c) solos.push_back(render("--solo " + std::to_string(c)));
  const std::vector<std::int16_t> three = render("--mute 2");
  ASSERT_EQ(all.size(), 2u * 22050);
  // Each render holds the idle voices once: a sum of n renders holds them n - 1 times too many.
  const auto relativeError = [&](const std::vector<std::int16_t>& whole,
                                 const std::vector<int>& parts) {
    double error = 0, energy = 0;
    for (std::size_t i = 0; i < whole.size(); ++i) {
      double sum = -static_cast<double>(parts.size() - 1) * none[i];
      for (int p : parts) sum += solos[static_cast<std::size_t>(p)][i];
      error += (sum - whole[i]) * (sum - whole[i]);
      energy += static_cast<double>(whole[i]) * whole[i];
    }
    return std::sqrt(error / energy);
  };
  EXPECT_LT(relativeError(all, {0, 1, 2, 3}), 0.1);
  EXPECT_LT(relativeError(three, {0, 2, 3}), 0.1);
  EXPECT_GT(relativeError(all, {0, 2, 3}), 0.2);  // channel 2 is missed
  const auto loudness = [](const std::vector<std::int16_t>& v) {
    int most = 0;
    for (std::int16_t x : v) most = std::max(most, std::abs(int{x}));
    return most;
  };
  EXPECT_LT(loudness(none) * 100, loudness(all));
}

// A render that is stopped, or that fails, leaves an earlier file of its name untouched
// and nothing of its own behind.
TEST_F(KrolplayTest, AnInterruptedRenderKeepsTheEarlierFile) {
  Write("song.mod", modwriter::WriteMod(player_test::EveryChannelPlays(4)));
  Write("out.wav", std::vector<std::uint8_t>{'e', 'a', 'r', 'l', 'i', 'e', 'r'});
  // The render is stopped by SIGTERM once its temporary file exists.
  std::ofstream(dir_ / "stop.sh") << "'" << program_.string() << "' " << Path("song.mod")
                                  << " --seconds 3000 --render " << Path("out.wav") << " 2>"
                                  << Path("err.txt") << " & pid=$!\n"
                                  << "until ls -A " << Path("")
                                  << " | grep -q '^.out.wav.'; do :; done\n"
                                  << "kill -TERM $pid; wait $pid\n";
  const int status = std::system(("bash " + Path("stop.sh")).c_str());
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 143) << Read("err.txt");
  EXPECT_NE(Read("err.txt").find("was not written"), std::string::npos);
  EXPECT_EQ(Read("out.wav"), "earlier");
  EXPECT_EQ(Run(Path("song.mod") + " --render " + Path("out.wav") + " --seconds 30",
                "trap '' XFSZ; ulimit -f 64; "),
            121);
  EXPECT_EQ(Read("out.wav"), "earlier");
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir_)) left.push_back(entry.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left,
            (std::vector<std::string>{"err.txt", "out.txt", "out.wav", "song.mod", "stop.sh"}));
}

// A song that goes back faster than it began ends where it goes back, in a render as in --info;
// --loops adds passes from there.
TEST_F(KrolplayTest, TheSongEndsWhereItFirstGoesBack) {
  modwriter::Module m = player_test::EveryChannelPlays(4);
  m.orders = {0, 1};
  m.patterns.emplace_back(4);
  m.patterns[1].at(0, 1) = {0, 0, 0xF, 0x03};
  Write("song.mod", modwriter::WriteMod(m));
  // 0.12 s, 64 rows of 0.12 s and 64 of 0.06 s: back at 11.64 s; every later pass 7.68 s.
  ASSERT_EQ(Run(Path("song.mod") + " --info"), 0);
  EXPECT_NE(out_.find("duration:     0:11.640 (then repeats from 0:00.120)"), std::string::npos)
      << out_;
  ASSERT_EQ(Run(Path("song.mod") + " --render " + Path("a.wav") + " --fade 0"), 0);
  EXPECT_EQ(WavFrames("a.wav"), static_cast<std::uint64_t>(11.64 * 44100 + 0.5));
  ASSERT_EQ(Run(Path("song.mod") + " --render " + Path("b.wav") + " --repeat 2 --fade 1"), 0);
  EXPECT_EQ(WavFrames("b.wav"), static_cast<std::uint64_t>((11.64 + 2 * 7.68 + 1) * 44100 + 0.5));
  // The fade ends in silence: its last 10 ms are below 2 % of the song's loudest.
  const std::vector<std::int16_t> b = Samples("b.wav");
  ASSERT_GT(b.size(), 882u);
  int loudest = 0, last = 0;
  for (std::size_t i = 0; i < b.size(); ++i) {
    (i + 882 < b.size() ? loudest : last) =
        std::max(i + 882 < b.size() ? loudest : last, std::abs(int{b[i]}));
  }
  EXPECT_LT(last * 50, loudest) << last << " " << loudest;
}

// Samples the card's memory cannot hold are left out with a warning that says how many.
TEST_F(KrolplayTest, SamplesLeftOutForWantOfCardMemoryAreCounted) {
  modwriter::Module m = player_test::EveryChannelPlays(4);
  m.samples.clear();
  for (int i = 0; i < 20; ++i) m.samples.push_back(player_test::LoopedWave(65534));
  Write("big.mod", modwriter::WriteMod(m));
  ASSERT_EQ(Run(Path("big.mod") + " --seconds 0.1 --render " + Path("big.wav")), 0) << err_;
  // 1 MiB holds sixteen samples of 65,534 bytes (each in 64 KiB, as DMA rounds up to 32).
  EXPECT_NE(err_.find("the card's memory is full; 4 samples left out"), std::string::npos) << err_;
}

TEST_F(KrolplayTest, XmInfoShowsInstrumentsInShortAndDumpEverySample) {
  modwriter::XmModule m;
  m.title = "xm info";
  m.channels = 2;
  m.orders = {0};
  m.patterns.emplace_back(32, 2);
  m.patterns[0].at(0, 1) = modwriter::XmNote(49, 1, 0x30);
  modwriter::XmInstrument in;
  in.name = "keys";
  for (int n = 60; n < 96; ++n) in.keymap[n] = 1;
  in.volume.points = {{0, 64}, {10, 32}};
  in.volume.on = in.volume.sustain = true;
  in.volume.sustainPoint = 1;
  in.fadeout = 512;
  in.vibratoDepth = 4;
  in.vibratoSweep = 8;
  in.vibratoRate = 16;
  modwriter::XmSample low, high;
  low.name = "low";
  low.data.assign(600, 10);
  high.name = "high";
  high.sixteenBit = true;
  high.data.assign(400, 1000);
  high.loopLength = 400;
  high.loopType = 2;
  high.relativeNote = -13;
  in.samples = {low, high};
  m.instruments = {in};
  Write("info.xm", modwriter::WriteXm(m));
  ASSERT_EQ(Run(Path("info.xm") + " --info --dump"), 0) << err_;
  for (const char* line :
       {"format:       XM\n", "frequencies:  linear\n", "samples:      2, 1400 bytes\n",
        "  01 \"keys\": 2 samples, keymap C-0..B-4:0 C-5..B-7:1\n",
        "    volume envelope 0/64 10/32, sustain at point 1; fade-out 512\n",
        "    panning envelope off\n", "    auto-vibrato sine, sweep 8, depth 4, rate 16\n",
        "    sample 0 \"low\": 8-bit, 600 of 600 bytes, no loop, volume 64, pan 128, relative "
        "note 0, 8363 Hz\n",
        "    sample 1 \"high\": 16-bit, 800 of 800 bytes, ping-pong loop from 0, volume 64, pan "
        "128, relative note -13, 8363 Hz\n",
        "  sample 1 at 608 end 800 length 800 loop 2 from 0 volume 64 c4speed 8363 kind 1 "
        "relnote "
        "EB pan 128\n",
        "00 | FF FF 7F 00 FF | 40 00 7F 00 20\n"}) {
    EXPECT_NE(out_.find(line), std::string::npos) << line << out_;
  }
}

}  // namespace
