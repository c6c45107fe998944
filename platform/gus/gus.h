// The wavetable sound card: a GF1 synthesiser with 32 voices and 1 MiB of sample memory, its
// board logic (mix control, IRQ and DMA latches, AdLib-style timer ports) and its DMA uploads
// through the PC's 8237.
//
// Ports, as offsets from the base: 0 mix control, 6 IRQ status, 8/9 timer control (AdLib
// style), 0Bh IRQ/DMA latch, 0Fh register control, 102h voice select, 103h register select,
// 104h/105h data low/high, 107h DRAM data. Nothing else is answered.
//
// The card renders its output lazily: before any access takes effect, every frame that has
// finished by then is mixed, so each register write lands on its exact frame. Timers, DMA
// progress and voice interrupts are scheduled on the virtual clock.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/dma.h"
#include "platform/gus/audio_chunk.h"
#include "platform/gus/gf1_voice.h"
#include "platform/gus/gus_ports.h"
#include "platform/gus/output_stage.h"
#include "platform/gus/voice_mixer.h"
#include "platform/machine.h"
#include "platform/zeroed_array.h"

namespace platform {

class Pic;

struct GusConfig {
  std::uint16_t port = 0x220;
  // The analog output stage's treble roll-off, as a low-pass after the mixer.
  bool analog_lowpass = true;
  // The line output's coupling capacitor, as a high-pass of a few hertz after that.
  bool ac_coupling = true;
};

class Gus final : public PortDevice, public DmaDevice {
 public:
  static constexpr std::uint32_t kDramBytes = 0x100000;
  // Bytes a second the card takes from the 8237 at rate divider 0 (41h bits 4-3); divider d
  // divides it by d + 1.
  static constexpr std::uint32_t kDmaBytesPerSecond = 650'000;
  // Frames kept for DrainOutput; newer frames are dropped (and counted) past this, so a run
  // that never drains does not grow without bound. About a minute at 44.1 kHz.
  static constexpr std::size_t kMaxPendingFrames = 44'100 * 60;

  Gus(Machine& machine, Pic& pic, Dma& dma, GusConfig config);
  ~Gus() override;
  Gus(const Gus&) = delete;
  Gus& operator=(const Gus&) = delete;

  const GusConfig& config() const { return config_; }

  // ---- Output ----
  // Renders up to the current virtual time and appends every frame made since the last drain,
  // one chunk per stretch of constant rate.
  void DrainOutput(std::vector<AudioChunk>& out);
  // When off, rendered frames are thrown away (the card still runs): for runs nobody hears.
  void SetKeepOutput(bool keep) { keep_output_ = keep; }
  std::uint64_t DroppedFrames() const { return dropped_frames_; }
  double OutputRate() const;

  // ---- Time ----
  // Brings rendering and DMA up to the current virtual time.
  void Sync();
  std::uint64_t FramesRendered() const { return frames_rendered_; }
  // The virtual time at which `frames` more frames will be complete at the current voice count.
  VirtualTime TimeAfterFrames(std::uint64_t frames);

  // ---- Inspection, for tests and tools ----
  // The ISA line the IRQ latch selects, or -1.
  int IrqLine() const {
    static constexpr int kLines[8] = {-1, 2, 5, 3, 7, 11, 12, 15};
    return kLines[irq_latch_ & 7];
  }
  // The DMA channel the DMA latch selects, or -1.
  int DmaChannel() const;
  std::uint8_t DramByte(std::uint32_t address) const { return dram_[address & 0xFFFFF]; }
  // Mix control as last written, and the timer control register (45h).
  std::uint8_t MixControl() const { return mix_control_; }
  std::uint8_t TimerControl() const { return timer_control_; }
  // A voice's registers as they are now.
  const gf1::Voice& VoiceState(int voice);
  // Called after each register write takes effect: time, selected voice, register number and
  // the value (8-bit registers carry their byte).
  using WriteObserver =
      std::function<void(VirtualTime, int voice, std::uint8_t reg, std::uint16_t value)>;
  void ObserveRegisterWrites(WriteObserver observer) { observer_ = std::move(observer); }

  // PortDevice
  std::uint8_t In8(std::uint16_t port) override;
  void Out8(std::uint16_t port, std::uint8_t value) override;
  // DmaDevice
  void DmaCatchUp() override {
    if (dma_running_ && dma_segment_active_) MoveDueDma();
  }
  void DmaChannelChanged(int channel) override;

 private:
  static constexpr int kBlockFrames = 256;

  // Access framing: render and catch up before, settle the IRQ line after.
  bool ReachesMixer(std::uint16_t offset, bool write) const;
  bool Quiet() const {
    return irq_enabled_voices_ == 0 && !voice_irq_armed_ && !(dma_running_ && dma_segment_active_);
  }
  void BeginAccess(bool reaches_mixer);
  void EndAccess();
  // The accesses that need the framing, kept out of line so that the quiet ones stay small.
  std::uint8_t FramedIn8(std::uint16_t offset);
  void FramedOut8(std::uint16_t offset, std::uint8_t value);
  // The writes that only select what a later access reaches (voice, register, the low byte of
  // a 16-bit value); false, touching nothing, for any other port.
  inline bool WriteSelect(std::uint16_t offset, std::uint8_t value);
  void QuietWriteDataHigh(std::uint8_t value);
  std::uint8_t QuietReadDataHigh();
  void WriteDataHigh(std::uint8_t value) {
    const std::uint8_t reg = register_select_;
    const std::uint16_t full =
        IsWideRegister(reg) ? static_cast<std::uint16_t>(data_low_ | (value << 8)) : value;
    if (observer_) [[unlikely]] {
      WriteObservedRegister(reg, full);
    } else {
      WriteRegister(reg, full);
    }
  }
  [[gnu::noinline]] void WriteObservedRegister(std::uint8_t reg, std::uint16_t value) {
    WriteRegister(reg, value);
    observer_(machine_.Now(), voice_select_, reg, value);
  }
  // Registers that take a 16-bit value; the rest take the high data byte.
  static bool IsWideRegister(std::uint8_t reg) {
    return reg <= 0x0B ? ((1u << reg) & 0xE3Eu) != 0 : (reg == 0x42 || reg == 0x43);
  }

  // Registers (gus.cpp).
  void WriteRegister(std::uint8_t reg, std::uint16_t value);
  void WriteVoiceRegister(gf1::Voice& v, std::uint8_t reg, std::uint16_t value);
  std::uint16_t ReadRegister(std::uint8_t reg, bool high_byte);
  void WriteLatch(std::uint8_t value);
  void WriteReset(std::uint8_t value);
  void ResetChip();
  void SetActiveVoices(int voices);
  std::uint8_t ReadIrqSource();

  // Rendering (gus_render.cpp).
  void RenderTo(VirtualTime now) {
    if (now >= next_frame_time_) RenderFrames(now);
  }
  void RenderFrames(VirtualTime now);
  void MixBlock(int frames);
  // Every frame of the mix to the held voices' sum.
  void FillBlock(std::int32_t left, std::int32_t right, int frames);
  // Sums the output of the voices that hold one point and lists the others.
  void CollectHeldVoices();
  void ScheduleVoiceIrq() {
    // Nothing to do in the common case, on every access: no voice interrupt enabled or due.
    if (irq_enabled_voices_ != 0 || voice_irq_armed_) RescheduleVoiceIrq();
  }
  void RescheduleVoiceIrq();

  // Timers and the IRQ line (gus_irq.cpp).
  void WriteTimerStart(std::uint8_t value);
  void AddTimerEvents();
  template <int kTimer>
  void TimerExpired();
  VirtualTime TimerPeriod(int timer) const;
  std::uint8_t IrqStatus() const {
    return static_cast<std::uint8_t>(irq_status_ | (wave_pending_voices_ ? gf1::kStatusWave : 0) |
                                     (ramp_pending_voices_ ? gf1::kStatusRamp : 0));
  }
  void ClearPendingIrqs();
  void NoteVoiceIrqEnables(int voice);
  void CollectPendingVoices();
  void UpdateIrq() {
    // Timer and DMA requests always reach the line; voice requests only with the GF1's master
    // IRQ enable. The line goes up when the pending set becomes non-empty and must fall (all
    // acknowledged) before it can interrupt again, as the 8259 sees edges.
    const bool voices = (reset_ & 0x04) && (wave_pending_voices_ | ramp_pending_voices_) != 0;
    const bool pending = (irq_status_ & kLineRequests) != 0 || voices;
    const bool level = pending && line_wired_;
    if (level && !line_high_) RaiseLine();
    line_high_ = level;
  }
  // The line reaches the bus with the latches enabled in mix control and a line selected.
  void UpdateLineWiring() { line_wired_ = (mix_control_ & 0x08) && IrqLine() >= 0; }
  static constexpr std::uint8_t kLineRequests = 0x8C;  // timers 1 and 2, DMA terminal count
  void RaiseLine();

  // DMA uploads (gus_dma.cpp).
  void WriteDmaControl(std::uint8_t value);
  // Drives or drops the request line of a running transfer and follows the controller's state.
  void UpdateDmaRequest();
  std::uint8_t ReadDmaControl();
  void StopDma();
  void BeginDmaSegment();
  void ScheduleDmaEvent();
  std::uint64_t DmaUnitsPerSecond() const;
  void FinishDma();
  void MoveDueDma();
  void StoreDram(std::uint32_t address, std::uint8_t value) {
    dram_[address] = value;
    if (address == 0) dram_[gf1::kDramGuard] = value;
    held_dirty_ = ~0u;  // a held voice may sound this byte
  }

  Machine& machine_;
  Pic& pic_;
  Dma& dma_;
  GusConfig config_;

  // 1 MiB plus a copy of byte 0 behind it, so the mixer can read a point and its neighbour
  // without wrapping.
  ZeroedArray<std::uint8_t> dram_;
  std::array<gf1::Voice, gf1::kVoices> voices_{};
  int active_voices_ = gf1::kMinActiveVoices;

  // Board logic.
  // Power-up: everything enabled except the latches, which the driver must set up.
  std::uint8_t mix_control_ = 0x00;
  bool latch_armed_ = false;  // a mix-control write came before the next 0Bh write
  std::uint8_t register_control_ = 0;
  std::uint8_t irq_latch_ = 0;
  std::uint8_t dma_latch_ = 0;
  std::uint8_t jumpers_ = 0;
  int attached_channel_ = -1;

  // GF1 register interface.
  std::uint8_t voice_select_ = 0;
  std::uint8_t register_select_ = 0;
  std::uint8_t data_low_ = 0;
  std::uint8_t reset_ = 0;  // 4Ch: bit 0 run, bit 1 DAC, bit 2 voice IRQs; held at power-up
  std::uint32_t dram_address_ = 0;
  std::uint8_t sampling_control_ = 0;
  std::uint8_t sampling_rate_ = 0;
  std::uint8_t joystick_trim_ = 0;

  // Timers.
  std::uint8_t timer_control_ = 0;  // 45h
  std::array<std::uint8_t, 2> timer_count_{};
  std::array<bool, 2> timer_running_{};
  std::array<Machine::EventId, 2> timer_event_{};
  std::uint8_t adlib_index_ = 0;
  std::uint8_t adlib_masks_ = 0;
  std::uint8_t adlib_flags_ = 0;

  // IRQ.
  std::uint8_t irq_status_ = 0;  // timer and DMA bits of base+6
  // Voices (one bit each) with a wavetable or ramp IRQ enabled, and with one pending. Pending
  // bits are only ever set by the mixer, for enabled voices, so the masks stand for a scan.
  std::uint32_t irq_enabled_voices_ = 0;
  std::uint32_t wave_pending_voices_ = 0;
  std::uint32_t ramp_pending_voices_ = 0;
  bool line_high_ = false;
  bool line_wired_ = false;  // as UpdateLineWiring() last found it
  Machine::EventId voice_irq_event_;
  bool voice_irq_armed_ = false;  // voice_irq_event_ may be scheduled

  // DMA.
  std::uint8_t dma_control_ = 0;  // 41h as written
  std::uint16_t dma_address_ = 0;
  bool dma_running_ = false;
  bool dma_segment_active_ = false;
  int dma_channel_ = -1;
  std::uint32_t dma_card_address_ = 0;
  std::uint64_t dma_bytes_moved_ = 0;
  VirtualTime dma_segment_start_ = 0;
  std::uint64_t dma_segment_units_ = 0;
  Machine::EventId dma_event_;

  // Output.
  std::uint64_t slot_ = 0;  // voice slots up to the end of the last rendered frame
  VirtualTime next_frame_time_ = 0;
  std::uint64_t frames_rendered_ = 0;
  gf1::OutputStage output_stage_;
  bool keep_output_ = true;
  std::vector<AudioChunk> pending_;
  std::size_t pending_frames_ = 0;
  std::uint64_t dropped_frames_ = 0;
  std::array<std::int32_t, 2 * kBlockFrames> mix_{};
  std::array<std::int16_t, 2 * kBlockFrames> out_{};
  // Voices that neither move nor ramp add the same value to every frame: their sum is kept,
  // with each voice's share, until a register write (that voice), a store into card memory or
  // a change of the active voices (all of them) or a voice coming to rest (that one) changes it.
  std::uint32_t held_dirty_ = ~0u;  // voices whose share is to be worked out again
  std::array<gf1::HeldOutput, gf1::kVoices> held_share_{};
  std::int32_t held_left_ = 0;
  std::int32_t held_right_ = 0;
  std::uint32_t mixed_voices_ = 0;  // the active voices that do move or ramp

  WriteObserver observer_;
};

}  // namespace platform
