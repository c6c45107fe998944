#include "apps/krolplay/session.h"

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <thread>

#include "apps/krolplay/heard_position.h"
#include "apps/krolplay/output.h"
#include "apps/krolplay/report.h"
#include "apps/krolplay/terminal.h"
#include "host/audio/audio_path.h"
#include "host/audio/sdl_sink.h"
#include "host/audio/sound_file_sink.h"
#include "host/caught_signals.h"
#include "host/launch_options.h"
#include "platform/dos.h"
#include "platform/gus/gus.h"
#include "platform/pc/emulated_pc.h"
#include "platform/runtime.h"
#include "player/api/player.h"
#include "player/api/song_summary.h"

namespace krolplay {

namespace fs = std::filesystem;

namespace {

constexpr platform::VirtualTime kStep = platform::kNanosPerSecond / 50;  // 20 ms

// Where the emulated DOS finds the module: its own directory under its own name, or, for a
// name DOS cannot be given, a copy under a plain name in a private directory.
struct ModuleLocation {
  fs::path directory;
  std::string dosName;
  fs::path copyDirectory;  // removed at the end when not empty

  ~ModuleLocation() {
    std::error_code ignored;
    if (!copyDirectory.empty()) fs::remove_all(copyDirectory, ignored);
  }
};

bool DosCanName(const std::string& name) {
  if (name.empty() || name.size() > 255 || name.find("..") != std::string::npos) return false;
  for (unsigned char c : name) {
    if (c < 0x20 || c == '\\' || c == ':') return false;
  }
  return true;
}

std::unique_ptr<ModuleLocation> Locate(const fs::path& module) {
  auto location = std::make_unique<ModuleLocation>();
  const fs::path absolute = fs::absolute(module);
  location->directory = absolute.parent_path();
  location->dosName = absolute.filename().string();
  if (!DosCanName(location->dosName)) {
    // A fresh directory of our own: it is removed with everything in it at the end.
    std::string pattern = (fs::temp_directory_path() / "krolplay-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("cannot make a temporary directory in " +
                               fs::temp_directory_path().string());
    }
    location->copyDirectory = pattern;
    location->dosName = "MODULE.MOD";
    fs::copy_file(absolute, location->copyDirectory / location->dosName,
                  fs::copy_options::overwrite_existing);
    location->directory = location->copyDirectory;
  }
  return location;
}

std::string Clock(double seconds) {
  char text[32];
  const int whole = static_cast<int>(seconds);
  std::snprintf(text, sizeof text, "%d:%02d.%d", whole / 60, whole % 60,
                static_cast<int>((seconds - whole) * 10) % 10);
  return text;
}

// Moves the machine on by `step` and hands the card's output to the path.
void Advance(platform::EmulatedPc& pc, host::AudioPath& path, Fade* fade,
             platform::VirtualTime step, std::vector<platform::AudioChunk>& chunks) {
  pc.machine().Advance(step);
  if (pc.gus() == nullptr) return;
  chunks.clear();
  pc.gus()->DrainOutput(chunks);
  for (platform::AudioChunk& c : chunks) {
    if (fade != nullptr) fade->Apply(c);
    path.Push(c);
  }
}

struct Playback {
  const Options& options;
  platform::EmulatedPc& pc;
  int exitCode = 0;
  std::string error;  // a host failure inside the program, reported afterwards

  void Body(const std::string& dosName, const std::string& shownName) {
    using namespace player;
    ResetPlayer();  // a fresh program on a fresh machine
    SetPlayerIrq(UltrasndIrq());
    SetPlayerDma(UltrasndDma());
    SetPlayerPort(UltrasndPort());
    const std::uint8_t result = LoadModule(dosName, 0, options.noDma ? 0 : 1);
    if (result != 0 && result != 6) {
      std::cerr << "krolplay: " << shownName << ": " << LoadResultText(result) << "\n";
      exitCode = result;
      return;
    }
    if (result == 6) {
      std::cerr << "krolplay: warning: " << shownName << ": " << LoadResultText(result)
                << "; playing what was loaded\n";
    }
    const std::uint8_t cardTimer = options.pcTimer ? 0 : 1;
    const SongLength length = MeasureSong(InterruptRateFor(cardTimer), kLongestSongSeconds);
    if (options.info) PrintInfo(std::cout, length);
    if (options.dump) PrintDump(std::cout);
    if ((options.info || options.dump) && !options.render && !options.seconds) {
      FreeModule();
      return;
    }
    std::vector<platform::AudioChunk> chunks;
    if (pc.gus() != nullptr) pc.gus()->DrainOutput(chunks);  // the load's silence
    if (UltrasndPort() == 0) {
      std::cerr << "krolplay: warning: "
                << (options.ultrasnd.empty() ? "no ULTRASND" : "the ULTRASND value names no card")
                << ", so the player stays silent\n";
    }
    StartPlayback(static_cast<std::uint8_t>(options.amplification),
                  static_cast<std::uint8_t>(static_cast<std::int8_t>(options.separation)),
                  cardTimer);
    try {
      if (options.render) {
        Render(length);
      } else {
        PlayLive();
      }
    } catch (const platform::MachineFault&) {
      throw;  // the machine cannot be stopped cleanly any more
    } catch (const std::exception& e) {
      error = e.what();
      exitCode = host::kExitOutputFailed;
    }
    StopPlayback();
    FreeModule();
  }

  void Render(const player::SongLength& length) {
    double total = 0;
    std::unique_ptr<Fade> fade;
    if (options.seconds) {
      total = *options.seconds;
    } else {
      double end = length.seconds;
      if (length.repeats) end += options.loops * (length.seconds - length.loopStart);
      fade = std::make_unique<Fade>(end, kFadeSeconds);
      total = end + kFadeSeconds;
    }
    host::SoundFileSink file(*options.render, options.rate);
    host::CaughtSignals signals;
    try {
      ExactLengthSink exact(file, static_cast<std::uint64_t>(std::llround(total * options.rate)));
      host::AudioPath path(exact);
      std::vector<platform::AudioChunk> chunks;
      const platform::VirtualTime start = pc.machine().Now();
      const auto end =
          start + static_cast<platform::VirtualTime>(total * platform::kNanosPerSecond);
      // A little more than asked, so that the resampler has everything it needs for the last
      // frames; the exact-length sink drops the rest.
      const platform::VirtualTime stop = end + platform::kNanosPerSecond / 10;
      while (pc.machine().Now() < stop) {
        if (signals.count() > 0) {
          file.Discard();
          error = "interrupted; " + options.render->string() + " was not written";
          exitCode = 128 + signals.last();
          return;
        }
        Advance(pc, path, fade.get(), std::min(kStep, stop - pc.machine().Now()), chunks);
      }
      path.Finish();
    } catch (...) {
      file.Discard();  // no half-written file behind a failed render
      throw;
    }
  }

  void PlayLive() {
    host::SdlSink speaker(options.rate);
    host::AudioPath path(speaker);
    Terminal terminal;
    HeardPosition heard;
    std::vector<platform::AudioChunk> chunks;
    const platform::VirtualTime start = pc.machine().Now();
    auto made = [&] {
      return static_cast<double>(pc.machine().Now() - start) / platform::kNanosPerSecond;
    };
    heard.Record(0, player::CurrentPosition());
    const auto ahead = static_cast<std::size_t>(options.rate / 5);
    bool making = true;
    int shown = -1;
    while (!terminal.StopRequested()) {
      if (making && options.seconds && made() >= *options.seconds) {
        making = false;
        path.Finish();  // the resampler's last frames
      }
      const std::size_t queued = speaker.QueuedFrames();
      if (!making && queued == 0) break;  // what was queued has played out
      if (making && queued < ahead) {
        Advance(pc, path, nullptr, kStep, chunks);
        heard.Record(made(), player::CurrentPosition());
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      const double playing =
          std::max(0.0, made() - static_cast<double>(speaker.QueuedFrames()) / options.rate);
      const int tenth = static_cast<int>(playing * 10);
      if (tenth != shown) {
        shown = tenth;
        const player::PlayPosition p = heard.At(playing);
        char line[96];
        std::snprintf(line, sizeof line, "order %3d/%d  pattern %3d  row %2d  %s", p.order,
                      player::song.orderCount, p.pattern, p.row, Clock(playing).c_str());
        terminal.Progress(line);
      }
    }
    terminal.EndProgress();
  }
};

}  // namespace

std::uint16_t CardPortFor(const std::string& ultrasnd) {
  if (ultrasnd.size() >= 2 && ultrasnd[1] >= '1' && ultrasnd[1] <= '6') {
    return static_cast<std::uint16_t>(0x200 + 0x10 * (ultrasnd[1] - '0'));
  }
  return 0x220;
}

int RunSession(const Options& options) {
  std::error_code ec;
  if (!fs::is_regular_file(options.module, ec)) {
    std::cerr << "krolplay: " << options.module.string() << ": " << LoadResultText(1) << "\n";
    return 1;
  }
  const std::unique_ptr<ModuleLocation> location = Locate(options.module);
  platform::MachineConfig config;
  config.dos_directory = location->directory;
  if (!options.ultrasnd.empty()) config.environment = {"ULTRASND=" + options.ultrasnd};
  config.card_port = CardPortFor(options.ultrasnd);
  config.mouse_driver = false;
  platform::EmulatedPc pc(config);
  Playback playback{options, pc, 0, {}};
  const int code = runtime::RunProgram(
      pc.dos(), {}, [&] { playback.Body(location->dosName, options.module.string()); });
  if (!playback.error.empty()) std::cerr << "krolplay: " << playback.error << "\n";
  return playback.exitCode != 0 ? playback.exitCode : code;
}

}  // namespace krolplay
