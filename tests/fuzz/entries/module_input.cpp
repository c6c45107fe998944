// A module file, whatever its bytes, through the player's whole life cycle on a fresh PC.
#include <fstream>

#include "platform/gus/gus.h"
#include "platform/pc.h"
#include "platform/runtime.h"
#include "player/api/card.h"
#include "player/api/playback.h"
#include "player/api/player.h"
#include "player/loaders/sample_upload.h"
#include "player/loaders/song_model.h"
#include "tests/fuzz/entries/fuzz_entries.h"
#include "tests/fuzz/entries/machine_state.h"
#include "tests/support/temp_dir.h"

namespace krol_fuzz {

namespace {

constexpr platform::VirtualTime kPlayTime = 2 * platform::kNanosPerSecond;

void WriteHostFile(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// 3, 4 and 5 are the failed loads, which must give their memory back; after 0 or 6 the caller
// checks the song model instead.
bool KnownResult(std::uint8_t result) {
  return result == 0 || result == 3 || result == 4 || result == 5 || result == 6;
}

// After StopPlayback: no voice runs, the card's timers raise nothing, and the mix control is
// back to what start-up read (with the line input off).
void RequireCardQuiet(platform::Gus& card, bool played) {
  for (int v = 0; v < 32; ++v) {
    Require(!card.VoiceState(v).Running(), "card voice " + std::to_string(v) + " still running");
  }
  Require((card.TimerControl() & 0x0C) == 0, "card timer interrupts left enabled");
  // The saved value is compared only when playback was really installed.
  if (played) {
    Require(card.MixControl() ==
                (player::control.savedMixControl | player::kLineInputBit | player::kMicrophoneBit),
            "card mix control not restored");
  }
}

// The song model a load leaves within the model's limits, and every placed sample inside card
// memory with its fix-up point, its end within its length and a loop that starts before it.
void RequireSaneSong() {
  const player::SongModel& song = player::song;
  Require(song.channelCount <= player::kMaxChannels && song.usedChannels <= player::kMaxChannels,
          "channel counts beyond 32");
  Require(song.orderCount <= player::kMaxOrders && song.patternCount <= player::kMaxPatterns,
          "order or pattern count beyond 256");
  Require(song.instrumentCount <= player::kMaxInstruments, "instrument count beyond the model");
  for (int i = 0; i < song.instrumentCount; ++i) {
    const int count = player::InstrumentSampleCount(i);
    Require(count <= player::kMaxSamplesPerInstrument, "more than 16 samples in an instrument");
    for (int n = 0; n < count; ++n) {
      const player::SampleRecord r = player::ReadSampleRecord(player::SampleRecordAt(i, n));
      const std::string which = "instrument " + std::to_string(i) + " sample " + std::to_string(n);
      Require(r.end <= r.length, which + ": end beyond its length");
      // A sample without a loop may hold any loop start; with one, the start must lie strictly
      // before the end, so an empty loop is refused.
      Require(r.loopMode == 0 || r.loopStart < r.end, which + ": loop starts at or behind its end");
      // A sample that was never placed has no card address to check.
      if (r.cardAddress == player::kNoCardMemory) continue;
      const std::uint32_t fixup = r.sampleKind == player::kSample16Bit ? 2 : 1;
      // The sum is done in 64 bits so that a huge address cannot wrap and pass. A 16-bit sample at
      // address 1,000 with end 500 needs card memory up to 1,502.
      Require(std::uint64_t{r.cardAddress} + r.end + fixup <= player::kCardMemoryBytes,
              which + ": runs past card memory");
    }
  }
}

}  // namespace

std::uint8_t RunModuleFile(const std::uint8_t* data, std::size_t size) {
  // One directory serves every run in the process; the input file is truncated and rewritten each
  // time, so nothing of a longer earlier input remains.
  static const krol_test::TempDir dir("krol-fuzz-module");
  WriteHostFile(dir / "input.mod", data, size);
  // For example, a 1,085-byte input leaves 1: programmed I/O with the card timer. Adding one byte
  // gives 2: DMA with the PC timer.
  const std::size_t path = size % 4;
  const std::uint8_t useDma = path == 0 || path == 2 ? 1 : 0;
  const std::uint8_t useCardTimer = path < 2 ? 1 : 0;

  platform::MachineConfig config;
  config.dos_directory = dir.path();
  config.environment = {"ULTRASND=220,1,1,11,5"};
  config.mouse_driver = false;
  config.card_lowpass = false;
  platform::EmulatedPc pc(config);
  pc.gus()->SetKeepOutput(false);

  // Not a result KnownResult accepts, so it cannot be mistaken for one that LoadModule returned.
  std::uint8_t result = 0xFF;
  const int code = runtime::RunProgram(pc.dos(), {}, [&] {
    player::ResetPlayer();
    // Taken after ResetPlayer, so whatever the reset itself changes belongs to the baseline. The
    // free memory is measured at the same point, and both are compared again after the load and
    // after the free.
    const MachineState before = TakeMachineState(pc);
    const std::uint16_t freeBefore = LargestFreeParagraphs();
    player::SetPlayerIrq(player::UltrasndIrq());
    player::SetPlayerDma(player::UltrasndDma());
    player::SetPlayerPort(player::UltrasndPort());

    result = player::LoadModule("input.mod", 0, useDma);
    Require(KnownResult(result), "load result " + std::to_string(result));
    // Checked before playback starts, so a change made by loading is not blamed on playing.
    RequireRestored(before, pc, "by LoadModule");
    if (result == 3 || result == 4 || result == 5) {
      Require(LargestFreeParagraphs() == freeBefore, "a failed load kept a DOS block");
    } else {
      RequireSaneSong();
    }

    // Playback is started even after a failed load: the player has to cope with having no song and
    // still clean up.
    player::StartPlayback(255, 0, useCardTimer);
    // Read before FreeModule, so it tells whether StartPlayback took hold and not what the
    // shutdown left.
    const bool played = player::control.installed;
    // Moves the emulated clock, so the two seconds are virtual time and the timer interrupts due
    // in them can run.
    pc.machine().Advance(kPlayTime);
    player::FreeModule();
    RequireRestored(before, pc, "after FreeModule");
    RequireCardQuiet(*pc.gus(), played);
    Require(LargestFreeParagraphs() == freeBefore, "FreeModule left a DOS block taken");
    // A second free changes nothing.
    player::FreeModule();
    Require(LargestFreeParagraphs() == freeBefore, "a second FreeModule freed memory again");
  });
  // An early exit inside the player would skip the remaining checks in the lambda, so a nonzero
  // code counts as a failure of its own.
  Require(code == 0, "the player ended the program with code " + std::to_string(code));
  return result;
}

// The load result is dropped: a rejected module is a normal outcome for the fuzzer, and broken
// promises abort instead of returning.
int RunModuleInput(const std::uint8_t* data, std::size_t size) {
  RunModuleFile(data, size);
  return 0;
}

}  // namespace krol_fuzz
