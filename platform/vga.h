// The VGA: four 64 KiB bit planes behind the A000h window, the sequencer, graphics controller,
// CRTC and attribute registers, the DAC, input status 1 with 70 Hz 400-line timing, and the
// conversion of the displayed frame to 640x400 RGB for the host, in the planar graphics modes
// and in the 80x25 text mode (characters and attributes at B800h, glyphs from plane 2).
//
// Timing: a 25.175 MHz dot clock, 800 dots a line, 449 lines a frame (70.09 Hz), counted from
// virtual time 0. Lines 0-399 are displayed; vertical retrace covers lines 412 and 413. Text
// mode's 28.322 MHz clock over 900-dot lines gives the same line rate to 0.01%, so one timing
// serves both modes. Frame n is the n-th start of a vertical retrace since the machine started.
//
// The registers power up as zeros; the BIOS programs a mode (LoadRegisters) at boot.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "platform/machine.h"

namespace platform {

// A DAC entry: 6-bit intensities.
struct DacColour {
  std::uint8_t r = 0, g = 0, b = 0;
  constexpr bool operator==(const DacColour&) const = default;
};

// A full register set, as a BIOS mode table holds it.
struct VgaRegisters {
  std::uint8_t misc = 0;
  std::array<std::uint8_t, 5> sequencer{};
  std::array<std::uint8_t, 25> crtc{};
  std::array<std::uint8_t, 9> graphics{};
  std::array<std::uint8_t, 21> attribute{};
};

class Vga : public PortDevice, public MemoryDevice {
 public:
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 400;
  static constexpr std::uint32_t kPlaneSize = 0x10000;
  static constexpr std::uint64_t kDotClockHz = 25'175'000;
  static constexpr std::uint32_t kDotsPerLine = 800;
  static constexpr std::uint32_t kLinesPerFrame = 449;
  static constexpr std::uint32_t kRetraceFirstLine = 412;
  static constexpr std::uint32_t kRetraceEndLine = 414;  // first line after the retrace

  explicit Vga(Machine& machine);
  Vga(const Vga&) = delete;
  Vga& operator=(const Vga&) = delete;

  // ---- Host side ----
  // The displayed frame, 640x400 pixels of 3 bytes (R, G, B), row by row. A 6-bit DAC value v
  // becomes (v << 2) | (v >> 4). In text mode the cursor and blinking characters show as they
  // do in frame `blink_frame` (by default the current one).
  void RenderRgb(std::uint8_t* rgb) const { RenderRgb(rgb, frames_); }
  void RenderRgb(std::uint8_t* rgb, std::uint64_t blink_frame) const;
  // Text mode blinks: the cursor shows for 8 frames of every 16, blinking characters for 16
  // of every 32, as the VGA divides its frame rate.
  static constexpr std::uint64_t kCursorBlinkFrames = 16;
  static constexpr std::uint64_t kCharBlinkFrames = 32;
  // Starts of vertical retrace so far.
  std::uint64_t FrameCount() const { return frames_; }
  // Called at the start of every vertical retrace with the new frame number (1 for the first).
  // It runs inside the machine's event loop and may throw to stop the run.
  void SetRetraceHook(std::function<void(std::uint64_t frame)> hook) { hook_ = std::move(hook); }
  bool HasRetraceHook() const { return static_cast<bool>(hook_); }
  // Virtual time of the start of frame n's retrace (n >= 1).
  static VirtualTime RetraceStartTime(std::uint64_t frame);

  // ---- BIOS side ----
  void LoadRegisters(const VgaRegisters& regs);
  void ClearPlanes();
  // What `count` 16-bit CPU stores of `word` from `linear` on leave, at once where the write
  // path is the plain one (the BIOS's text buffer fill), else store by store.
  void StoreWords(std::uint32_t linear, std::uint32_t count, std::uint16_t word);
  void SetDac(int index, DacColour colour);
  void SetPelMask(std::uint8_t mask) { pel_mask_ = mask; }

  // ---- Inspection (tests, BIOS) ----
  std::uint8_t* Plane(int k) { return planes_[k & 3].data(); }
  const std::uint8_t* Plane(int k) const { return planes_[k & 3].data(); }
  DacColour Dac(int index) const { return dac_[index & 0xFF]; }
  std::uint8_t Sequencer(int index) const { return seq_[index % 5]; }
  std::uint8_t Graphics(int index) const { return gc_[index % 9]; }
  std::uint8_t Crtc(int index) const { return crtc_[index % 25]; }
  std::uint8_t Attribute(int index) const { return attr_[index % 21]; }
  // Colour number 0..15 of a displayed pixel, as the planes and scan-line rule give it.
  int PixelColour(int x, int line) const;
  // True while input status 1 would report vertical retrace.
  bool InRetrace() const;

  // PortDevice
  std::uint8_t In8(std::uint16_t port) override;
  void Out8(std::uint16_t port, std::uint8_t value) override;
  // MemoryDevice (A000h-BFFFh; the memory map select decides which part of it answers)
  std::uint8_t MemRead8(std::uint32_t linear) override;
  void MemWrite8(std::uint32_t linear, std::uint8_t value) override;

 private:
  std::uint8_t InputStatus1();
  void WriteCrtc(std::uint8_t index, std::uint8_t value);
  void Recompute();
  void Retrace();
  void ScheduleRetrace();
  // Sets base_, q_ and r_ for frame frames_.
  void Anchor();
  std::uint32_t DotInFrame() const;
  // Byte offset in the planes of displayed line `line`'s first byte.
  std::uint32_t LineStart(int line) const;
  void BuildPalette(std::array<std::uint8_t, 16 * 3>& rgb) const;
  void RenderText(std::uint8_t* rgb, const std::array<std::uint8_t, 16 * 3>& palette,
                  std::uint64_t blink_frame) const;
  // Offset into the planes of a CPU address, or false when the window does not decode it.
  bool Decode(std::uint32_t linear, std::uint32_t& offset) const;

  Machine& machine_;
  Machine::EventId retrace_event_;
  std::function<void(std::uint64_t)> hook_;
  std::uint64_t frames_ = 0;
  // Dot position arithmetic, exact without 128-bit maths on the fast path: the dot count since
  // the current frame's first dot is q_ + ((now - base_) * 1007 + r_) / 40000.
  VirtualTime base_ = 0;
  std::uint64_t q_ = 0;
  std::uint64_t r_ = 0;

  std::array<std::array<std::uint8_t, kPlaneSize>, 4> planes_{};
  std::array<std::uint8_t, 4> latch_{};

  std::uint8_t misc_ = 0;
  std::array<std::uint8_t, 5> seq_{};
  std::uint8_t seq_index_ = 0;
  std::array<std::uint8_t, 25> crtc_{};
  std::uint8_t crtc_index_ = 0;
  std::array<std::uint8_t, 9> gc_{};
  std::uint8_t gc_index_ = 0;
  std::array<std::uint8_t, 21> attr_{};
  std::uint8_t attr_index_ = 0;  // bit 5: palette address source (0 blanks the screen)
  bool attr_data_next_ = false;  // the 3C0h flip-flop

  std::array<DacColour, 256> dac_{};
  std::uint8_t pel_mask_ = 0xFF;
  std::uint8_t dac_address_ = 0;
  std::uint8_t dac_component_ = 0;
  bool dac_reading_ = false;
  std::array<std::uint8_t, 3> dac_staged_{};

  // Derived from the registers by Recompute().
  std::uint32_t window_base_ = 0;  // first address the memory map select decodes
  std::uint32_t window_size_ = 0;
  bool odd_even_write_ = false;  // address bit 0 picks planes 0/2 or 1/3 (text modes)
  bool odd_even_read_ = false;
  bool plain_write_ = false;         // write mode 0 with nothing that alters the CPU byte
  bool plain_planar_write_ = false;  // and no odd/even addressing
  std::uint8_t map_mask_ = 0;
};

}  // namespace platform
