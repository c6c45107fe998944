// One whole emulated PC, assembled from the machine core and its chips and services as the
// settings ask: 8259s, 8254, 8237s, VGA, BIOS, mouse driver (or none), DOS, and the sound card
// (or none). Tests make one per case; launchers make one per run.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace platform {

class Pic;
class Pit;
class Dma;
class Vga;
class Bios;
class Mouse;
class Dos;
class Gus;

struct MachineConfig {
  // The emulated current directory: every file the program names lives here.
  std::filesystem::path dos_directory = ".";
  // Where the files the program creates go for this run (see DosConfig); empty: none.
  std::filesystem::path dos_private_directory;
  // The DOS environment, "NAME=value" strings in order.
  std::vector<std::string> environment;
  // Conventional memory DOS manages, in KiB (640 on any PC of the time).
  std::uint32_t conventional_kb = 640;
  bool mouse_driver = true;
  bool card_installed = true;
  std::uint16_t card_port = 0x220;
  // The card's analog output stage (a gentle treble roll-off and the line output's AC
  // coupling); off, the chip's own mix comes out.
  bool card_lowpass = true;
  // BIOS tick count at power-on, i.e. the time of day the clock starts from (18.2 ticks a
  // second since midnight). Fixed by default so that runs are repeatable.
  std::uint32_t start_ticks = 0x000C'0000;
};

class EmulatedPc {
 public:
  explicit EmulatedPc(const MachineConfig& config);
  ~EmulatedPc();
  EmulatedPc(const EmulatedPc&) = delete;
  EmulatedPc& operator=(const EmulatedPc&) = delete;

  const MachineConfig& config() const { return config_; }
  Machine& machine() { return machine_; }
  Pic& pic() { return *pic_; }
  Pit& pit() { return *pit_; }
  Dma& dma() { return *dma_; }
  Vga& vga() { return *vga_; }
  Bios& bios() { return *bios_; }
  Mouse& mouse() { return *mouse_; }
  Dos& dos() { return *dos_; }
  // nullptr when the settings run the machine without a card.
  Gus* gus() { return gus_.get(); }

 private:
  MachineConfig config_;
  Machine machine_;
  std::unique_ptr<Pic> pic_;
  std::unique_ptr<Pit> pit_;
  std::unique_ptr<Dma> dma_;
  std::unique_ptr<Vga> vga_;
  std::unique_ptr<Bios> bios_;
  std::unique_ptr<Mouse> mouse_;
  std::unique_ptr<Dos> dos_;
  std::unique_ptr<Gus> gus_;
};

}  // namespace platform
