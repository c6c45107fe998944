// The VGA's text display: character codes in plane 0 and attributes in plane 1 (one cell every
// two bytes, as the CRTC's word mode addresses them), glyph rows from plane 2, the cursor from
// the CRTC cursor registers. The frame stays 640 pixels wide: each cell is shown 8 dots wide,
// leaving out the ninth dot column of the 9-dot clock (blank, or a copy of the eighth for the
// line-drawing codes C0h-DFh), so text mode fills the same 640x400 picture as the graphics.
#include "platform/vga.h"

namespace platform {

namespace {

// Plane 2 offset of each of the eight character maps.
constexpr std::uint32_t kMapOffset[8] = {0x0000, 0x4000, 0x8000, 0xC000,
                                         0x2000, 0x6000, 0xA000, 0xE000};
constexpr std::uint32_t kGlyphStride = 32;  // bytes per character in a map
constexpr int kCellWidth = 8;

}  // namespace

void Vga::RenderText(std::uint8_t* rgb, const std::array<std::uint8_t, 16 * 3>& palette,
                     std::uint64_t blink_frame) const {
  const int char_height = (crtc_[0x09] & 0x1F) + 1;
  const std::uint32_t start = (std::uint32_t{crtc_[0x0C]} << 8) | crtc_[0x0D];
  const std::uint32_t pitch = std::uint32_t{crtc_[0x13]} * 2;
  // Attribute bit 3 picks map A when it is set, map B when it is clear.
  const std::uint8_t maps = seq_[3];
  const std::uint32_t map_a = kMapOffset[((maps >> 3) & 4) | ((maps >> 2) & 3)];
  const std::uint32_t map_b = kMapOffset[((maps >> 2) & 4) | (maps & 3)];
  const bool blink_enabled = (attr_[0x10] & 0x08) != 0;
  const bool blink_shown = (blink_frame % kCharBlinkFrames) < kCharBlinkFrames / 2;
  const std::uint8_t enable = attr_[0x12] & 0x0F;
  // The cursor: rows start..end of its cell, off when bit 5 of the start register is set or
  // the start lies below the end.
  const int cursor_start = crtc_[0x0A] & 0x1F;
  const int cursor_end = crtc_[0x0B] & 0x1F;
  const bool cursor_on = (crtc_[0x0A] & 0x20) == 0 && cursor_start <= cursor_end &&
                         (blink_frame % kCursorBlinkFrames) < kCursorBlinkFrames / 2;
  const std::uint32_t cursor_cell = (std::uint32_t{crtc_[0x0E]} << 8) | crtc_[0x0F];

  std::uint8_t* out = rgb;
  for (int line = 0; line < kHeight; ++line) {
    const int row = line / char_height;
    const int scan = line % char_height;
    for (int column = 0; column < kWidth / kCellWidth; ++column) {
      const std::uint32_t cell =
          start + static_cast<std::uint32_t>(row) * pitch + static_cast<std::uint32_t>(column);
      const std::uint32_t at = (cell * 2) & 0xFFFF;
      const std::uint8_t code = planes_[0][at];
      const std::uint8_t attribute = planes_[1][at];
      int foreground = attribute & 0x0F;
      int background = attribute >> 4;
      if (blink_enabled) {
        background &= 7;
        if ((attribute & 0x80) && !blink_shown) foreground = background;
      }
      const std::uint32_t map = (attribute & 0x08) ? map_a : map_b;
      std::uint8_t bits =
          planes_[2][(map + code * kGlyphStride + static_cast<std::uint32_t>(scan)) & 0xFFFF];
      if (cursor_on && (cell & 0xFFFF) == cursor_cell && scan >= cursor_start &&
          scan <= cursor_end) {
        bits = 0xFF;
      }
      const std::uint8_t* fg = &palette[3 * (foreground & enable)];
      const std::uint8_t* bg = &palette[3 * (background & enable)];
      for (int j = 0; j < kCellWidth; ++j) {
        const std::uint8_t* p = (bits & (0x80 >> j)) ? fg : bg;
        out[0] = p[0];
        out[1] = p[1];
        out[2] = p[2];
        out += 3;
      }
    }
  }
}

}  // namespace platform
