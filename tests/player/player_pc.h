// A small emulated PC for the player's tests: 8259s, 8254, 8237s, DOS over a fresh temporary
// directory, optionally the card, and a stand-in for the BIOS timer handler at vector 08h that
// counts its calls. Port taps record what the player writes to chosen port ranges.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dma.h"
#include "platform/dos.h"
#include "platform/emulated_pc/emulated_pc.h"
#include "platform/gus/gus.h"
#include "platform/machine.h"
#include "platform/pic.h"
#include "platform/pit.h"
#include "tests/support/temp_dir.h"

namespace player_test {

struct PortAccess {
  bool write = false;
  std::uint16_t port = 0;
  std::uint8_t value = 0;
  bool operator==(const PortAccess&) const = default;
};

// Records every access to its ports and forwards it to `target` (which may be null: then
// writes vanish and reads give `idle`).
class PortTap : public platform::PortDevice {
 public:
  PortTap(platform::PortDevice* target, std::uint8_t idle = 0xFF) : target_(target), idle_(idle) {}
  std::uint8_t In8(std::uint16_t port) override;
  void Out8(std::uint16_t port, std::uint8_t value) override;
  std::vector<PortAccess> log;
  // Value a read returns when there is no target; per port overrides.
  std::function<std::uint8_t(std::uint16_t)> reader;

 private:
  platform::PortDevice* target_;
  std::uint8_t idle_;
};

// A GF1 register write seen in a port log: voice selected, register, value.
struct RegisterWrite {
  int voice = 0;
  std::uint8_t reg = 0;
  std::uint16_t value = 0;
  bool sixteen = false;
  bool operator==(const RegisterWrite&) const = default;
};
std::vector<RegisterWrite> DecodeRegisterWrites(const std::vector<PortAccess>& log,
                                                std::uint16_t base);

struct PcOptions {
  std::vector<std::string> environment = {"ULTRASND=220,1,1,11,5"};
  bool card = true;
  std::uint16_t cardPort = 0x220;
  std::uint32_t conventionalKb = 640;
};

class PlayerPc {
 public:
  explicit PlayerPc(PcOptions options = {});
  ~PlayerPc();

  platform::Machine& machine() { return pc_.machine(); }
  platform::Pic& pic() { return pc_.pic(); }
  platform::Pit& pit() { return pc_.pit(); }
  platform::Dma& dma() { return pc_.dma(); }
  platform::Dos& dos() { return pc_.dos(); }
  platform::Gus* gus() { return pc_.gus(); }
  const std::filesystem::path& directory() const { return temp_.path(); }

  void WriteFile(const std::string& name, const std::vector<std::uint8_t>& bytes);
  // Runs `body` as a DOS program (PSP, environment, heap as the runtime sets them up), with
  // the player reset to its program-start state first. Returns the exit code.
  int Run(const std::function<void()>& body);
  // Calls of the vector-08h stand-in so far.
  int timerHandlerCalls() const { return timer_calls_; }
  platform::FarPtr timerHandler() const { return timer_handler_; }

  // Taps the given port range, forwarding to `target`.
  PortTap& Tap(std::uint16_t first, std::uint16_t last, platform::PortDevice* target);

 private:
  PcOptions options_;
  krol_test::TempDir temp_{"krol-player-test"};
  platform::EmulatedPc pc_;
  std::vector<std::unique_ptr<PortTap>> taps_;
  platform::FarPtr timer_handler_;
  int timer_calls_ = 0;
};

// DOS memory, from inside a Run body: the largest free block in paragraphs.
std::uint16_t LargestFreeParagraphs();
// Takes the largest free DOS block; returns its segment.
std::uint16_t AllocateLargestBlock();
// Takes DOS memory so that only `paragraphs` stay free below the scratch area at segment
// 9000h. Returns false if DOS refused to resize the block it took.
bool LeaveFreeBelowScratch(std::uint16_t paragraphs);

}  // namespace player_test
