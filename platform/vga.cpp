#include "platform/vga.h"

#include <algorithm>

#include "platform/tick_clock.h"

namespace platform {

namespace {

constexpr std::uint32_t kDotsPerFrame = Vga::kDotsPerLine * Vga::kLinesPerFrame;  // 359,200
constexpr std::uint32_t kRetraceFirstDot = Vga::kRetraceFirstLine * Vga::kDotsPerLine;
constexpr std::uint32_t kRetraceDots =
    (Vga::kRetraceEndLine - Vga::kRetraceFirstLine) * Vga::kDotsPerLine;
constexpr std::uint32_t kDisplayedDots = Vga::kHeight * Vga::kDotsPerLine;
// 1,007 dots last 40,000 ns (25,175,000 a second, the fraction reduced so that the step in
// DotInFrame stays small).
constexpr TickClock kDotClock(1'007, 40'000);
static_assert(Vga::kDotClockHz * kDotClock.nanos() / kDotClock.ticks() == kNanosPerSecond);

// First nanosecond at or after the start of dot `dot`.
VirtualTime DotTime(std::uint64_t dot) {
  return kDotClock.TimeOfTick(dot);
}

// Byte j of the result (j = 0 the leftmost pixel) is bit 7 - j of b.
constexpr std::array<std::uint64_t, 256> MakeSpread() {
  std::array<std::uint64_t, 256> table{};
  for (int b = 0; b < 256; ++b) {
    for (int j = 0; j < 8; ++j) {
      if (b & (0x80 >> j)) table[b] |= std::uint64_t{1} << (8 * j);
    }
  }
  return table;
}
constexpr std::array<std::uint64_t, 256> kSpread = MakeSpread();

constexpr std::uint8_t ToEightBits(std::uint8_t v) {
  return static_cast<std::uint8_t>((v << 2) | (v >> 4));
}

std::uint8_t Alu(std::uint8_t function, std::uint8_t data, std::uint8_t latch) {
  switch (function) {
    case 1:
      return data & latch;
    case 2:
      return data | latch;
    case 3:
      return data ^ latch;
    default:
      return data;
  }
}

}  // namespace

Vga::Vga(Machine& machine) : machine_(machine) {
  retrace_event_ = machine_.AddEvent("vga retrace", [this] { Retrace(); });
  machine_.MapMemory(0xA0000, this);
  machine_.MapMemory(0xB0000, this);
  machine_.MapPorts(0x3C0, 0x3CF, this);
  machine_.MapPorts(0x3D4, 0x3D5, this);
  machine_.MapPorts(0x3DA, 0x3DA, this);
  // Frames are counted from virtual time 0, also when the card is fitted later.
  const std::uint64_t dots_now = kDotClock.TicksAt(machine_.Now());
  if (dots_now >= kRetraceFirstDot) {
    frames_ = (dots_now - kRetraceFirstDot) / kDotsPerFrame + 1;
    Anchor();
  }
  Recompute();
  ScheduleRetrace();
}

VirtualTime Vga::RetraceStartTime(std::uint64_t frame) {
  return DotTime((frame - 1) * kDotsPerFrame + kRetraceFirstDot);
}

// ---- Timing ----

void Vga::Anchor() {
  // The dot arithmetic starts from this frame's retrace start, whose dot number is exact.
  base_ = RetraceStartTime(frames_);
  const TickClock::Position at = kDotClock.PositionAt(base_);
  q_ = at.ticks - (frames_ - 1) * kDotsPerFrame;
  r_ = at.fraction;
}

void Vga::ScheduleRetrace() {
  machine_.Schedule(retrace_event_, RetraceStartTime(frames_ + 1));
}

void Vga::Retrace() {
  ++frames_;
  Anchor();
  ScheduleRetrace();
  // Last, so that a hook that throws leaves the device consistent.
  if (hook_) hook_(frames_);
}

std::uint32_t Vga::DotInFrame() const {
  std::uint64_t dot = q_ + ((machine_.Now() - base_) * kDotClock.ticks() + r_) / kDotClock.nanos();
  // Past this frame's end before the next retrace event ran (only inside another event).
  if (dot >= kDotsPerFrame) dot %= kDotsPerFrame;
  return static_cast<std::uint32_t>(dot);
}

bool Vga::InRetrace() const {
  return DotInFrame() - kRetraceFirstDot < kRetraceDots;
}

std::uint8_t Vga::InputStatus1() {
  // The idle loop polls this about a million times a virtual second: keep it to arithmetic.
  const std::uint32_t dot = DotInFrame();
  std::uint8_t status = 0;
  if (dot - kRetraceFirstDot < kRetraceDots) status |= 0x08;
  // Bit 0: outside the displayed area, horizontally or vertically.
  if (dot >= kDisplayedDots || dot % kDotsPerLine >= static_cast<std::uint32_t>(kWidth)) {
    status |= 0x01;
  }
  attr_data_next_ = false;
  return status;
}

// ---- Registers ----

void Vga::Recompute() {
  map_mask_ = seq_[2] & 0x0F;
  // Memory map select: 00b A0000h 128 KiB, 01b A0000h 64 KiB, 10b B0000h and 11b B8000h
  // 32 KiB each. Addresses outside the window read FFh and take no writes.
  static constexpr std::uint32_t kBase[4] = {0xA0000, 0xA0000, 0xB0000, 0xB8000};
  static constexpr std::uint32_t kSize[4] = {0x20000, 0x10000, 0x8000, 0x8000};
  const int map = (gc_[6] >> 2) & 3;
  window_base_ = kBase[map];
  window_size_ = kSize[map];
  // Odd/even addressing (the text modes): an even address reaches planes 0 and 2, an odd one
  // planes 1 and 3, both at the even offset, so characters and attributes interleave for the
  // CPU and lie side by side in planes 0 and 1 for the display. The odd/even page bit of the
  // miscellaneous output register is not modelled.
  odd_even_write_ = (seq_[4] & 0x04) == 0;
  odd_even_read_ = (gc_[5] & 0x10) != 0;
  plain_write_ =
      (gc_[5] & 3) == 0 && (gc_[1] & 0x0F) == 0 && (gc_[3] & 0x1F) == 0 && gc_[8] == 0xFF;
  plain_planar_write_ = plain_write_ && !odd_even_write_;
}

void Vga::LoadRegisters(const VgaRegisters& regs) {
  misc_ = regs.misc;
  seq_ = regs.sequencer;
  crtc_ = regs.crtc;
  gc_ = regs.graphics;
  attr_ = regs.attribute;
  seq_index_ = crtc_index_ = gc_index_ = 0;
  attr_index_ = 0x20;  // palette address source on: the screen shows
  attr_data_next_ = false;
  dac_address_ = dac_component_ = 0;
  dac_reading_ = false;
  Recompute();
}

void Vga::ClearPlanes() {
  for (auto& plane : planes_) plane.fill(0);
  latch_.fill(0);
}

void Vga::SetDac(int index, DacColour colour) {
  dac_[index & 0xFF] = DacColour{static_cast<std::uint8_t>(colour.r & 0x3F),
                                 static_cast<std::uint8_t>(colour.g & 0x3F),
                                 static_cast<std::uint8_t>(colour.b & 0x3F)};
}

void Vga::WriteCrtc(std::uint8_t index, std::uint8_t value) {
  if (index >= crtc_.size()) return;
  // Bit 7 of register 11h protects 00h-07h, except the line compare bit 8 in 07h.
  if ((crtc_[0x11] & 0x80) && index <= 0x07) {
    if (index == 0x07) crtc_[7] = static_cast<std::uint8_t>((crtc_[7] & ~0x10) | (value & 0x10));
    return;
  }
  crtc_[index] = value;
}

std::uint8_t Vga::In8(std::uint16_t port) {
  switch (port) {
    case 0x3DA:
      return InputStatus1();
    case 0x3C0:
      return attr_index_;
    case 0x3C1:
      return (attr_index_ & 0x1F) < attr_.size() ? attr_[attr_index_ & 0x1F] : 0x00;
    case 0x3C2:
      return 0x00;  // input status 0: no CRT interrupt pending
    case 0x3C4:
      return seq_index_;
    case 0x3C5:
      return seq_index_ < seq_.size() ? seq_[seq_index_] : 0xFF;
    case 0x3C6:
      return pel_mask_;
    case 0x3C7:
      return dac_reading_ ? 0x03 : 0x00;
    case 0x3C8:
      return dac_address_;
    case 0x3C9: {
      const DacColour& c = dac_[dac_address_];
      const std::uint8_t v = dac_component_ == 0 ? c.r : dac_component_ == 1 ? c.g : c.b;
      if (++dac_component_ == 3) {
        dac_component_ = 0;
        ++dac_address_;
      }
      return v;
    }
    case 0x3CA:
      return 0x00;  // feature control
    case 0x3CC:
      return misc_;
    case 0x3CE:
      return gc_index_;
    case 0x3CF:
      return gc_index_ < gc_.size() ? gc_[gc_index_] : 0xFF;
    case 0x3D4:
      return crtc_index_;
    case 0x3D5:
      return crtc_index_ < crtc_.size() ? crtc_[crtc_index_] : 0xFF;
    default:
      return 0xFF;
  }
}

void Vga::Out8(std::uint16_t port, std::uint8_t value) {
  switch (port) {
    case 0x3C0:
      if (!attr_data_next_) {
        attr_index_ = value & 0x3F;
      } else {
        const std::uint8_t index = attr_index_ & 0x1F;
        // The palette registers only take writes while the screen is not fed from them.
        const bool locked = index < 0x10 && (attr_index_ & 0x20);
        if (index < attr_.size() && !locked) attr_[index] = value;
      }
      attr_data_next_ = !attr_data_next_;
      break;
    case 0x3C2:
      misc_ = value;
      break;
    case 0x3C4:
      seq_index_ = value;
      break;
    case 0x3C5:
      if (seq_index_ < seq_.size()) {
        seq_[seq_index_] = value;
        Recompute();
      }
      break;
    case 0x3C6:
      pel_mask_ = value;
      break;
    case 0x3C7:
      dac_address_ = value;
      dac_component_ = 0;
      dac_reading_ = true;
      break;
    case 0x3C8:
      dac_address_ = value;
      dac_component_ = 0;
      dac_reading_ = false;
      break;
    case 0x3C9:
      // The entry changes only when its third value arrives; the upper two bits are dropped.
      dac_staged_[dac_component_] = value & 0x3F;
      if (++dac_component_ == 3) {
        dac_[dac_address_] = DacColour{dac_staged_[0], dac_staged_[1], dac_staged_[2]};
        dac_component_ = 0;
        ++dac_address_;
      }
      break;
    case 0x3CE:
      gc_index_ = value;
      break;
    case 0x3CF:
      if (gc_index_ < gc_.size()) {
        gc_[gc_index_] = value;
        Recompute();
      }
      break;
    case 0x3D4:
      crtc_index_ = value;
      break;
    case 0x3D5:
      WriteCrtc(crtc_index_, value);
      break;
    default:
      break;  // 3DAh write (feature control) and the rest: nothing here uses them
  }
}

// ---- Screen memory ----

void Vga::StoreWords(std::uint32_t linear, std::uint32_t count, std::uint16_t word) {
  const auto low = static_cast<std::uint8_t>(word);
  const auto high = static_cast<std::uint8_t>(word >> 8);
  const std::uint32_t in_window = linear - window_base_;
  const std::uint32_t bytes = 2 * count;
  const bool inside = in_window < window_size_ && window_size_ - in_window >= bytes &&
                      (in_window & 0xFFFF) + bytes <= kPlaneSize;
  if (!plain_write_ || (linear & 1) != 0 || !inside) {
    for (std::uint32_t i = 0; i < count; ++i) {
      MemWrite8(linear + 2 * i, low);
      MemWrite8(linear + 2 * i + 1, high);
    }
    return;
  }
  const std::uint32_t first = in_window & 0xFFFF;
  for (int k = 0; k < 4; ++k) {
    if (!(map_mask_ & (1 << k))) continue;
    std::uint8_t* plane = planes_[k].data();
    if (odd_even_write_) {
      // Even bytes go to planes 0 and 2, odd ones to 1 and 3, both at the even offset.
      std::uint8_t* const end = plane + first + bytes;
      const std::uint8_t value = (k & 1) ? high : low;
      for (std::uint8_t* at = plane + first; at < end; at += 2) *at = value;
    } else {
      for (std::uint32_t o = first; o < first + bytes; o += 2) {
        plane[o] = low;
        plane[o + 1] = high;
      }
    }
  }
}

bool Vga::Decode(std::uint32_t linear, std::uint32_t& offset) const {
  const std::uint32_t in_window = linear - window_base_;
  if (in_window >= window_size_) return false;
  offset = in_window & 0xFFFF;
  return true;
}

std::uint8_t Vga::MemRead8(std::uint32_t linear) {
  std::uint32_t offset = 0;
  if (!Decode(linear, offset)) return 0xFF;
  const bool odd = (offset & 1) != 0;
  if (odd_even_read_) offset &= ~std::uint32_t{1};
  for (int k = 0; k < 4; ++k) latch_[k] = planes_[k][offset];
  if (odd_even_read_) return latch_[(gc_[4] & 2) | (odd ? 1 : 0)];
  if (gc_[5] & 0x08) {
    // Read mode 1: a bit is set where every compared plane matches the colour compare value.
    std::uint8_t match = 0xFF;
    for (int k = 0; k < 4; ++k) {
      if (!((gc_[7] >> k) & 1)) continue;
      const std::uint8_t want = ((gc_[2] >> k) & 1) ? 0xFF : 0x00;
      match &= static_cast<std::uint8_t>(~(latch_[k] ^ want));
    }
    return match;
  }
  return latch_[gc_[4] & 3];
}

void Vga::MemWrite8(std::uint32_t linear, std::uint8_t value) {
  std::uint32_t offset = 0;
  if (!Decode(linear, offset)) return;
  if (plain_planar_write_) {
    // The graphics modes' page copies come this way: keep it short.
    for (int k = 0; k < 4; ++k) {
      if (map_mask_ & (1 << k)) planes_[k][offset] = value;
    }
    return;
  }
  std::uint8_t map_mask = map_mask_;
  if (odd_even_write_) {
    map_mask &= (offset & 1) ? 0x0A : 0x05;
    offset &= ~std::uint32_t{1};
  }
  if (plain_write_) {
    for (int k = 0; k < 4; ++k) {
      if (map_mask & (1 << k)) planes_[k][offset] = value;
    }
    return;
  }
  const std::uint8_t mode = gc_[5] & 3;
  const int rotate = gc_[3] & 7;
  const std::uint8_t function = (gc_[3] >> 3) & 3;
  const auto rotated = static_cast<std::uint8_t>((value >> rotate) | (value << (8 - rotate)));
  const std::uint8_t bit_mask = mode == 3 ? (rotated & gc_[8]) : gc_[8];
  for (int k = 0; k < 4; ++k) {
    if (!(map_mask & (1 << k))) continue;
    if (mode == 1) {
      planes_[k][offset] = latch_[k];
      continue;
    }
    const std::uint8_t set_reset = ((gc_[0] >> k) & 1) ? 0xFF : 0x00;
    std::uint8_t data;
    if (mode == 0) {
      data = ((gc_[1] >> k) & 1) ? set_reset : rotated;
    } else if (mode == 2) {
      data = ((value >> k) & 1) ? 0xFF : 0x00;
    } else {
      data = set_reset;
    }
    data = Alu(function, data, latch_[k]);
    planes_[k][offset] = static_cast<std::uint8_t>((data & bit_mask) | (latch_[k] & ~bit_mask));
  }
}

// ---- Display ----

std::uint32_t Vga::LineStart(int line) const {
  // Each memory line shows on (MSL + 1) scan lines, twice that with scan doubling.
  const int repeat = ((crtc_[9] & 0x80) ? 2 : 1) * ((crtc_[9] & 0x1F) + 1);
  const int line_compare = crtc_[0x18] | ((crtc_[7] & 0x10) << 4) | ((crtc_[9] & 0x40) << 3);
  std::uint32_t start = (std::uint32_t{crtc_[0x0C]} << 8) | crtc_[0x0D];
  int row = line;
  if (line > line_compare) {  // split screen: memory restarts at 0 below the compare line
    start = 0;
    row = line - line_compare - 1;
  }
  const std::uint32_t pitch = std::uint32_t{crtc_[0x13]} * 2;
  return (start + static_cast<std::uint32_t>(row / repeat) * pitch) & 0xFFFF;
}

int Vga::PixelColour(int x, int line) const {
  const std::uint32_t offset = (LineStart(line) + static_cast<std::uint32_t>(x / 8)) & 0xFFFF;
  const int bit = 7 - x % 8;
  int colour = 0;
  for (int k = 0; k < 4; ++k) colour |= ((planes_[k][offset] >> bit) & 1) << k;
  return colour & attr_[0x12] & 0x0F;
}

void Vga::BuildPalette(std::array<std::uint8_t, 16 * 3>& rgb) const {
  for (int c = 0; c < 16; ++c) {
    std::uint8_t index = attr_[c] & 0x3F;
    if (attr_[0x10] & 0x80) index = (index & 0x0F) | ((attr_[0x14] & 0x03) << 4);
    index = static_cast<std::uint8_t>(index | ((attr_[0x14] & 0x0C) << 4));
    const DacColour& d = dac_[index & pel_mask_];
    rgb[3 * c] = ToEightBits(d.r);
    rgb[3 * c + 1] = ToEightBits(d.g);
    rgb[3 * c + 2] = ToEightBits(d.b);
  }
}

void Vga::RenderRgb(std::uint8_t* rgb, std::uint64_t blink_frame) const {
  constexpr std::size_t kBytes = std::size_t{kWidth} * kHeight * 3;
  const bool screen_off = (seq_[1] & 0x20) != 0;
  const bool text_mode = (attr_[0x10] & 0x01) == 0;
  if (screen_off) {
    std::fill(rgb, rgb + kBytes, std::uint8_t{0});
    return;
  }
  if (!(attr_index_ & 0x20)) {
    // With the palette address source off the whole screen shows the overscan colour.
    const DacColour& d = dac_[attr_[0x11] & pel_mask_];
    for (std::size_t i = 0; i < kBytes; i += 3) {
      rgb[i] = ToEightBits(d.r);
      rgb[i + 1] = ToEightBits(d.g);
      rgb[i + 2] = ToEightBits(d.b);
    }
    return;
  }
  std::array<std::uint8_t, 16 * 3> palette;
  BuildPalette(palette);
  if (text_mode) {
    RenderText(rgb, palette, blink_frame);
    return;
  }
  const std::uint8_t enable = attr_[0x12] & 0x0F;
  std::uint8_t* out = rgb;
  for (int line = 0; line < kHeight; ++line) {
    const std::uint32_t start = LineStart(line);
    for (int column = 0; column < kWidth / 8; ++column) {
      const std::uint32_t offset = (start + static_cast<std::uint32_t>(column)) & 0xFFFF;
      std::uint64_t colours = 0;
      for (int k = 0; k < 4; ++k) {
        if (enable & (1 << k)) colours |= kSpread[planes_[k][offset]] << k;
      }
      for (int j = 0; j < 8; ++j) {
        const std::uint8_t* p = &palette[3 * ((colours >> (8 * j)) & 0x0F)];
        out[0] = p[0];
        out[1] = p[1];
        out[2] = p[2];
        out += 3;
      }
    }
  }
}

}  // namespace platform
