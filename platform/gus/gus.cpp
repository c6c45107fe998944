#include "platform/gus/gus.h"

#include <algorithm>

#include "platform/gus/frame_clock.h"
#include "platform/gus/gus_ports.h"
#include "platform/pic.h"

namespace platform {

namespace {

using namespace gf1;

}  // namespace

Gus::Gus(Machine& machine, Pic& pic, Dma& dma, GusConfig config)
    : machine_(machine),
      pic_(pic),
      dma_(dma),
      config_(config),
      dram_(gf1::kDramGuard + 1),
      output_stage_(config.analog_lowpass, config.ac_coupling) {
  const std::uint16_t base = config_.port;
  for (std::uint16_t offset : {kMixControl, kIrqStatusPort, kTimerControl, kTimerData, kLatch,
                               kRegisterControl, kDramData}) {
    machine_.MapPorts(static_cast<std::uint16_t>(base + offset),
                      static_cast<std::uint16_t>(base + offset), this);
  }
  machine_.MapPorts(static_cast<std::uint16_t>(base + kVoiceSelect),
                    static_cast<std::uint16_t>(base + kDataHigh), this);
  AddTimerEvents();
  dma_event_ = machine_.AddEvent("gus dma", [this] {
    DmaCatchUp();
    ScheduleDmaEvent();
  });
  voice_irq_event_ = machine_.AddEvent("gus voice irq", [this] {
    RenderTo(machine_.Now());
    UpdateIrq();
    ScheduleVoiceIrq();
  });
  slot_ = SlotsAt(machine_.Now());
  ResetChip();
}

Gus::~Gus() {
  for (auto id : timer_event_) machine_.Cancel(id);
  machine_.Cancel(dma_event_);
  machine_.Cancel(voice_irq_event_);
  if (attached_channel_ >= 0) dma_.Attach(attached_channel_, nullptr);
  const std::uint16_t base = config_.port;
  for (std::uint16_t offset : {kMixControl, kIrqStatusPort, kTimerControl, kTimerData, kLatch,
                               kRegisterControl, kDramData}) {
    machine_.MapPorts(static_cast<std::uint16_t>(base + offset),
                      static_cast<std::uint16_t>(base + offset), nullptr);
  }
  machine_.MapPorts(static_cast<std::uint16_t>(base + kVoiceSelect),
                    static_cast<std::uint16_t>(base + kDataHigh), nullptr);
}

double Gus::OutputRate() const {
  return gf1::OutputRate(active_voices_);
}

int Gus::DmaChannel() const {
  static constexpr int kChannels[8] = {-1, 1, 3, 5, 6, 7, -1, -1};
  return kChannels[dma_latch_ & 7];
}

const Voice& Gus::VoiceState(int voice) {
  Sync();
  return voices_.at(voice);
}

void Gus::Sync() {
  RenderTo(machine_.Now());
  DmaCatchUp();
}

bool Gus::ReachesMixer(std::uint16_t offset, bool write) const {
  switch (offset) {
    case kMixControl:
      return write;  // the line output
    case kDataLow:
    case kDataHigh: {
      const std::uint8_t reg = register_select_;
      if (write) return offset == kDataHigh && (reg <= 0x0E || reg == 0x4C);
      // The IRQ source (8Fh) is not among them: frames not yet rendered can only raise
      // requests of voices with an interrupt enabled, and then every access renders.
      return reg >= 0x80 && reg <= 0x8D;
    }
    case kDramData:
      return write;
    default:
      return false;
  }
}

void Gus::BeginAccess(bool reaches_mixer) {
  // Frames depend only on what the mixer reads, so an access that neither changes that nor
  // reads what the mixer changes leaves the rendering to a later one: the frames come out the
  // same, in fewer and longer blocks. With a voice interrupt enabled every access renders, so
  // that a request the mixer raises is seen on time.
  if (reaches_mixer || irq_enabled_voices_ != 0) RenderTo(machine_.Now());
  DmaCatchUp();
  // Whatever became pending before this access is seen before it, as the CPU would. Between
  // accesses only the mixer sets requests (timers and DMA update the line themselves), and it
  // sets them only for voices with an interrupt enabled.
  if (irq_enabled_voices_ != 0) UpdateIrq();
}

void Gus::EndAccess() {
  UpdateIrq();
  ScheduleVoiceIrq();
}

// ---- Ports ----

// Quiet(): no voice interrupt can be raised or is on its way and no transfer runs. Then between
// accesses nothing but the timers and DMA (which settle the line themselves) changes what the
// IRQ line shows, so the line is settled when an access begins, and an access that neither
// reaches the mixer nor changes an IRQ input has nothing to frame.

std::uint8_t Gus::In8(std::uint16_t port) {
  const auto offset = static_cast<std::uint16_t>(port - config_.port);
  if (Quiet()) {
    if (offset == kIrqStatusPort) return IrqStatus();  // the interrupt service's poll
    if (offset == kDataHigh) return QuietReadDataHigh();
  }
  return FramedIn8(offset);
}

// A data access when quiet: the framing less what cannot do anything (no DMA to catch up, no
// voice request to see before it).
[[gnu::noinline]] std::uint8_t Gus::QuietReadDataHigh() {
  if (ReachesMixer(kDataHigh, false)) RenderTo(machine_.Now());
  const auto value = static_cast<std::uint8_t>(ReadRegister(register_select_, true) >> 8);
  EndAccess();  // reading the IRQ source or the DMA control acknowledges
  return value;
}

[[gnu::noinline]] std::uint8_t Gus::FramedIn8(std::uint16_t offset) {
  BeginAccess(ReachesMixer(offset, false));
  std::uint8_t value = 0xFF;
  switch (offset) {
    case kIrqStatusPort:
      value = IrqStatus();
      break;
    case kTimerControl:
      value = adlib_flags_;
      break;
    case kVoiceSelect:
      value = voice_select_;
      break;
    case kRegisterSelect:
      value = register_select_;
      break;
    case kDataLow:
      value = static_cast<std::uint8_t>(ReadRegister(register_select_, false));
      break;
    case kDataHigh:
      value = static_cast<std::uint8_t>(ReadRegister(register_select_, true) >> 8);
      break;
    case kDramData:
      value = dram_[dram_address_];
      break;
    default:
      // Mix control, the latch and register control are write-only: the bus floats.
      break;
  }
  EndAccess();
  return value;
}

void Gus::Out8(std::uint16_t port, std::uint8_t value) {
  const auto offset = static_cast<std::uint16_t>(port - config_.port);
  // Two of the three accesses of every register write only select what the third one reaches.
  if (Quiet()) {
    if (WriteSelect(offset, value)) return;
    if (offset == kDataHigh) return QuietWriteDataHigh(value);
  }
  FramedOut8(offset, value);
}

[[gnu::noinline]] void Gus::QuietWriteDataHigh(std::uint8_t value) {
  if (ReachesMixer(kDataHigh, true)) RenderTo(machine_.Now());
  WriteDataHigh(value);
  EndAccess();
}

bool Gus::WriteSelect(std::uint16_t offset, std::uint8_t value) {
  switch (offset) {
    case kVoiceSelect:
      voice_select_ = value & 0x1F;
      return true;
    case kRegisterSelect:
      register_select_ = value;
      data_low_ = 0;
      return true;
    case kDataLow:
      data_low_ = value;
      return true;
    default:
      return false;
  }
}

[[gnu::noinline]] void Gus::FramedOut8(std::uint16_t offset, std::uint8_t value) {
  BeginAccess(ReachesMixer(offset, true));
  switch (offset) {
    case kMixControl:
      mix_control_ = value;
      UpdateLineWiring();
      latch_armed_ = true;
      UpdateDmaRequest();
      break;
    case kTimerControl:
      adlib_index_ = value;
      break;
    case kTimerData:
      if (adlib_index_ == 0x04) WriteTimerStart(value);
      break;
    case kLatch:
      WriteLatch(value);
      break;
    case kRegisterControl:
      register_control_ = value;
      break;
    case kVoiceSelect:
    case kRegisterSelect:
    case kDataLow:
      WriteSelect(offset, value);
      break;
    case kDataHigh:
      WriteDataHigh(value);
      break;
    case kDramData:
      StoreDram(dram_address_, value);
      break;
    default:
      break;
  }
  EndAccess();
}

// ---- Board logic ----

void Gus::WriteLatch(std::uint8_t value) {
  // Each latch write must follow its own mix-control write.
  if (!latch_armed_) return;
  latch_armed_ = false;
  if (register_control_ == 0x05) {
    if (value == 0) ClearPendingIrqs();
    return;
  }
  if (register_control_ == 0x06) {
    jumpers_ = value;
    return;
  }
  if (register_control_ != 0) return;
  if (mix_control_ & kMixSelectsIrqLatch) {
    // A new line starts low, so a pending request raises it below; the same line stays as it
    // is and gives no second edge.
    const int line = IrqLine();
    irq_latch_ = value;
    UpdateLineWiring();
    if (IrqLine() != line) line_high_ = false;
    return;
  }
  dma_latch_ = value;
  const int channel = DmaChannel();
  if (channel != attached_channel_) {
    if (attached_channel_ >= 0) dma_.Attach(attached_channel_, nullptr);
    if (channel >= 0) dma_.Attach(channel, this);
    attached_channel_ = channel;
  }
}

// ---- GF1 registers ----

void Gus::WriteRegister(std::uint8_t reg, std::uint16_t value) {
  if (reg <= 0x0D) {
    WriteVoiceRegister(voices_[voice_select_], reg, value);
    if (reg == 0x00 || reg == 0x0D) NoteVoiceIrqEnables(voice_select_);
    return;
  }
  const auto byte = static_cast<std::uint8_t>(value);
  switch (reg) {
    case 0x0E:
      SetActiveVoices((byte & 0x1F) + 1);
      break;
    case 0x41:
      WriteDmaControl(byte);
      break;
    case 0x42:
      dma_address_ = value;
      break;
    case 0x43:
      dram_address_ = (dram_address_ & 0xF0000) | value;
      break;
    case 0x44:
      dram_address_ = (dram_address_ & 0x0FFFF) | (std::uint32_t{byte & 0x0Fu} << 16);
      break;
    case 0x45:
      timer_control_ = byte;
      // Clearing an enable acknowledges that timer's expiry.
      if (!(byte & 0x04)) irq_status_ &= static_cast<std::uint8_t>(~0x04);
      if (!(byte & 0x08)) irq_status_ &= static_cast<std::uint8_t>(~0x08);
      break;
    case 0x46:
      timer_count_[0] = byte;
      break;
    case 0x47:
      timer_count_[1] = byte;
      break;
    case 0x48:
      sampling_rate_ = byte;
      break;
    case 0x49:
      // Recording is not wired to any input: the register keeps its value, nothing samples.
      sampling_control_ = byte & static_cast<std::uint8_t>(~0x40);
      break;
    case 0x4B:
      joystick_trim_ = byte;
      break;
    case 0x4C:
      WriteReset(byte);
      break;
    default:
      break;
  }
}

void Gus::WriteVoiceRegister(Voice& v, std::uint8_t reg, std::uint16_t value) {
  const auto byte = static_cast<std::uint8_t>(value);
  held_dirty_ |= 1u << (&v - voices_.data());
  switch (reg) {
    case 0x00:
      v.control =
          static_cast<std::uint8_t>((byte & ~kVoiceIrqPending) | (v.control & kVoiceIrqPending));
      break;
    case 0x01:
      v.frequency = value;
      break;
    case 0x02:
      v.start = WithHigh(v.start, value);
      break;
    case 0x03:
      v.start = WithLow(v.start, value & kBoundaryLowMask);
      break;
    case 0x04:
      v.end = WithHigh(v.end, value);
      break;
    case 0x05:
      v.end = WithLow(v.end, value & kBoundaryLowMask);
      break;
    case 0x06:
      v.ramp_rate = byte;
      break;
    case 0x07:
      v.ramp_start = byte;
      break;
    case 0x08:
      v.ramp_end = byte;
      break;
    case 0x09:
      v.volume = value >> 4;
      break;
    case 0x0A:
      v.position = WithHigh(v.position, value);
      break;
    case 0x0B:
      v.position = WithLow(v.position, value);
      break;
    case 0x0C:
      v.pan = byte & 0x0F;
      break;
    case 0x0D:
      v.ramp_control =
          static_cast<std::uint8_t>((byte & ~kRampIrqPending) | (v.ramp_control & kRampIrqPending));
      // A ramp (re)started by this write counts its update interval from here.
      if (v.Ramping()) v.ramp_counter = 0;
      break;
    default:
      break;
  }
}

std::uint16_t Gus::ReadRegister(std::uint8_t reg, bool high_byte) {
  // 8-bit registers read in the high data byte. Reads that clear something do so only when the
  // byte that carries the value is read.
  auto wide = [](std::uint32_t v) { return static_cast<std::uint16_t>(v); };
  auto narrow = [](std::uint32_t v) { return static_cast<std::uint16_t>((v & 0xFF) << 8); };
  if (reg >= 0x80 && reg <= 0x8D) {
    const Voice& v = voices_[voice_select_];
    switch (reg) {
      case 0x80:
        return narrow(v.control);
      case 0x81:
        return wide(v.frequency);
      case 0x82:
        return wide(AddressHigh(v.start));
      case 0x83:
        return wide(AddressLow(v.start));
      case 0x84:
        return wide(AddressHigh(v.end));
      case 0x85:
        return wide(AddressLow(v.end));
      case 0x86:
        return narrow(v.ramp_rate);
      case 0x87:
        return narrow(v.ramp_start);
      case 0x88:
        return narrow(v.ramp_end);
      case 0x89:
        return wide(std::uint32_t{v.volume} << 4);
      case 0x8A:
        return wide(AddressHigh(v.position));
      case 0x8B:
        return wide(AddressLow(v.position));
      case 0x8C:
        return narrow(v.pan);
      case 0x8D:
        return narrow(v.ramp_control);
      default:
        break;
    }
  }
  switch (reg) {
    case 0x8E:
      return narrow(0xE0u | static_cast<std::uint32_t>(active_voices_ - 1));
    case 0x8F:
      return narrow(high_byte ? ReadIrqSource() : 0xE0);
    case 0x41:
      return narrow(high_byte ? ReadDmaControl() : 0);
    case 0x42:
      return wide(dma_address_);
    case 0x43:
      return wide(dram_address_ & 0xFFFF);
    case 0x44:
      return narrow(dram_address_ >> 16);
    case 0x45:
      return narrow(timer_control_);
    case 0x46:
      return narrow(timer_count_[0]);
    case 0x47:
      return narrow(timer_count_[1]);
    case 0x48:
      return narrow(sampling_rate_);
    case 0x49:
      return narrow(sampling_control_);
    case 0x4B:
      return narrow(joystick_trim_);
    case 0x4C:
      return narrow(reset_);
    default:
      return 0;
  }
}

std::uint8_t Gus::ReadIrqSource() {
  const std::uint32_t pending = wave_pending_voices_ | ramp_pending_voices_;
  if (pending != 0) {
    const int i = __builtin_ctz(pending);
    Voice& v = voices_[i];
    const bool wave = (v.control & kVoiceIrqPending) != 0;
    const bool ramp = (v.ramp_control & kRampIrqPending) != 0;
    v.control &= static_cast<std::uint8_t>(~kVoiceIrqPending);
    v.ramp_control &= static_cast<std::uint8_t>(~kRampIrqPending);
    wave_pending_voices_ &= ~(1u << i);
    ramp_pending_voices_ &= ~(1u << i);
    // Bits 7 and 6 read 0 for a pending wavetable and ramp interrupt.
    return static_cast<std::uint8_t>(0x20 | i | (wave ? 0 : 0x80) | (ramp ? 0 : 0x40));
  }
  return 0xE0;
}

void Gus::WriteReset(std::uint8_t value) {
  if (!(value & 0x01)) {
    ResetChip();
    return;
  }
  // The DAC and IRQ enables only stick once the chip runs.
  reset_ = (reset_ & 0x01) ? (value & 0x07) : 0x01;
}

void Gus::ResetChip() {
  // Card memory, the board's latches and mix control survive a GF1 reset.
  for (Voice& v : voices_) v = Voice{};
  irq_enabled_voices_ = 0;
  wave_pending_voices_ = 0;
  ramp_pending_voices_ = 0;
  SetActiveVoices(kMinActiveVoices);
  reset_ = 0;
  StopDma();
  dma_control_ = 0;
  dma_address_ = 0;
  dram_address_ = 0;
  timer_control_ = 0;
  for (int t = 0; t < 2; ++t) {
    timer_running_[t] = false;
    machine_.Cancel(timer_event_[t]);
  }
  adlib_masks_ = 0;
  adlib_flags_ = 0;
  sampling_control_ = 0;
  irq_status_ = 0;
}

void Gus::SetActiveVoices(int voices) {
  // Fewer than 14 voices are serviced as 14.
  voices = std::clamp(voices, kMinActiveVoices, kVoices);
  active_voices_ = voices;
  held_dirty_ = ~0u;
  output_stage_.SetRate(gf1::OutputRate(voices));
  next_frame_time_ = TimeOfSlot(slot_ + static_cast<std::uint64_t>(voices));
}

}  // namespace platform
