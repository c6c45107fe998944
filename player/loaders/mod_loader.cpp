#include "player/loaders/mod_loader.h"

#include <algorithm>
#include <cstring>

#include "player/api/card.h"
#include "player/engine/tables.h"
#include "player/loaders/load_steps.h"
#include "player/loaders/module_file.h"
#include "player/loaders/sample_upload.h"
#include "player/loaders/store.h"

namespace player {

namespace {

constexpr std::uint16_t kOctavePeriods[4][12] = {
    {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453},
    {428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226},
    {214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113},
    {107, 101, 95, 90, 85, 80, 75, 71, 67, 63, 60, 56},
};

std::array<std::uint8_t, 907> BuildNoteTable() {
  std::array<std::uint8_t, 907> t{};
  for (int p = 0; p < 907; ++p) {
    std::uint8_t note = 0x70;  // below 56: C-7
    int best = -1;
    for (int o = 0; o < 4; ++o) {
      for (int s = 0; s < 12; ++s) {
        const int period = kOctavePeriods[o][s];
        if (period <= p && period > best) {
          best = period;
          note = static_cast<std::uint8_t>((o + 3) * 16 + s);
        }
      }
    }
    t[p] = note;
  }
  return t;
}

std::uint16_t BigEndian16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

// The largest sample this loader keeps: the scratch area holds one sample at a time and the
// byte length is a 16-bit count. Longer samples keep their first 65534 bytes.
constexpr std::uint32_t kLongestSample = 0xFFFE;

// The record of one sample from its 30-byte header, placed in card memory. False for a sample
// the song cannot play: 2 words or less, or no room left on the card.
bool ModSampleRecord(const std::uint8_t* sh, SampleRecord& s) {
  const std::uint16_t words = BigEndian16(sh + 22);
  if (words <= 2) return false;
  const std::uint32_t length = 2u * words;
  s.length = length;
  s.volume = sh[25];
  s.c4Speed = ModFinetuneSpeed(sh[24]);
  s.pitchFactor = PitchFactorOf(s.c4Speed);
  s.loopStart = 2u * BigEndian16(sh + 26);
  const std::uint32_t loopBytes = 2u * BigEndian16(sh + 28);
  if (loopBytes > 2) {
    s.loopMode = 1;
    s.end = std::min(length, s.loopStart + loopBytes);
  } else {
    s.loopMode = 0;
    s.end = length;
  }
  s.end = std::min(s.end, kLongestSample);
  // A loop that starts at or behind the end (a damaged header) cannot loop.
  if (s.loopStart >= s.end) s.loopMode = 0;
  s.sampleKind = kSample8Bit;
  s.pan = 128;
  s.relativeNote = 0;
  s.cardAddress = PlaceSequential(s.end);
  return s.cardAddress != kNoCardMemory;
}

}  // namespace

const std::array<std::uint8_t, 907> kModNoteTable = BuildNoteTable();

std::uint8_t ModPeriodToNote(std::uint16_t period) {
  period &= 0x0FFF;
  if (period == 0) return kNoNote;
  int halvings = 0;
  while (period >= 907) {
    period /= 2;
    ++halvings;
  }
  return static_cast<std::uint8_t>(kModNoteTable[period] - 16 * halvings);
}

PatternCell ConvertModCell(const std::uint8_t* b) {
  PatternCell cell;
  cell.note = ModPeriodToNote(static_cast<std::uint16_t>(((b[0] & 0x0F) << 8) | b[1]));
  cell.instrument = static_cast<std::uint8_t>((b[0] & 0xF0) + (b[2] >> 4) - 1);
  const std::uint8_t e = b[2] & 0x0F;
  const std::uint8_t x = b[3];
  auto set = [&cell](std::uint8_t effect, std::uint8_t param) {
    cell.effect = effect;
    cell.param = param;
  };
  switch (e) {
    case 0x0:
      if (x != 0) set(kEffectArpeggio, x);
      break;
    case 0x5:
      set(x == 0 ? kEffectTonePorta : kEffectTonePortaVolumeSlide, x);
      break;
    case 0x6:
      set(x == 0 ? kEffectVibrato : kEffectVibratoVolumeSlide, x);
      break;
    case 0x8:
      if (x == 0xA4) {
        set(kEffectSetPanning, 0x7F);
      } else if (x <= 0x80) {
        set(kEffectSetPanning, static_cast<std::uint8_t>((x * 510) / 256));
      }
      break;
    case 0xC:
      cell.volume = std::min<std::uint8_t>(x, 0x40);
      break;
    case 0xD:
      set(kEffectPatternBreak, static_cast<std::uint8_t>(10 * (x >> 4) + (x & 0x0F)));
      break;
    case 0xE: {
      const std::uint8_t s = x >> 4;
      const std::uint8_t y = x & 0x0F;
      if (s == 0x8) {
        set(kEffectSetPanning, static_cast<std::uint8_t>(y * 0x11));
      } else if (s == 0xD) {
        set(kEffectNoteDelay, static_cast<std::uint8_t>(y | kNoteDelayModForm));
      } else {
        set(static_cast<std::uint8_t>(kEffectFilter + s), y);  // E0..EF: 10h..1Fh
      }
      break;
    }
    case 0xF:
      set(x < 0x20 ? kEffectSetSpeed : kEffectSetTempo, x);
      break;
    default: {
      // 1, 2, 3, 4, 7, 9, A and B carry their parameter unchanged.
      static constexpr EffectNumber kPlain[16] = {
          kEffectNone,    kEffectPortaUp,      kEffectPortaDown,   kEffectTonePorta,
          kEffectVibrato, kEffectNone,         kEffectNone,        kEffectTremolo,
          kEffectNone,    kEffectSampleOffset, kEffectVolumeSlide, kEffectPositionJump,
          kEffectNone,    kEffectNone,         kEffectNone,        kEffectNone};
      set(kPlain[e], x);
      break;
    }
  }
  return cell;
}

std::uint16_t ModFinetuneSpeed(std::uint8_t finetune) {
  const int ft = (finetune & 0x08) ? (finetune & 0x0F) - 16 : (finetune & 0x0F);
  return kCSpeedTable[(ft * 16 + 128) & 0xFF];
}

std::uint16_t ModChannelsFromTag(const std::uint8_t* t) {
  auto is = [t](const char* tag) { return std::memcmp(t, tag, 4) == 0; };
  int channels = 0;
  if (is("M.K.") || is("M!K!") || is("FLT4")) {
    channels = 4;
  } else if (is("OCTA")) {
    channels = 8;
  } else if (std::memcmp(t + 1, "CHN", 3) == 0) {
    channels = t[0] - 0x30;
  } else if (std::memcmp(t + 2, "CH", 2) == 0) {
    channels = 10 * (t[0] - 0x30) + (t[1] - 0x30);
  }
  // The player has 32 voices: any other count is not a MOD it can play.
  return channels >= 1 && channels <= kMaxChannels ? static_cast<std::uint16_t>(channels) : 0;
}

void LoadMod() {
  const std::uint8_t* h = headerBuffer.data();
  const std::uint16_t channels = song.channelCount;

  // Song header. Only 128 order bytes exist, so a longer song length is taken as 128.
  std::memcpy(song.songName.data(), h, 20);
  song.restartPosition = h[951] < 120 ? h[951] : 0;
  song.orderCount = std::min<std::uint16_t>(h[950], 128);
  std::uint8_t highest = 0;
  for (int i = 0; i < 128; ++i) {
    song.orders[i] = h[952 + i];
    highest = std::max(highest, h[952 + i]);
  }
  song.patternCount = static_cast<std::uint16_t>(highest + 1);
  SetModXmSongDefaults();
  song.initialSpeed = 6;
  song.initialTempo = 125;
  song.linearFrequencies = 0;
  song.tonePortaKeepsSample = 0;
  song.offsetStopsVoice = 0;
  song.instrumentCount = 31;

  CardInit();

  // Samples. Their data follows the patterns; the position is computed in 32 bits, so an
  // order table naming pattern 255 still finds it.
  const std::uint32_t sampleData = kHeaderBytes + std::uint32_t{song.patternCount} * channels * 256;
  SeekModule(sampleData);
  Store instruments;
  if (!BeginStore(instruments, song.instrumentStore)) return;
  for (int k = 0; k < 31; ++k) {
    const std::uint8_t* sh = h + 20 + 30 * k;
    const std::uint32_t length = 2u * BigEndian16(sh + 22);
    SampleRecord s;
    const bool keep = ModSampleRecord(sh, s);
    if (!AppendInstrument(instruments, k, sh, 22, 0, keep ? 1 : 0)) return;
    if (keep && !AppendSampleRecord(instruments, s)) return;
    // Every sample's data is read, also that of a dropped one, so the next one starts at its
    // place; only the first `end` bytes go to the card.
    SampleTransfer t;
    t.fileBytes = length;
    t.sendBytes = keep ? s.end : 0;
    t.cardAddress = s.cardAddress;
    TransferSample(t);
  }
  FinishStore(instruments);

  // Patterns.
  song.usedChannels = 0;
  SeekModule(kHeaderBytes);
  Store patterns;
  if (!BeginStore(patterns, song.patternStore)) return;
  for (auto& cell : rowBuffer) cell = kEmptyCell;
  const std::uint32_t patternBytes = 64u * channels * 4;
  for (int first = 0; first < song.patternCount; first += 7) {
    const int group = std::min(7, song.patternCount - first);
    ReadModule(kScratch, static_cast<std::uint16_t>(group * patternBytes));
    for (int g = 0; g < group; ++g) {
      if (!BeginPattern(patterns, first + g)) return;
      for (int row = 0; row < 64; ++row) {
        const std::uint32_t rowStart = g * patternBytes + row * channels * 4u;
        for (int c = 0; c < channels; ++c) {
          std::uint8_t raw[4];
          for (int i = 0; i < 4; ++i) {
            raw[i] =
                pc::Peek8(pc::Offset(kScratch, static_cast<std::uint16_t>(rowStart + c * 4 + i)));
          }
          rowBuffer[c] = ConvertModCell(raw);
        }
        if (!AppendRow(patterns, channels)) return;
      }
    }
  }
  FinishStore(patterns);
  CardInit();
}

}  // namespace player
