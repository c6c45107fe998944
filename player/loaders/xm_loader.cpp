#include "player/loaders/xm_loader.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "player/api/card.h"
#include "player/engine/tables.h"
#include "player/loaders/load_steps.h"
#include "player/loaders/module_file.h"
#include "player/loaders/sample_upload.h"
#include "player/loaders/store.h"

namespace player {

namespace {

constexpr std::uint16_t kOldestVersion = 0x0104;
constexpr std::uint32_t kSongHeaderAt = 0x3C;
// A pattern whose header gives 0 rows plays as the usual 64.
constexpr std::uint16_t kRowsWhenZero = 64;
constexpr int kMaxRows = 256;
// The instrument header fields the loader uses end at EFh + 2; the sample header's at 28h.
constexpr std::uint16_t kInstrumentFields = 0xF1;
constexpr std::uint16_t kSampleFields = 0x28;

// File positions are summed from sizes the file gives; a sum past what DOS can seek to (a
// damaged size) must not wrap around into the file, so it becomes a position past its end.
std::uint32_t Advance(std::uint32_t position, std::uint64_t bytes) {
  const std::uint64_t limit = 0xFFFFFFFFull - loader.startOffset;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(position + bytes, limit));
}

// ---- Patterns ----

// Reads cells from packed data in the scratch area, never past its `size` bytes: a pattern
// whose data ends early has empty cells after it.
class CellReader {
 public:
  explicit CellReader(std::uint16_t size) : size_(size) {}
  XmFileCell Next() {
    XmFileCell c;
    if (at_ >= size_) return c;
    const std::uint8_t first = Byte();
    if (first & 0x80) {
      c.hasNote = first & 0x01;
      c.hasInstrument = first & 0x02;
      c.hasVolume = first & 0x04;
      c.hasType = first & 0x08;
      c.hasParam = first & 0x10;
      if (c.hasNote) c.note = Byte();
    } else {
      c.hasNote = c.hasInstrument = c.hasVolume = c.hasType = c.hasParam = true;
      c.note = first;
    }
    if (c.hasInstrument) c.instrument = Byte();
    if (c.hasVolume) c.volume = Byte();
    if (c.hasType) c.type = Byte();
    if (c.hasParam) c.param = Byte();
    return c;
  }

 private:
  std::uint8_t Byte() {
    if (at_ >= size_) return 0;
    return pc::Peek8(pc::Offset(kScratch, at_++));
  }
  std::uint16_t size_;
  std::uint16_t at_ = 0;
};

// Loads every pattern; returns the file position behind the last one, or false when the load
// cannot go on (result 3).
bool LoadPatterns(std::uint32_t& position, std::uint16_t patternsInFile,
                  std::uint16_t fileChannels) {
  Store patterns;
  if (!BeginStore(patterns, song.patternStore)) return false;
  song.usedChannels = 0;
  for (auto& cell : rowBuffer) cell = kEmptyCell;
  const int channels = song.channelCount;
  for (int p = 0; p < patternsInFile; ++p) {
    const bool kept = p < song.patternCount;
    if (kept && !BeginPattern(patterns, p)) return false;
    std::uint8_t header[9];
    ReadModuleAt(position, header, 4);
    const std::uint32_t headerLength = Le32(header);
    if (headerLength > 4) {
      const auto rest = static_cast<std::uint16_t>(std::min<std::uint32_t>(headerLength - 4, 5));
      ReadModuleAt(Advance(position, 4), header + 4, rest);
    } else {
      std::memset(header + 4, 0, 5);
    }
    std::uint16_t rows = Le16(header + 5);
    if (rows == 0) rows = kRowsWhenZero;
    // Rows past 256 do not fit the model: the first 256 play.
    const int keptRows = std::min<int>(rows, kMaxRows);
    const std::uint16_t size = Le16(header + 7);
    const std::uint32_t data = Advance(position, headerLength);
    position = Advance(data, size);
    if (p < kMaxPatterns) song.patternRows[p] = static_cast<std::uint8_t>(keptRows - 1);
    if (!kept) continue;  // not reachable from the order list
    if (size == 0) {
      song.patterns[p] = FarPtr{};
      continue;
    }
    SeekModule(data);
    ReadModule(kScratch, size);
    CellReader reader(size);
    for (int row = 0; row < keptRows; ++row) {
      for (int c = 0; c < fileChannels; ++c) {
        const XmFileCell cell = reader.Next();
        // Channels past the model's 32 are read and dropped.
        if (c < channels) rowBuffer[c] = ConvertXmCell(cell);
      }
      if (!AppendRow(patterns, channels)) return false;
    }
  }
  FinishStore(patterns);
  return true;
}

// ---- Instruments and samples ----

std::uint8_t EnvelopeValue(const std::uint8_t* y) {
  // Values above the envelope's full scale of 64 are taken as 64.
  return static_cast<std::uint8_t>(std::min<std::uint16_t>(Le16(y), 64));
}

// The extension from the instrument header's fields (h at the header's start). Sample numbers
// the model cannot hold (16 and up) become 15: silent when the instrument has fewer samples.
std::array<std::uint8_t, instrument_extension::kSize> Extension(const std::uint8_t* h) {
  namespace x = instrument_extension;
  std::array<std::uint8_t, x::kSize> e{};
  for (int k = 0; k < 48; ++k) {
    const std::uint8_t even = std::min<std::uint8_t>(h[0x21 + 2 * k], 15);
    const std::uint8_t odd = std::min<std::uint8_t>(h[0x22 + 2 * k], 15);
    e[x::kKeymap + k] = static_cast<std::uint8_t>(even | (odd << 4));
  }
  struct Envelope {
    std::uint16_t points, x, y, flags, count, sustain, loopStart, loopEnd;
  };
  const Envelope kEnvelopes[2] = {
      {0x81, x::kVolEnvX, x::kVolEnvY, x::kVolEnvFlags, x::kVolEnvPoints, x::kVolEnvSustain,
       x::kVolEnvLoopStart, x::kVolEnvLoopEnd},
      {0xB1, x::kPanEnvX, x::kPanEnvY, x::kPanEnvFlags, x::kPanEnvPoints, x::kPanEnvSustain,
       x::kPanEnvLoopStart, x::kPanEnvLoopEnd}};
  for (int v = 0; v < 2; ++v) {
    const Envelope& d = kEnvelopes[v];
    for (int k = 0; k < 12; ++k) {
      const std::uint16_t px = Le16(h + d.points + 4 * k);
      e[d.x + 2 * k] = static_cast<std::uint8_t>(px & 0xFF);
      e[d.x + 2 * k + 1] = static_cast<std::uint8_t>(px >> 8);
      e[d.y + k] = EnvelopeValue(h + d.points + 4 * k + 2);
    }
    // The header holds 12 points; a larger count would name points that do not exist.
    e[d.count] = std::min<std::uint8_t>(h[0xE1 + v], 12);
    e[d.sustain] = h[0xE3 + 3 * v];
    e[d.loopStart] = h[0xE4 + 3 * v];
    e[d.loopEnd] = h[0xE5 + 3 * v];
    e[d.flags] = h[0xE9 + v];
  }
  e[x::kAutoVibType] = h[0xEB];
  e[x::kAutoVibSweep] = h[0xEC];
  e[x::kAutoVibDepth] = h[0xED];
  e[x::kAutoVibRate] = h[0xEE];
  e[x::kFadeout] = h[0xEF];
  e[x::kFadeout + 1] = h[0xF0];
  return e;
}

SampleRecord XmSampleRecord(const std::uint8_t* sh) {
  SampleRecord s;
  std::memcpy(s.name.data(), sh + 0x12, 22);
  s.name[22] = 0;
  s.length = Le32(sh);
  s.loopStart = Le32(sh + 4);
  const std::uint32_t loopLength = Le32(sh + 8);
  s.volume = sh[0x0C];
  s.c4Speed = kCSpeedTable[static_cast<std::uint8_t>(sh[0x0D] + 128)];
  s.pitchFactor = PitchFactorOf(s.c4Speed);
  const std::uint8_t type = sh[0x0E];
  s.loopMode = loopLength != 0 ? (type & 0x03) : 0;
  s.sampleKind = (type & 0x10) ? kSample16Bit : kSample8Bit;
  s.pan = sh[0x0F];
  s.relativeNote = ConvertXmRelativeNote(static_cast<std::int8_t>(sh[0x10]));
  if (s.loopMode != 0) {
    const std::uint64_t loopEnd = std::uint64_t{s.loopStart} + loopLength;
    s.end = static_cast<std::uint32_t>(std::min<std::uint64_t>(s.length, loopEnd));
    // A loop that starts at or behind the end (a damaged header) cannot loop.
    if (s.loopStart >= s.end) s.loopMode = 0;
  } else {
    s.end = s.length;
  }
  return s;
}

struct DeltaDecoder {
  std::uint8_t kind = kSample8Bit;
  std::uint16_t running = 0;  // carries from one piece to the next
};

// Delta decoding in the scratch area, then, for a 16-bit sample stored as 8-bit, the high byte
// of each point moved down to byte i.
std::uint32_t DecodePiece(std::uint32_t bytes, void* context) {
  auto& d = *static_cast<DeltaDecoder*>(context);
  if (d.kind == kSample8Bit) {
    std::uint8_t v = static_cast<std::uint8_t>(d.running);
    for (std::uint32_t i = 0; i < bytes; ++i) {
      const pc::FarPtr at = pc::Offset(kScratch, static_cast<std::uint16_t>(i));
      v = static_cast<std::uint8_t>(v + pc::Peek8(at));
      pc::Poke8(at, v);
    }
    d.running = v;
    return bytes;
  }
  const std::uint32_t points = bytes / 2;
  std::uint16_t v = d.running;
  for (std::uint32_t i = 0; i < points; ++i) {
    const pc::FarPtr at = pc::Offset(kScratch, static_cast<std::uint16_t>(2 * i));
    v = static_cast<std::uint16_t>(v + pc::Peek16(at));
    if (d.kind == kSample16Bit) {
      pc::Poke16(at, v);
    } else {
      pc::Poke8(pc::Offset(kScratch, static_cast<std::uint16_t>(i)),
                static_cast<std::uint8_t>(v >> 8));
    }
  }
  d.running = v;
  return d.kind == kSample16Bit ? bytes : points;
}

// Reads the instrument at `position`; returns the position behind its sample data, or false
// when the load cannot go on.
bool LoadInstrument(Store& store, int index, std::uint32_t& position) {
  std::array<std::uint8_t, kInstrumentFields> h{};
  ReadModuleAt(position, h.data(), 4);
  const std::uint32_t headerSize = Le32(h.data());
  ReadModuleAt(position, h.data(),
               static_cast<std::uint16_t>(std::min<std::uint32_t>(headerSize, kInstrumentFields)));
  const std::uint16_t fileSamples = headerSize >= 0x1D ? Le16(&h[0x1B]) : 0;
  const auto kept =
      static_cast<std::uint8_t>(std::min<std::uint16_t>(fileSamples, kMaxSamplesPerInstrument));
  if (!AppendInstrument(store, index, &h[0x04], 22, 1, kept)) return false;
  const std::uint32_t headersAt = Advance(position, headerSize);
  if (fileSamples == 0) {
    position = headersAt;
    return true;
  }
  const auto extension = Extension(h.data());
  if (!AppendBytes(store, extension.data(), static_cast<std::uint16_t>(extension.size())))
    return false;

  const std::uint16_t sampleHeaderSize = static_cast<std::uint16_t>(Le32(&h[0x1D]) & 0xFFFF);
  const auto headerBytes =
      static_cast<std::uint16_t>(std::min<std::uint16_t>(sampleHeaderSize, kSampleFields));
  std::array<SampleRecord, kMaxSamplesPerInstrument> records;
  std::array<std::uint32_t, kMaxSamplesPerInstrument> fileBytes{};
  std::uint64_t dropped = 0;  // data bytes of the samples past the 16th
  for (int n = 0; n < fileSamples; ++n) {
    std::uint8_t sh[kSampleFields];
    const std::uint32_t at = Advance(headersAt, static_cast<std::uint64_t>(n) * sampleHeaderSize);
    if (n >= kept) {
      ReadModuleAt(at, sh, std::min<std::uint16_t>(headerBytes, 4));
      dropped += Le32(sh);
      continue;
    }
    ReadModuleAt(at, sh, headerBytes);
    records[n] = XmSampleRecord(sh);
    fileBytes[n] = records[n].length;
    PlaceXm(records[n]);
    if (!AppendSampleRecord(store, records[n])) return false;
  }

  std::uint32_t data = Advance(headersAt, std::uint64_t{fileSamples} * sampleHeaderSize);
  for (int n = 0; n < kept; ++n) {
    const SampleRecord& s = records[n];
    if (s.cardAddress < kCardMemoryBytes) {
      SeekModule(data);
      DeltaDecoder decoder;
      decoder.kind = s.sampleKind;
      SampleTransfer t;
      t.fileBytes = fileBytes[n];
      t.sendBytes = s.end;  // card bytes: halved with the sample for kind 2
      t.cardAddress = s.cardAddress;
      t.sixteenBit = s.sampleKind == kSample16Bit ? 1 : 0;
      t.convert = &DecodePiece;
      t.context = &decoder;
      // A file that ends inside the sample gives zero deltas: the last point holds.
      t.unreadFill = 0;
      TransferSample(t);
    }
    // A sample without card memory is not read at all: the next one starts behind it.
    data = Advance(data, fileBytes[n]);
  }
  position = Advance(data, dropped);
  return true;
}

void LoadInstruments(std::uint32_t position, std::uint16_t count) {
  if (count == 0) return;
  Store store;
  if (!BeginStore(store, song.instrumentStore)) return;
  for (int i = 0; i < count; ++i) {
    if (!LoadInstrument(store, i, position)) return;
  }
  FinishStore(store);
}

}  // namespace

std::uint8_t ConvertXmNote(std::uint8_t note) {
  if (note == 97) return kKeyOff;
  if (note == 0 || note > 97) return kNoNote;
  const int n = note - 1;
  return static_cast<std::uint8_t>((n / 12) * 16 + n % 12);
}

std::uint8_t ConvertXmVolume(std::uint8_t volume) {
  return static_cast<std::uint8_t>(volume - 0x10);
}

std::uint8_t ConvertXmRelativeNote(std::int8_t relativeNote) {
  const int r = std::clamp<int>(relativeNote, -96, 95);
  const int octave = r >= 0 ? r / 12 : -((-r + 11) / 12);
  const int semitone = r - octave * 12;
  return static_cast<std::uint8_t>(octave * 16 + semitone);
}

PatternCell ConvertXmCell(const XmFileCell& in) {
  PatternCell cell;
  if (in.hasNote) cell.note = ConvertXmNote(in.note);
  if (in.hasInstrument) cell.instrument = static_cast<std::uint8_t>(in.instrument - 1);
  // A volume byte of 0 (read as F0h, which means nothing) counts as no volume byte for C.
  const bool hasVolume = in.hasVolume && in.volume != 0;
  if (in.hasVolume) cell.volume = ConvertXmVolume(in.volume);
  const std::uint8_t x = in.hasParam ? in.param : 0;
  auto set = [&cell](std::uint8_t effect, std::uint8_t param) {
    cell.effect = effect;
    cell.param = param;
  };
  if (!in.hasType) {
    if (x != 0) set(kEffectArpeggio, x);
    return cell;
  }
  const std::uint8_t t = in.type;
  switch (t) {
    case 0x0:
      if (x != 0) set(kEffectArpeggio, x);
      break;
    case 0xC: {
      const std::uint8_t v = std::min<std::uint8_t>(x, 0x40);
      if (hasVolume) {
        set(kEffectSetVolume, v);
      } else {
        cell.volume = v;
      }
      break;
    }
    case 0xD:
      set(kEffectPatternBreak, static_cast<std::uint8_t>(10 * (x >> 4) + (x & 0x0F)));
      break;
    case 0xE:
      set(static_cast<std::uint8_t>(kEffectFilter + (x >> 4)), x & 0x0F);
      break;
    case 0xF:
      set(x < 0x20 ? kEffectSetSpeed : kEffectSetTempo, x);
      break;
    case 'G' - 'A' + 10:
      set(kEffectSetGlobalVolume, x);
      break;
    case 'H' - 'A' + 10:
      set(kEffectGlobalVolumeSlide, x);
      break;
    case 'K' - 'A' + 10:
      cell.note = kKeyOff;
      break;
    case 'L' - 'A' + 10:
      set(kEffectSetEnvelopePosition, x);
      break;
    case 'P' - 'A' + 10:
      set(kEffectPanningSlide, x);
      break;
    case 'R' - 'A' + 10:
      set(kEffectRetrigger, x);
      break;
    case 'T' - 'A' + 10:
      set(kEffectTremor, x);
      break;
    case 'X' - 'A' + 10:
      set(static_cast<std::uint8_t>(kEffectTremor + (x >> 4)), x & 0x0F);
      break;
    default:
      // 1..9, A and B keep their number (5 and 6 also with parameter 0); the other letters
      // and the types past Z have no effect.
      if (t >= 0x1 && t <= 0xB) set(t, x);
      break;
  }
  return cell;
}

void LoadXm() {
  const std::uint8_t* h = headerBuffer.data();
  if (Le16(h + 0x3A) < kOldestVersion) {
    SetLoadResult(kLoadOldXm);
    return;
  }
  std::memcpy(song.songName.data(), h + 0x11, 20);
  const std::uint16_t fileChannels = Le16(h + 0x44);
  // Channels past 32 are dropped; instruments past 128 are not read.
  song.channelCount = std::min<std::uint16_t>(fileChannels, kMaxChannels);
  // A song length of 0 would leave no order to play: it plays the first order entry. The
  // table has 256 entries, so a longer song is cut there.
  song.orderCount = std::clamp<std::uint16_t>(Le16(h + 0x40), 1, kMaxOrders);
  song.restartPosition = Le16(h + 0x42);
  const std::uint16_t patternsInFile = Le16(h + 0x46);
  song.instrumentCount = std::min<std::uint16_t>(Le16(h + 0x48), kMaxInstruments);
  song.linearFrequencies = (Le16(h + 0x4A) & 1) ? 1 : 0;
  song.initialSpeed = h[0x4C];
  song.initialTempo = h[0x4E];
  std::uint8_t highest = 0;
  for (int i = 0; i < song.orderCount; ++i) {
    song.orders[i] = h[0x50 + i];
    highest = std::max(highest, song.orders[i]);
  }
  song.patternCount = static_cast<std::uint16_t>(highest + 1);
  SetModXmSongDefaults();  // patterns the file does not hold play as 64 empty rows
  song.tonePortaKeepsSample = 1;
  song.offsetStopsVoice = 1;

  std::uint32_t position = Advance(kSongHeaderAt, Le32(h + kSongHeaderAt));
  if (!LoadPatterns(position, patternsInFile, fileChannels)) return;
  CardInit();
  LoadInstruments(position, song.instrumentCount);
}

}  // namespace player
