// DMA between PC memory and card memory. While 41h bit 0 is set the card requests on its
// latched channel and takes units at its transfer rate whenever the 8237 serves the channel;
// the controller's terminal count ends the transfer.
#include <algorithm>

#include "platform/gus/gus.h"
#include "platform/gus/gus_ports.h"
#include "platform/tick_clock.h"

namespace platform {

namespace {

constexpr std::uint8_t kDmaEnable = 0x01;
constexpr std::uint8_t kDmaToPc = 0x02;
constexpr std::uint8_t kDmaWideChannel = 0x04;
constexpr std::uint8_t kDmaRateMask = 0x18;
constexpr std::uint8_t kDmaTcIrqEnable = 0x20;
constexpr std::uint8_t kDmaWideData = 0x40;
constexpr std::uint8_t kDmaInvertMsb = 0x80;
using gf1::kMixLatchesEnabled;
using gf1::kStatusDma;

constexpr std::size_t kChunkBytes = 4096;

}  // namespace

std::uint64_t Gus::DmaUnitsPerSecond() const {
  const std::uint64_t divider = 1 + ((dma_control_ & kDmaRateMask) >> 3);
  return kDmaBytesPerSecond / divider / Dma::UnitBytes(dma_channel_);
}

void Gus::WriteDmaControl(std::uint8_t value) {
  StopDma();
  dma_control_ = value;
  if (!(value & kDmaEnable)) return;
  const int channel = DmaChannel();
  if (channel < 0) return;  // no channel latched: the request goes nowhere
  dma_running_ = true;
  dma_channel_ = channel;
  dma_bytes_moved_ = 0;
  // On a 16-bit channel the start register holds the 16-bit form of the address: bank in bits
  // 15-14, 32-byte units inside the bank in bits 12-0.
  if (value & kDmaWideChannel) {
    dma_card_address_ = ((std::uint32_t{dma_address_} & 0xC000) << 4) |
                        ((std::uint32_t{dma_address_} & 0x1FFF) << 5);
  } else {
    dma_card_address_ = (std::uint32_t{dma_address_} << 4) & 0xFFFFF;
  }
  UpdateDmaRequest();
}

void Gus::UpdateDmaRequest() {
  if (!dma_running_) return;
  // The request reaches the latched channel only while mix control enables the latches.
  const bool driven = (mix_control_ & kMixLatchesEnabled) != 0;
  dma_.SetRequest(dma_channel_, driven);
  const bool ready = driven && dma_.CanTransfer(dma_channel_);
  if (ready && !dma_segment_active_) BeginDmaSegment();
  if (!ready) dma_segment_active_ = false;
  ScheduleDmaEvent();
}

std::uint8_t Gus::ReadDmaControl() {
  // Bit 6 reads the terminal-count interrupt; reading clears it.
  const bool pending = (irq_status_ & kStatusDma) != 0;
  irq_status_ &= static_cast<std::uint8_t>(~kStatusDma);
  return static_cast<std::uint8_t>((dma_control_ & ~kDmaWideData) | (pending ? kDmaWideData : 0));
}

void Gus::StopDma() {
  if (dma_running_) dma_.SetRequest(dma_channel_, false);
  dma_running_ = false;
  dma_segment_active_ = false;
  machine_.Cancel(dma_event_);
}

void Gus::BeginDmaSegment() {
  dma_segment_active_ = true;
  dma_segment_start_ = machine_.Now();
  dma_segment_units_ = 0;
}

void Gus::ScheduleDmaEvent() {
  if (!dma_running_ || !dma_segment_active_) {
    machine_.Cancel(dma_event_);
    return;
  }
  // Wake up when the controller's count runs out, to end the transfer on time.
  const std::uint64_t remaining = std::uint64_t{dma_.CurrentCount(dma_channel_)} + 1;
  const VirtualTime elapsed =
      TickClock::Hz(DmaUnitsPerSecond()).TimeOfTick(dma_segment_units_ + remaining);
  machine_.Schedule(dma_event_, dma_segment_start_ + elapsed);
}

void Gus::MoveDueDma() {
  const VirtualTime now = machine_.Now();
  // Frames that played before these bytes arrive must not hear them.
  RenderTo(now);
  const std::uint64_t due_total =
      TickClock::Hz(DmaUnitsPerSecond()).TicksAt(now - dma_segment_start_);
  std::uint64_t due = due_total - dma_segment_units_;
  const std::size_t unit = Dma::UnitBytes(dma_channel_);
  const bool to_pc = (dma_control_ & kDmaToPc) != 0;
  const bool wide_channel = (dma_control_ & kDmaWideChannel) != 0;
  const bool invert = (dma_control_ & kDmaInvertMsb) != 0;
  const bool wide_data = (dma_control_ & kDmaWideData) != 0;
  std::uint8_t buffer[kChunkBytes];
  while (due > 0) {
    const std::size_t units =
        static_cast<std::size_t>(std::min<std::uint64_t>(due, kChunkBytes / unit));
    const std::size_t bytes = units * unit;
    // Card memory advances upward; a 16-bit channel stays inside its 256 KiB bank.
    auto next = [wide_channel](std::uint32_t a) {
      return wide_channel ? (a & 0xC0000) | ((a + 1) & 0x3FFFF) : (a + 1) & 0xFFFFF;
    };
    // Invert-MSB flips bit 7 of every byte of 8-bit data, of every high byte of 16-bit data.
    auto flip = [&](std::uint64_t index) {
      return invert && (!wide_data || (index & 1)) ? std::uint8_t{0x80} : std::uint8_t{0};
    };
    if (to_pc) {
      std::uint32_t a = dma_card_address_;
      for (std::size_t i = 0; i < bytes; ++i) {
        buffer[i] = dram_[a] ^ flip(dma_bytes_moved_ + i);
        a = next(a);
      }
    } else {
      std::fill_n(buffer, bytes, std::uint8_t{0xFF});  // nobody drives the bus otherwise
    }
    const Dma::Result result = dma_.Transfer(dma_channel_, buffer, units);
    const std::size_t moved = result.units * unit;
    for (std::size_t i = 0; i < moved; ++i) {
      if (!to_pc) StoreDram(dma_card_address_, buffer[i] ^ flip(dma_bytes_moved_));
      dma_card_address_ = next(dma_card_address_);
      ++dma_bytes_moved_;
    }
    dma_segment_units_ += result.units;
    due -= result.units;
    if (result.terminal_count) {
      FinishDma();
      return;
    }
    if (result.units < units) {  // the controller stopped serving the channel
      dma_segment_active_ = false;
      return;
    }
  }
}

void Gus::DmaChannelChanged(int channel) {
  if (channel == dma_channel_) UpdateDmaRequest();
}

void Gus::FinishDma() {
  dma_.SetRequest(dma_channel_, false);
  dma_running_ = false;
  dma_segment_active_ = false;
  machine_.Cancel(dma_event_);
  if (dma_control_ & kDmaTcIrqEnable) irq_status_ |= kStatusDma;
  UpdateIrq();
}

}  // namespace platform
