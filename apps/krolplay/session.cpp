/*
 * Plays or renders a list of modules, each on an emulated PC of its own. RunSession opens the one
 * output all files share, then calls PlayFile for each entry and moves through the order by the
 * Next it gets back. PlayFile builds the machine and runs Playback::Body in it as the program:
 * load, measure, describe, start, then Render or PlayLive. Both of these call Advance, which moves
 * the machine on and sends the card's sound through the gain and fade to the output. Playlist
 * carries the shared output and the stopping signal between the files.
 */
#include "apps/krolplay/session.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <limits>
#include <memory>
#include <stdexcept>
#include <thread>

#include "apps/krolplay/heard_position.h"
#include "apps/krolplay/live_speaker.h"
#include "apps/krolplay/output.h"
#include "apps/krolplay/playlist.h"
#include "apps/krolplay/render_target.h"
#include "apps/krolplay/report.h"
#include "apps/krolplay/terminal.h"
#include "host/audio/audio_path.h"
#include "host/caught_signals.h"
#include "host/launch_options.h"
#include "platform/dos.h"
#include "platform/emulated_pc/emulated_pc.h"
#include "platform/gus/gus.h"
#include "platform/pc.h"
#include "platform/runtime.h"
#include "player/api/card.h"
#include "player/api/playback.h"
#include "player/api/player.h"
#include "player/api/song_summary.h"
#include "player/engine/channel_state.h"
#include "player/engine/sequencer.h"

namespace krolplay {

namespace fs = std::filesystem;

namespace {

// The longest stretch the machine runs in one go, so signals and keys are looked at between
// stretches of this size.
constexpr platform::VirtualTime kStep = platform::kNanosPerSecond / 50;  // 20 ms
constexpr double kSeekSeconds = 10;

// Where the emulated DOS finds the module: its own directory under its own name (a symbolic
// link there is followed), or, for a name DOS cannot be given, a link under a plain name in a
// private directory, so the file is read where it is and never copied.
struct ModuleLocation {
  fs::path directory;
  std::string dosName;
  fs::path linkDirectory;  // removed at the end (the link in it, never what it names)

  // A destructor must not throw, so the error code takes any failure to remove the directory.
  ~ModuleLocation() {
    std::error_code ignored;
    if (!linkDirectory.empty()) fs::remove_all(linkDirectory, ignored);
  }
};

// A refused name is not an error: Locate then gives the file a link under a plain name. Two dots
// in a row are refused anywhere, so "a..b.mod" goes by a link as well. The unsigned type lets
// bytes from 0x80 up pass the control test.
bool DosCanName(const std::string& name) {
  if (name.empty() || name.size() > 255 || name.find("..") != std::string::npos) return false;
  for (unsigned char c : name) {
    if (c < 0x20 || c == '\\' || c == ':') return false;
  }
  return true;
}

// The path is made absolute first because a relative target of a symbolic link would be looked up
// from the link's directory. The result is held by pointer, so there is one object, and its
// destructor runs once, when the caller is done with the directory.
std::unique_ptr<ModuleLocation> Locate(const fs::path& module) {
  auto location = std::make_unique<ModuleLocation>();
  const fs::path absolute = fs::absolute(module);
  location->directory = absolute.parent_path();
  location->dosName = absolute.filename().string();
  if (!DosCanName(location->dosName)) {
    // A fresh directory of our own: it is removed with everything in it at the end.
    std::string pattern = (fs::temp_directory_path() / "krolplay-XXXXXX").string();
    // mkdtemp writes the name it chose over the X's in the string, which is why the pattern is a
    // changeable string and is the directory's path afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("cannot make a temporary directory in " +
                               fs::temp_directory_path().string());
    }
    // Set before the link is made, so that the directory is also removed when making the link
    // fails and throws.
    location->linkDirectory = pattern;
    location->dosName = "MODULE.MOD";
    std::error_code ec;
    fs::create_symlink(absolute, location->linkDirectory / location->dosName, ec);
    if (ec) {
      throw std::runtime_error("cannot make a link in " + location->linkDirectory.string() + ": " +
                               ec.message());
    }
    location->directory = location->linkDirectory;
  }
  return location;
}

// Why a file cannot be read, in the system's words; "" when it can.
std::string CannotRead(const fs::path& file) {
  // Without O_NONBLOCK, opening a FIFO that has no writer would wait here for one. O_NOCTTY keeps
  // a terminal device from becoming the controlling terminal.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::strerror(errno);
  struct stat st {};
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  // A directory can be opened for reading, so open does not report it and it needs this test. If
  // fstat fails, st is still all zero and the answer is "not a regular file".
  if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
  if (!regular) return "not a regular file";
  return "";
}

std::string Clock(double seconds) {
  char text[32];
  // Cuts to tenths instead of rounding: 75.25 gives 752 tenths, shown as "1:15.2".
  const auto tenths = static_cast<long long>(seconds * 10 + 1e-6);  // 7.8 is 7.8, not 7.7
  std::snprintf(text, sizeof text, "%lld:%02lld.%lld", tenths / 600, tenths / 10 % 60, tenths % 10);
  return text;
}

// Moves the machine on by `step` and hands the card's output to the path.
void Advance(platform::EmulatedPc& pc, host::AudioPath& path, OutputStage& stage,
             platform::VirtualTime step, std::vector<platform::AudioChunk>& chunks) {
  // The machine's time moves on even without a card; then there is just no sound to hand on. The
  // caller lends the vector so that its storage serves for step after step.
  pc.machine().Advance(step);
  if (pc.gus() == nullptr) return;
  chunks.clear();
  pc.gus()->DrainOutput(chunks);
  for (platform::AudioChunk& c : chunks) {
    // Apply changes the samples in place, so it has to come before Push.
    stage.Apply(c);
    path.Push(c);
  }
}

// What the listener asked for at the end of a file.
enum class Next { kNext, kPrevious, kQuit };

// The pointers are borrowed from RunSession, which owns the objects. A render sets only render;
// live playing sets speaker and terminal; when the songs are only described, all three stay null.
struct Playlist {
  const Options& options;
  RenderTarget* render = nullptr;
  LiveSpeaker* speaker = nullptr;
  Terminal* terminal = nullptr;
  const host::CaughtSignals* signals = nullptr;
  int signal = 0;  // the signal that stopped everything
};

// One file's run. Body works inside the emulated program and leaves its outcome in these fields,
// which PlayFile reads once the program has ended.
struct Playback {
  Playback(Playlist& l, platform::EmulatedPc& machine) : list(l), options(l.options), pc(machine) {}

  Playlist& list;
  const Options& options;
  platform::EmulatedPc& pc;
  int exitCode = 0;
  int loadResult = 0;
  Next next = Next::kNext;
  std::string error;  // a host failure inside the program, reported afterwards
  std::uint8_t cardTimer = 1;
  double end = 0;  // song seconds at which the song ends (infinity: never)

  void Body(const std::string& dosName, const std::string& shownName) {
    using namespace player;
    ResetPlayer();  // a fresh program on a fresh machine
    SetPlayerIrq(UltrasndIrq());
    SetPlayerDma(UltrasndDma());
    SetPlayerPort(UltrasndPort());
    const std::uint8_t result = LoadModule(dosName, 0, options.no_dma ? 0 : 1);
    // Result 6 is a file that was read in part: it gets a warning and is played. Other results but
    // 0 end this file, and PlayFile returns them as its code.
    if (result != 0 && result != 6) {
      std::cerr << "krolplay: " << shownName << ": " << LoadResultText(result) << "\n";
      loadResult = result;
      return;
    }
    if (result == 6) {
      std::cerr << "krolplay: warning: " << shownName << ": " << LoadResultText(result)
                << "; playing what was loaded\n";
    }
    const SongSummary summary = SummarizeSong();
    // start_order counts from 0 and the message from 1: with 12 orders, a start_order of 12 is
    // refused as "--start-order 13".
    if (options.start_order >= summary.orderCount) {
      std::cerr << "krolplay: " << shownName << ": --start-order " << options.start_order + 1
                << " is past the song's " << summary.orderCount << " orders\n";
      loadResult = host::kExitUsage;
      FreeModule();
      return;
    }
    if (summary.droppedSamples > 0) {
      std::cerr << "krolplay: warning: " << shownName << ": the card's memory is full; "
                << summary.droppedSamples << " sample" << (summary.droppedSamples == 1 ? "" : "s")
                << " left out\n";
    }
    // Chosen before the measure, because the length depends on the interrupt rate, and Start uses
    // the same timer for playing.
    cardTimer = options.pc_timer ? 0 : 1;
    const SongLength length =
        MeasureSong(InterruptRateFor(cardTimer), kLongestSongSeconds, std::max(options.loops, 0),
                    static_cast<std::uint16_t>(options.start_order));
    if (options.info) {
      std::cout << "file:         " << shownName << "\n";
      PrintInfo(std::cout, length);
    }
    if (options.dump) PrintDump(std::cout);
    // The same condition as describeOnly in RunSession, which then opens no output. The two must
    // stay alike: going on to PlayLive in that case would use a null speaker.
    if ((options.info || options.dump) && !options.render && !options.seconds) {
      FreeModule();
      return;
    }
    // passEnds[n] is where the song ends after n repeats. With loops at 2 the third entry is
    // taken, or the last one when the measure found fewer; the list must hold at least one. A
    // negative loops plays without an end.
    end = options.loops < 0
              ? std::numeric_limits<double>::infinity()
              : length.passEnds[std::min<std::size_t>(static_cast<std::size_t>(options.loops),
                                                      length.passEnds.size() - 1)];
    std::vector<platform::AudioChunk> chunks;
    // These chunks are never pushed to a path, so the output starts with the song and not with the
    // time the load took.
    if (pc.gus() != nullptr) pc.gus()->DrainOutput(chunks);  // the load's silence
    if (UltrasndPort() == 0) {
      std::cerr << "krolplay: warning: "
                << (options.ultrasnd.empty() ? "no ULTRASND" : "the ULTRASND value names no card")
                << ", so the player stays silent\n";
    }
    Start();
    for (int k = 0; k < kChannelCount; ++k) {
      // One bit for each channel: a value of 5 mutes channels 0 and 2.
      SetChannelMuted(k, (options.muted_channels >> k & 1) != 0);
    }
    try {
      if (options.render) {
        Render(shownName, summary);
      } else {
        PlayLive(shownName, summary);
      }
    } catch (const platform::MachineFault&) {
      // Leaves without stopping playback or freeing the module. This handler stands before the
      // general one, so a fault never counts as an output failure.
      throw;  // the machine cannot be stopped cleanly any more
    } catch (const std::exception& e) {
      // Only kept here, so that the stop and the freeing below still run; PlayFile prints it
      // afterwards. The exit code set with it makes RunSession end the whole list.
      error = e.what();
      exitCode = host::kExitOutputFailed;
    }
    StopPlayback();
    FreeModule();
  }

  void Start() {
    // A negative separation is passed on as its two's complement byte: -1 becomes 255.
    player::StartPlayback(static_cast<std::uint8_t>(options.amplification),
                          static_cast<std::uint8_t>(static_cast<std::int8_t>(options.separation)),
                          cardTimer);
    // Before the first row, which comes a whole row's ticks after the start.
    player::StartAtOrder(static_cast<std::uint16_t>(options.start_order));
  }

  // Song time: what the sequencer has played (seeks included); machine time when nothing
  // plays (no card).
  double SongSeconds(double made) const {
    // Also keeps the division from a rate of zero. Otherwise 500 interrupts at a rate of 50 are 10
    // seconds.
    if (!player::control.installed || player::playback.interruptRate == 0) return made;
    return static_cast<double>(player::playback.interruptCount) / player::playback.interruptRate;
  }

  // Runs the sequencer on without sound for `seconds` of song time, as the song-length
  // measure does; the notes that sounded before stop.
  void SkipSilently(double seconds) {
    using namespace player;
    if (!control.installed) return;
    // seconds must not be negative, as the count is unsigned; SeekTo sees to that. A part of an
    // interrupt is dropped: 10 seconds at a rate of 50 are 500 calls. The machine is not advanced
    // meanwhile, so the skip adds no card output.
    const auto count = static_cast<std::uint64_t>(seconds * playback.interruptRate);
    pc::Cli();  // the interrupt service must not run in between
    SetCardMuted(true);
    for (std::uint64_t i = 0; i < count; ++i) EngineInterrupt();
    SetCardMuted(false);
    for (int k = 0; k < song.usedChannels && k < kChannelCount; ++k) {
      CardStopVoice(static_cast<std::uint8_t>(k));
    }
    pc::Sti();
  }

  // The sequencer only runs forward, so going back means starting again and skipping from there:
  // from 25 seconds to 15 is a restart and 15 silent seconds. Times count from the start order,
  // not from the song's first order.
  void SeekTo(double seconds) {
    const double now = SongSeconds(0);
    if (seconds >= now) return SkipSilently(seconds - now);
    player::StopPlayback();
    Start();
    SkipSilently(seconds);
  }

  // The card's output and the song start together here, so the song's end can serve as the fade's
  // start in the stage's own time. A given length has no fade and simply cuts. The total has to be
  // finite, since both the frame count and the stopping time come from it.
  void Render(const std::string& shownName, const player::SongSummary& summary) {
    double total = 0;
    OutputStage stage(options.gain_db);
    if (options.seconds) {
      total = *options.seconds;
    } else {
      stage.FadeFrom(end, options.fade);
      total = end + options.fade;
    }
    Announce(shownName, summary, total);
    RenderTarget& file = *list.render;
    const host::CaughtSignals& signals = *list.signals;
    // Rounds to the nearest frame: 2.5 seconds at 44100 are 110250 frames. The sink is made anew
    // for each file, so every song gets its own exact length within the shared target.
    ExactLengthSink exact(file, static_cast<std::uint64_t>(std::llround(total * options.rate)));
    host::AudioPath path(exact);
    std::vector<platform::AudioChunk> chunks;
    const platform::VirtualTime start = pc.machine().Now();
    const auto stopAt =
        start + static_cast<platform::VirtualTime>(total * platform::kNanosPerSecond);
    // A little more than asked, so that the resampler has everything it needs for the last
    // frames; the exact-length sink drops the rest.
    const platform::VirtualTime stop = stopAt + platform::kNanosPerSecond / 10;
    while (pc.machine().Now() < stop) {
      if (signals.count() > 0) {
        // Leaves without finishing the path: with list.signal set, RunSession discards the whole
        // target anyway.
        list.signal = signals.last();
        next = Next::kQuit;
        return;
      }
      // The last step is shortened so that the machine stops right at stop.
      Advance(pc, path, stage, std::min(kStep, stop - pc.machine().Now()), chunks);
    }
    // Ends this song only. RenderTarget::Finish does nothing, so the target stays open for the
    // next file until RunSession completes it.
    path.Finish();
  }

  void Announce(const std::string& shownName, const player::SongSummary& summary, double seconds) {
    // When the sound itself goes to standard output, a line of text there would end up among the
    // samples.
    if (options.quiet || options.ToStdout()) return;
    std::cout << "playing " << shownName;
    if (!summary.title.empty()) std::cout << " \"" << Printable(summary.title) << "\"";
    if (std::isfinite(seconds)) std::cout << " (" << Clock(seconds) << ")";
    std::cout << "\n" << std::flush;
  }

  // Works on PlayLive's own loop state through the references. Clearing making ends the song, and
  // cut also drops what is still queued, so the change is heard at once.
  void HandleKey(const KeyPress& key, bool& paused, bool& making, bool& cut) {
    using namespace player;
    LiveSpeaker& speaker = *list.speaker;
    switch (key.key) {
      case Key::kPause:
        paused = !paused;
        speaker.SetPaused(paused);
        return;
      case Key::kQuit:
        next = Next::kQuit;
        making = false;
        cut = true;
        return;
      case Key::kNext:
      case Key::kPrevious:
        next = key.key == Key::kNext ? Next::kNext : Next::kPrevious;
        making = false;
        cut = true;
        return;
      case Key::kMute:
        SetChannelMuted(key.channel, !ChannelMuted(key.channel));
        return;
      case Key::kUnmuteAll:
        for (int k = 0; k < kChannelCount; ++k) SetChannelMuted(k, false);
        return;
      case Key::kBackOrder:
      case Key::kForwardOrder: {
        const int step = key.key == Key::kForwardOrder ? 1 : -1;
        // Held within the song: at order 11 of 12, a step forward jumps to order 11 again. The
        // inner max keeps the upper bound from falling below the lower one when there are no
        // orders.
        const int order =
            std::clamp<int>(playback.currentOrder + step, 0, std::max(song.orderCount - 1, 0));
        JumpToOrder(static_cast<std::uint16_t>(order));
        speaker.Clear();
        return;
      }
      case Key::kForward:
      case Key::kBack:
        // Going back from 4 seconds would give -6 and becomes 0.
        SeekTo(std::max(
            0.0, SongSeconds(0) + (key.key == Key::kForward ? kSeekSeconds : -kSeekSeconds)));
        speaker.Clear();
        return;
    }
  }

  void PlayLive(const std::string& shownName, const player::SongSummary& summary) {
    LiveSpeaker& speaker = *list.speaker;
    Terminal& terminal = *list.terminal;
    // The speaker outlives the single file, so an earlier file can leave it paused or with sound
    // in its queue; this matches it to the fresh state below.
    speaker.Clear();
    speaker.SetPaused(false);
    OutputStage stage(options.gain_db);
    const double total = options.seconds ? *options.seconds : end;
    Announce(shownName, summary, total);
    host::AudioPath path(speaker);
    HeardPosition heard;
    std::vector<platform::AudioChunk> chunks;
    const platform::VirtualTime start = pc.machine().Now();
    auto made = [&] {
      return static_cast<double>(pc.machine().Now() - start) / platform::kNanosPerSecond;
    };
    auto position = [&] {
      player::PlayPosition p = player::CurrentPosition();
      // The interrupts field is used here for song time in milliseconds, not for a count: 12.34
      // seconds are stored as 12340. The progress code below divides accordingly, by 100 for
      // tenths and by 1000 for seconds.
      p.interrupts = static_cast<std::uint32_t>(std::lround(SongSeconds(made()) * 1000));
      return p;
    };
    heard.Record(0, position());
    // A fifth of a second of sound is kept queued, 8820 frames at a rate of 44100. More would ride
    // out longer delays, but channel mutes would take longer to be heard.
    const auto ahead = static_cast<std::size_t>(options.rate / 5);
    bool making = true, paused = false, cut = false, fading = false;
    int shown = -1;
    while (true) {
      if (terminal.StopSignal() != 0) {
        list.signal = terminal.StopSignal();
        next = Next::kQuit;
        break;
      }
      while (const std::optional<KeyPress> key = terminal.ReadKey()) {
        const double before = SongSeconds(made());
        HandleKey(*key, paused, making, cut);
        // After a seek or jump the recorded positions no longer fit what will be heard, so the
        // record starts afresh. The queue test catches an order jump, which clears the queue even
        // where song time stays the same.
        if (SongSeconds(made()) != before || speaker.QueuedFrames() == 0) {
          heard = HeardPosition{};
          heard.Record(made(), position());
        }
      }
      if (cut) break;
      // making turns false together with Finish, so the path is finished only once. A given length
      // ends here without a fade.
      if (making && options.seconds && made() >= *options.seconds) {
        making = false;
        path.Finish();  // the resampler's last frames
      }
      if (making && !options.seconds && !fading && SongSeconds(made()) >= end) {
        fading = true;
        // The end is found in song time, which seeks move, but the stage counts the card output it
        // has seen. The fade therefore starts at the stage's own present time, not at end. A fade
        // of 0 counts as faded out in the very next test.
        stage.FadeFrom(stage.time(), options.fade);
      }
      if (making && fading && stage.FadedOut()) {
        making = false;
        path.Finish();
      }
      const std::size_t queued = speaker.QueuedFrames();
      if (!making && queued == 0) break;  // what was queued has played out
      if (making && !paused && queued < ahead) {
        Advance(pc, path, stage, kStep, chunks);
        heard.Record(made(), position());
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      // What is heard lags behind what was made by the length of the queue: with 10 seconds made
      // and 8820 frames queued at 44100, the listener is at 9.8. The position is looked up for
      // that moment, so the display matches the sound.
      const double playing =
          std::max(0.0, made() - static_cast<double>(speaker.QueuedFrames()) / options.rate);
      const player::PlayPosition p = heard.At(playing);
      const int tenth = static_cast<int>(p.interrupts / 100);
      if (tenth != shown) {
        shown = tenth;
        char line[128];
        std::snprintf(line, sizeof line, "order %3d/%d  pattern %3d  row %2d  %s / %s%s",
                      p.order + 1, summary.orderCount, p.pattern, p.row,
                      Clock(p.interrupts / 1000.0).c_str(),
                      std::isfinite(total) ? Clock(total).c_str() : "--", paused ? "  paused" : "");
        if (!options.quiet) terminal.Progress(line);
      }
    }
    if (cut) speaker.Clear();
    terminal.EndProgress();
  }
};

// Plays or renders one file on a fresh machine. Returns its exit code (0, a load result, or
// a launcher code).
int PlayFile(Playlist& list, const fs::path& module, Next& next) {
  const Options& options = list.options;
  const std::string shown = Printable(module.string());
  // Returns 1, the same code as the load result for a file that cannot be opened, and moves
  // forward in the list. Stepping back onto such a file therefore comes forward again.
  if (const std::string why = CannotRead(module); !why.empty()) {
    std::cerr << "krolplay: " << shown << ": " << why << "\n";
    next = Next::kNext;
    return 1;
  }
  // Made before the machine and so destroyed after it: the directory the machine reads from lasts
  // as long as the machine does.
  const std::unique_ptr<ModuleLocation> location = Locate(module);
  platform::MachineConfig config;
  config.dos_directory = location->directory;
  if (!options.ultrasnd.empty()) config.environment = {"ULTRASND=" + options.ultrasnd};
  // The card's port comes from the same string the program finds in its environment, so that the
  // two agree.
  config.card_port = CardPortFor(options.ultrasnd);
  config.mouse_driver = false;
  platform::EmulatedPc pc(config);
  Playback playback(list, pc);
  const int code =
      runtime::RunProgram(pc.dos(), {}, [&] { playback.Body(location->dosName, shown); });
  if (!playback.error.empty()) std::cerr << "krolplay: " << playback.error << "\n";
  next = playback.next;
  // An output failure goes before a load result, and the program's own code counts only when both
  // are 0.
  if (playback.exitCode != 0) return playback.exitCode;
  if (playback.loadResult != 0) return playback.loadResult;
  return code;
}

std::string Seconds(std::uint64_t frames, int rate) {
  return Clock(static_cast<double>(frames) / rate);
}

}  // namespace

// Reads only the second character, the middle digit of the port: "240,1,1,5,5" gives 0x200 + 0x10
// * 4 = 0x240. Digits 1 to 6 cover 0x210 to 0x260; anything else, an empty string too, gives
// 0x220.
std::uint16_t CardPortFor(const std::string& ultrasnd) {
  if (ultrasnd.size() >= 2 && ultrasnd[1] >= '1' && ultrasnd[1] <= '6') {
    return static_cast<std::uint16_t>(0x200 + 0x10 * (ultrasnd[1] - '0'));
  }
  return 0x220;
}

int RunSession(const Options& options) {
  // From before the first output file exists, so that a stop never leaves it behind.
  const host::CaughtSignals signals;
  Playlist list{options};
  list.signals = &signals;
  std::unique_ptr<RenderTarget> render;
  std::unique_ptr<LiveSpeaker> speaker;
  std::unique_ptr<Terminal> terminal;
  const bool describeOnly = (options.info || options.dump) && !options.render && !options.seconds;
  try {
    if (options.render) {
      // With --seconds the length is known; a song's own length is at most the measure's limit
      // and its passes.
      const double longest =
          options.seconds
              ? *options.seconds * static_cast<double>(options.modules.size())
              : (kLongestSongSeconds * (std::max(options.loops, 0) + 1) + options.fade) *
                    static_cast<double>(options.modules.size());
      // An upper bound for the frames of the whole list, as the target is opened before any song
      // is measured. The added frame makes up for the fraction the cast drops: three files of 10
      // seconds at 44100 give 1323001.
      render =
          std::make_unique<RenderTarget>(*options.render, options.rate, options.raw,
                                         static_cast<std::uint64_t>(longest * options.rate) + 1);
      list.render = render.get();
    } else if (!describeOnly) {
      speaker = OpenLiveSpeaker(options.rate);
      list.speaker = speaker.get();
    }
  } catch (const std::exception& e) {
    std::cerr << "krolplay: " << e.what() << "\n";
    return host::kExitOutputFailed;
  }
  if (speaker) {
    terminal = std::make_unique<Terminal>();
    list.terminal = terminal.get();
    if (terminal->keys() && !options.quiet) std::cout << kKeyHelp << "\n" << std::flush;
  }
  // Without a given seed the clock supplies one, so shuffled runs differ; a given seed repeats its
  // order.
  const auto seed = options.seed.value_or(
      static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  const std::vector<std::size_t> order =
      PlayingOrder(options.modules.size(), options.shuffle, seed);
  int firstFailure = 0;
  bool outputFailed = false;
  for (std::size_t i = 0; i < order.size();) {
    Next next = Next::kNext;
    const int code = PlayFile(list, options.modules[order[i]], next);
    // These two end the list, and their code replaces one kept from an earlier file. Other
    // failures let the list go on, and the first of them is what is returned.
    if (code == host::kExitOutputFailed || code == host::kExitMachineFault) {
      outputFailed = true;
      firstFailure = code;
      break;
    }
    if (code != 0 && firstFailure == 0) firstFailure = code;
    // Picks up a signal that came while neither playing loop was looking, such as during a load.
    if (list.signal == 0 && signals.count() > 0) list.signal = signals.last();
    if (next == Next::kQuit || list.signal != 0) break;
    if (next == Next::kPrevious) {
      // Goes back in playing order, shuffled or not; at the first file it plays that one again.
      i = i > 0 ? i - 1 : 0;
    } else {
      ++i;
    }
  }
  // The terminal is ended before the closing messages are written.
  terminal.reset();
  if (render) {
    // The files share one target, so a stop gives up the songs already rendered too. A file that
    // failed to load does not: the others are completed, and only the exit code tells of it.
    if (list.signal != 0 || outputFailed) {
      render->Discard();
      if (list.signal != 0 && !options.ToStdout()) {
        std::cerr << "krolplay: interrupted; " << Printable(options.render->string())
                  << " was not written\n";
      }
    } else {
      try {
        render->Complete();
        if (!options.quiet) {
          (options.ToStdout() ? std::cerr : std::cout)
              << "wrote "
              << (options.ToStdout() ? "standard output" : Printable(options.render->string()))
              << " (" << Seconds(render->frames(), options.rate) << ")\n";
        }
      } catch (const std::exception& e) {
        std::cerr << "krolplay: " << e.what() << "\n";
        return host::kExitOutputFailed;
      }
    }
  }
  // The shell's custom for a program ended by a signal: an interrupt, signal 2, gives 130.
  if (list.signal != 0) return 128 + list.signal;
  return firstFailure;
}

}  // namespace krolplay
