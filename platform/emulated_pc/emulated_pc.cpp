#include "platform/emulated_pc/emulated_pc.h"

#include "platform/bios.h"
#include "platform/dma.h"
#include "platform/dos.h"
#include "platform/gus/gus.h"
#include "platform/mouse.h"
#include "platform/pic.h"
#include "platform/pit.h"
#include "platform/vga.h"

namespace platform {

EmulatedPc::EmulatedPc(const MachineConfig& config) : config_(config) {
  // Order as on a PC coming up: chips first, then the BIOS (which sets up the vectors and the
  // data area), the mouse driver and DOS, then the card.
  pic_ = std::make_unique<Pic>(machine_);
  pit_ = std::make_unique<Pit>(machine_, *pic_);
  dma_ = std::make_unique<Dma>(machine_);
  vga_ = std::make_unique<Vga>(machine_);
  bios_ = std::make_unique<Bios>(machine_, *pic_, *vga_);
  // The time of day the BIOS tick count starts from.
  machine_.Write16(0x46C, config.start_ticks & 0xFFFF);
  machine_.Write16(0x46E, config.start_ticks >> 16);
  mouse_ = std::make_unique<Mouse>(machine_, config.mouse_driver);
  DosConfig dos;
  dos.directory = config.dos_directory;
  dos.private_directory = config.dos_private_directory;
  dos.environment = config.environment;
  dos.conventional_kb = config.conventional_kb;
  dos_ = std::make_unique<Dos>(machine_, dos);
  if (config.card_installed) {
    GusConfig card;
    card.port = config.card_port;
    card.analog_lowpass = config.card_lowpass;
    card.ac_coupling = config.card_lowpass;
    gus_ = std::make_unique<Gus>(machine_, *pic_, *dma_, card);
  }
}

EmulatedPc::~EmulatedPc() = default;

}  // namespace platform
