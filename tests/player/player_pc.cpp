#include "tests/player/player_pc.h"

#include <unistd.h>

#include <fstream>

#include "platform/runtime.h"
#include "player/api/player.h"

namespace player_test {

std::uint8_t PortTap::In8(std::uint16_t port) {
  std::uint8_t v = idle_;
  if (reader) {
    v = reader(port);
  } else if (target_ != nullptr) {
    v = target_->In8(port);
  }
  log.push_back(PortAccess{false, port, v});
  return v;
}

void PortTap::Out8(std::uint16_t port, std::uint8_t value) {
  log.push_back(PortAccess{true, port, value});
  if (target_ != nullptr) target_->Out8(port, value);
}

std::vector<RegisterWrite> DecodeRegisterWrites(const std::vector<PortAccess>& log,
                                                std::uint16_t base) {
  std::vector<RegisterWrite> out;
  int voice = 0;
  std::uint8_t reg = 0;
  int low = -1;
  for (const PortAccess& a : log) {
    if (!a.write) continue;
    const int offset = a.port - base;
    if (offset == 0x102) {
      voice = a.value;
    } else if (offset == 0x103) {
      reg = a.value;
      low = -1;
    } else if (offset == 0x104) {
      low = a.value;
    } else if (offset == 0x105) {
      if (low >= 0) {
        out.push_back(
            RegisterWrite{voice, reg, static_cast<std::uint16_t>((a.value << 8) | low), true});
      } else {
        out.push_back(RegisterWrite{voice, reg, a.value, false});
      }
      low = -1;
    }
  }
  return out;
}

PlayerPc::PlayerPc(PcOptions options) : options_(std::move(options)) {
  static int serial = 0;
  dir_ = std::filesystem::temp_directory_path() /
         ("krol-player-test-" + std::to_string(getpid()) + "-" + std::to_string(++serial));
  std::filesystem::remove_all(dir_);
  std::filesystem::create_directories(dir_);
  pic_ = std::make_unique<platform::Pic>(machine_);
  pit_ = std::make_unique<platform::Pit>(machine_, *pic_);
  dma_ = std::make_unique<platform::Dma>(machine_);
  platform::DosConfig dos;
  dos.directory = dir_;
  dos.environment = options_.environment;
  dos.conventional_kb = options_.conventionalKb;
  dos_ = std::make_unique<platform::Dos>(machine_, dos);
  if (options_.card) {
    platform::GusConfig card;
    card.port = options_.cardPort;
    card.analog_lowpass = false;
    gus_ = std::make_unique<platform::Gus>(machine_, *pic_, *dma_, card);
  }
  // The BIOS's timer handler as far as the player sees it: it ends its interrupt itself.
  timer_handler_ = platform::FarPtr{0x0100, 0xF000};
  machine_.RegisterHandlerAt(timer_handler_, "BIOS timer", [this](platform::Regs&) {
    ++timer_calls_;
    machine_.Out8(0x20, 0x20);
  });
  machine_.SetVector(0x08, timer_handler_);
  // The BIOS's handler for interrupts nobody expects: it only ends them.
  const platform::FarPtr spurious{0x0200, 0xF000};
  machine_.RegisterHandlerAt(spurious, "BIOS spurious interrupt", [this](platform::Regs&) {
    machine_.Out8(0xA0, 0x20);
    machine_.Out8(0x20, 0x20);
  });
  for (int v = 0x09; v <= 0x0F; ++v) machine_.SetVector(static_cast<std::uint8_t>(v), spurious);
  for (int v = 0x70; v <= 0x77; ++v) machine_.SetVector(static_cast<std::uint8_t>(v), spurious);
}

PlayerPc::~PlayerPc() {
  pc::Bind(nullptr);
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

void PlayerPc::WriteFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(dir_ / name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

int PlayerPc::Run(const std::function<void()>& body) {
  return runtime::RunProgram(*dos_, {}, [&] {
    player::ResetPlayer();
    body();
  });
}

PortTap& PlayerPc::Tap(std::uint16_t first, std::uint16_t last, platform::PortDevice* target) {
  taps_.push_back(std::make_unique<PortTap>(target));
  machine_.MapPorts(first, last, taps_.back().get());
  return *taps_.back();
}

}  // namespace player_test
