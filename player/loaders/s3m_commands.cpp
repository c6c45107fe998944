#include "player/loaders/s3m_commands.h"

#include <cstdio>

namespace player {

namespace {

constexpr std::uint8_t kCommandD = 3;
constexpr std::uint8_t kCommandE = 4;
constexpr std::uint8_t kCommandF = 5;
constexpr std::uint8_t kCommandS = 18;
constexpr std::uint8_t kLetters = 26;

// How a letter converts: its parameter unchanged, or by a rule of its own.
enum class Rule : std::uint8_t {
  kPlain,
  kNone,
  kBreak,
  kSlide,
  kPortaDown,
  kPortaUp,
  kVibrato,
  kSpecial,
  kPanning,
  kPanNibble
};

struct Letter {
  Rule rule;
  EffectNumber effect;  // kPlain: the effect
};

constexpr Letter kLetterRules[kLetters] = {
    {Rule::kPlain, kEffectSetSpeed},              // A
    {Rule::kPlain, kEffectPositionJump},          // B
    {Rule::kBreak, kEffectPatternBreak},          // C
    {Rule::kSlide, kEffectVolumeSlide},           // D
    {Rule::kPortaDown, kEffectPortaDown},         // E
    {Rule::kPortaUp, kEffectPortaUp},             // F
    {Rule::kPlain, kEffectTonePorta},             // G
    {Rule::kVibrato, kEffectVibrato},             // H
    {Rule::kPlain, kEffectTremor},                // I
    {Rule::kPlain, kEffectArpeggio},              // J
    {Rule::kPlain, kEffectVibratoVolumeSlide},    // K
    {Rule::kPlain, kEffectTonePortaVolumeSlide},  // L
    {Rule::kNone, kEffectNone},                   // M
    {Rule::kNone, kEffectNone},                   // N
    {Rule::kPlain, kEffectSampleOffset},          // O
    {Rule::kNone, kEffectNone},                   // P
    {Rule::kPlain, kEffectRetrigger},             // Q
    {Rule::kPlain, kEffectTremolo},               // R
    {Rule::kSpecial, kEffectNone},                // S
    {Rule::kPlain, kEffectSetTempo},              // T
    {Rule::kPlain, kEffectFineVibrato},           // U
    {Rule::kPlain, kEffectSetGlobalVolume},       // V
    {Rule::kNone, kEffectNone},                   // W
    {Rule::kPanning, kEffectSetPanning},          // X
    {Rule::kNone, kEffectNone},                   // Y
    {Rule::kPanNibble, kEffectSetPanning},        // Z
};

// S sub-commands by the parameter's high nibble; kEffectNone keeps the low nibble as parameter.
constexpr EffectNumber kSpecialEffects[16] = {
    kEffectFilter,          kEffectGlissando, kEffectSetFinetune,  kEffectVibratoWaveform,
    kEffectTremoloWaveform, kEffectNone,      kEffectNone,         kEffectNone,
    kEffectSetPanning,      kEffectNone,      kEffectNone,         kEffectPatternLoop,
    kEffectNoteCut,         kEffectNoteDelay, kEffectPatternDelay, kEffectUnused1F};

// E and F: their fine and extra-fine forms by the remembered parameter's high nibble.
void Portamento(PatternCell& c, std::uint8_t m, EffectNumber plain, EffectNumber extraFine,
                EffectNumber fine) {
  if (m <= 0xDF) {
    c.effect = plain;
  } else {
    c.effect = m <= 0xEF ? extraFine : fine;
    c.param &= 0x0F;
  }
}

void VolumeSlide(PatternCell& c, std::uint8_t m) {
  const std::uint8_t x = c.param;
  if (m == 0xF0 || m == 0x0F) {
    c.effect = kEffectVolumeSlide;
  } else if ((m & 0x0F) == 0x0F) {
    c.effect = kEffectFineVolumeUp;
    c.param = x >> 4;
    return;
  } else if ((m >> 4) == 0x0F) {
    c.effect = kEffectFineVolumeDown;
    c.param = x & 0x0F;
    return;
  } else {
    c.effect = kEffectVolumeSlide;
  }
  if ((x & 0x0F) != 0) c.param = x & 0x0F;
}

void Special(PatternCell& c, std::uint8_t m) {
  if (c.param == 0) c.param = m;
  const std::uint8_t y = c.param & 0x0F;
  const EffectNumber e = kSpecialEffects[c.param >> 4];
  c.effect = e;
  c.param = y;
  if (e == kEffectSetPanning) c.param = static_cast<std::uint8_t>(y * 0x11);
  if (e == kEffectPatternLoop) c.param = static_cast<std::uint8_t>(y | kPatternLoopSongWide);
}

}  // namespace

void ConvertS3mCommand(PatternCell& c, std::uint8_t& memory) {
  if (c.param != 0) memory = c.param;
  const std::uint8_t m = memory;
  const std::uint8_t x = c.param;
  if (c.effect >= kLetters) {
    c.effect = kEffectNone;
    return;
  }
  const Letter letter = kLetterRules[c.effect];
  switch (letter.rule) {
    case Rule::kPlain:
      c.effect = letter.effect;
      break;
    case Rule::kNone:
      c.effect = kEffectNone;
      break;
    case Rule::kBreak:
      // The row is written in decimal digits.
      c.effect = kEffectPatternBreak;
      c.param = static_cast<std::uint8_t>(10 * (x >> 4) + (x & 0x0F));
      break;
    case Rule::kSlide:
      VolumeSlide(c, m);
      break;
    case Rule::kPortaDown:
      Portamento(c, m, kEffectPortaDown, kEffectExtraFinePortaDown, kEffectFinePortaDown);
      break;
    case Rule::kPortaUp:
      Portamento(c, m, kEffectPortaUp, kEffectExtraFinePortaUp, kEffectFinePortaUp);
      break;
    case Rule::kVibrato:
      c.effect = kEffectVibrato;
      if ((x & 0x0F) == 0) c.param = 0;
      break;
    case Rule::kSpecial:
      Special(c, m);
      break;
    case Rule::kPanning:
      // A4h is surround, played as the centre; beyond 80h nothing.
      if (x == 0xA4) {
        c.effect = kEffectSetPanning;
        c.param = 0x7F;
      } else if (x <= 0x80) {
        c.effect = kEffectSetPanning;
        c.param = static_cast<std::uint8_t>((x * 510) / 256);
      } else {
        c.effect = kEffectNone;
        c.param = 0;
      }
      break;
    case Rule::kPanNibble:
      c.effect = kEffectSetPanning;
      c.param = static_cast<std::uint8_t>(x * 0x11);
      break;
  }
}

void ConvertS3mRow(S3mParameterMemory& memory) {
  for (int k = 0; k < kMaxChannels; ++k) ConvertS3mCommand(rowBuffer[k], memory[k]);
}

namespace {

std::string Command(char letter, unsigned param) {
  char text[8];
  std::snprintf(text, sizeof text, "%c%02X", letter, param & 0xFF);
  return text;
}

}  // namespace

std::string S3mCommandText(std::uint8_t effect, std::uint8_t p) {
  const unsigned low = p & 0x0F;
  switch (effect) {
    case kEffectNone:
      return "...";
    case kEffectPatternBreak:
      return Command('C', ((p / 10) << 4) | (p % 10));
    case kEffectVolumeSlide:
      return Command('D', p);
    case kEffectFineVolumeUp:
      // A fine slide by 0 came from D00 (the last slide again): D0F or DF0 would read as a
      // plain slide.
      return Command('D', p == 0 ? 0 : (p << 4) | 0x0F);
    case kEffectFineVolumeDown:
      return Command('D', p == 0 ? 0 : 0xF0 | low);
    case kEffectExtraFinePortaDown:
      return Command('E', 0xE0 | low);
    case kEffectFinePortaDown:
      return Command('E', 0xF0 | low);
    case kEffectExtraFinePortaUp:
      return Command('F', 0xE0 | low);
    case kEffectFinePortaUp:
      return Command('F', 0xF0 | low);
    case kEffectSetPanning: {
      // X, S8y and Z all give it. X shows the position on its own 0..80h scale where that
      // scale holds it, else Z with the parameter that wraps to it (11h is odd, so one does).
      const unsigned x = p == 0x7F ? 0x40 : (p * 256u + 509) / 510;
      if (x <= 0x80 && (x * 510) / 256 == p) return Command('X', x);
      unsigned z = 0;
      while (((z * 0x11) & 0xFF) != p) ++z;
      return Command('Z', z);
    }
    case kEffectPatternLoop:
      return Command('S', 0xB0 | low);
    default:
      break;
  }
  for (int s = 0; s < 16; ++s) {
    if (kSpecialEffects[s] == effect && effect != kEffectNone && effect != kEffectSetPanning) {
      return Command('S', static_cast<unsigned>(s << 4) | low);
    }
  }
  for (int l = 0; l < kLetters; ++l) {
    const Letter& letter = kLetterRules[l];
    if (letter.rule != Rule::kNone && letter.rule != Rule::kSpecial && letter.effect == effect) {
      return Command(static_cast<char>('A' + l), p);
    }
  }
  return "?";
}

}  // namespace player
