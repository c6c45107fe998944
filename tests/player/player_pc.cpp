/*
 * Builds the emulated machine the player's tests run on and records its port traffic. The PlayerPc
 * constructor turns the options into a machine configuration and hooks a counting handler to
 * vector 08h; Run then starts a body as a DOS program on that machine. Taps log port accesses in
 * order, and DecodeRegisterWrites turns such a log back into card register writes. The DOS memory
 * helpers issue INT 21h themselves, so they need a machine bound and belong inside a Run body.
 */
#include "tests/player/player_pc.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/pc.h"
#include "platform/runtime.h"
#include "player/api/player.h"

namespace player_test {

std::uint8_t PortTap::In8(std::uint16_t port) {
  std::uint8_t v = idle_;
  // A reader wins over the target, which then does not see the read; writes still reach it.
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
  // -1 means no low byte is pending; 0 would not do, as it is a valid data byte.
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
      // The high data port completes a write: 34h then 12h gives 1234h as sixteen-bit, 12h alone
      // gives an eight-bit 12h. A low byte without a high one yields no entry.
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

namespace {

platform::MachineConfig ConfigFor(const PcOptions& options, const std::filesystem::path& dir) {
  platform::MachineConfig config;
  config.dos_directory = dir;
  config.environment = options.environment;
  config.conventional_kb = options.conventionalKb;
  config.card_installed = options.card;
  config.card_port = options.cardPort;
  config.card_lowpass = false;
  return config;
}

}  // namespace

PlayerPc::PlayerPc(PcOptions options)
    : options_(std::move(options)), pc_(ConfigFor(options_, temp_.path())) {
  // The BIOS's timer handler as far as the player sees it: it ends its interrupt itself.
  timer_handler_ = platform::FarPtr{0x0100, 0xF000};
  machine().RegisterHandlerAt(timer_handler_, "BIOS timer", [this](platform::Regs&) {
    ++timer_calls_;
    // This is the end-of-interrupt command to the first 8259; without it the timer interrupt stays
    // in service and blocks later ones.
    machine().Out8(0x20, 0x20);
  });
  machine().SetVector(0x08, timer_handler_);
}

PlayerPc::~PlayerPc() {
  pc::Bind(nullptr);
}

void PlayerPc::WriteFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(temp_ / name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

int PlayerPc::Run(const std::function<void()>& body) {
  return runtime::RunProgram(pc_.dos(), {}, [&] {
    player::ResetPlayer();
    body();
  });
}

PortTap& PlayerPc::Tap(std::uint16_t first, std::uint16_t last, platform::PortDevice* target) {
  // The machine keeps a raw pointer, so each tap has its own allocation and stays put when the
  // vector grows.
  taps_.push_back(std::make_unique<PortTap>(target));
  machine().MapPorts(first, last, taps_.back().get());
  return *taps_.back();
}

std::uint16_t LargestFreeParagraphs() {
  pc::Regs r;
  r.set_ah(0x48);
  // No block can be this large, so DOS fails the call and reports the largest free size in BX.
  r.bx = 0xFFFF;
  pc::Int(0x21, r);
  return r.bx;
}

std::uint16_t AllocateLargestBlock() {
  pc::Regs r;
  r.set_ah(0x48);
  r.bx = LargestFreeParagraphs();
  pc::Int(0x21, r);
  EXPECT_FALSE(r.carry());
  return r.ax;
}

bool LeaveFreeBelowScratch(std::uint16_t paragraphs) {
  const std::uint16_t filler = AllocateLargestBlock();
  pc::Regs r;
  r.set_ah(0x4A);
  r.es = filler;
  // With filler 2000h and 100h paragraphs wanted, the size is 6EFFh: the block ends at 8EFFh, the
  // next memory control block takes that paragraph, and 8F00h to 8FFFh stay free.
  r.bx = static_cast<std::uint16_t>(0x9000 - paragraphs - filler - 1);
  pc::Int(0x21, r);
  return !r.carry();
}

}  // namespace player_test
