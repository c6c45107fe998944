#include "player/loaders/s3m_loader.h"

#include <algorithm>
#include <cstring>

#include "player/api/card.h"
#include "player/engine/tables.h"
#include "player/loaders/load_steps.h"
#include "player/loaders/module_file.h"
#include "player/loaders/s3m_commands.h"
#include "player/loaders/sample_upload.h"
#include "player/loaders/store.h"

namespace player {

namespace {

S3mLayout layout;

constexpr std::uint16_t kHeaderSize = 0x60;
constexpr std::uint16_t kInstrumentHeaderSize = 76;
constexpr std::uint8_t kPanTableMarker = 0xFC;
constexpr std::uint8_t kSampleInstrument = 1;
constexpr std::uint8_t kFlagLoop = 0x01;
constexpr std::uint8_t kFlagStereo = 0x02;
constexpr std::uint8_t kFlag16Bit = 0x04;
// Lengths and loop points beyond this cannot be placed in card memory anyway; the cap keeps
// their byte counts from overflowing.
constexpr std::uint32_t kLongestPoints = 0x200000;

std::uint8_t ScratchByte(std::uint16_t at) {
  return pc::Peek8(pc::Offset(kScratch, at));
}

// Where each list sits in the header buffer.
struct Lists {
  std::uint16_t orderBytes = 0;
  std::uint16_t instruments = 0;
  std::uint16_t patterns = 0;
  bool panTable = false;
  std::uint16_t InstrumentPointer(int i) const {
    return Le16(headerBuffer.data() + orderBytes + 2 * i);
  }
  std::uint16_t PatternPointer(int p) const {
    return Le16(headerBuffer.data() + orderBytes + 2 * instruments + 2 * p);
  }
  const std::uint8_t* PanTable() const {
    return headerBuffer.data() + orderBytes + 2 * instruments + 2 * patterns;
  }
};

// The orders, parapointers and pan table behind the header, read in one piece into the header
// buffer. Counts beyond the model's limits (128 instruments, 256 patterns) keep only what the
// model holds, and orders only what still fits the buffer (at least 284, more than 256 orders
// can use); each list is then read from its own place.
Lists ReadLists(const std::uint8_t* h) {
  const std::uint16_t n = Le16(h + 0x20);
  const std::uint16_t i = Le16(h + 0x22);
  const std::uint16_t p = Le16(h + 0x24);
  Lists l;
  l.instruments = std::min<std::uint16_t>(i, kMaxInstruments);
  l.patterns = std::min<std::uint16_t>(p, kMaxPatterns);
  l.panTable = h[0x35] == kPanTableMarker;
  const std::uint16_t pan = l.panTable ? kMaxChannels : 0;
  const std::uint16_t behind = static_cast<std::uint16_t>(2 * l.instruments + 2 * l.patterns + pan);
  l.orderBytes = std::min<std::uint16_t>(n, static_cast<std::uint16_t>(kHeaderBytes - behind));
  std::fill(headerBuffer.begin(), headerBuffer.end(), 0);
  auto read = [](std::uint32_t position, std::uint16_t at, std::uint16_t count) {
    if (count == 0) return;
    SeekModule(position);
    ReadModuleHeader(at, count);
  };
  if (l.orderBytes == n && l.instruments == i && l.patterns == p) {
    read(kHeaderSize, 0, static_cast<std::uint16_t>(n + behind));
    return l;
  }
  const std::uint32_t instrumentList = kHeaderSize + std::uint32_t{n};
  const std::uint32_t patternList = instrumentList + 2u * i;
  read(kHeaderSize, 0, l.orderBytes);
  read(instrumentList, l.orderBytes, static_cast<std::uint16_t>(2 * l.instruments));
  read(patternList, static_cast<std::uint16_t>(l.orderBytes + 2 * l.instruments),
       static_cast<std::uint16_t>(2 * l.patterns));
  read(patternList + 2u * p,
       static_cast<std::uint16_t>(l.orderBytes + 2 * l.instruments + 2 * l.patterns), pan);
  return l;
}

void SongFields(const std::uint8_t* h) {
  std::memcpy(song.songName.data(), h, 28);
  const std::uint16_t flags = Le16(h + 0x26);
  const std::uint16_t version = Le16(h + 0x28);
  song.restartPosition = 0;
  song.linearFrequencies = 0;
  song.s3mTempoMode = 1;
  song.tonePortaKeepsSample = 0;
  song.offsetStopsVoice = 0;
  song.patternRows.fill(63);
  const bool amiga = (flags & 0x10) != 0;
  song.periodMin = amiga ? 453 : 4;
  song.periodMax = amiga ? 3424 : 27392;
  song.fastVolumeSlides = ((flags & 0x40) != 0 || version == 0x1300) ? 1 : 0;
  song.initialGlobalVolume = h[0x30];
  song.initialSpeed = h[0x31];
  song.initialTempo = h[0x32] <= 32 ? 127 : h[0x32];
  song.stereo = (h[0x33] & 0x80) != 0 ? 1 : 0;
}

void ChannelMap(const std::uint8_t* h) {
  std::uint16_t next = 0;
  for (int k = 0; k < kMaxChannels; ++k) {
    const std::uint8_t s = h[0x40 + k];
    layout.settings[k] = s;
    layout.numberOf[k] = kS3mChannelOff;
    if (!S3mChannelEnabled(s)) continue;
    layout.numberOf[k] = static_cast<std::uint8_t>(next);
    song.channelPans[next] = song.stereo == 0 ? 1 : ((s & 0x08) != 0 ? 2 : 0);
    ++next;
  }
  song.channelCount = next;
}

void Orders(const Lists& l) {
  std::uint8_t highest = 0;
  std::uint16_t count = 0;
  for (std::uint16_t k = 0; k < l.orderBytes; ++k) {
    const std::uint8_t o = headerBuffer[k];
    if (o == 255) break;
    if (o == 254) continue;
    if (count == kMaxOrders) break;
    song.orders[count++] = o;
    highest = std::max(highest, o);
  }
  song.orderCount = count;
  song.patternCount = count == 0 ? 0 : static_cast<std::uint16_t>(highest + 1);
}

// Entries of the pan table are taken by file channel number, not through the channel map, as
// the files expect; an entry without bit 5 keeps the pan of the channel settings.
void PanTable(const Lists& l) {
  if (!l.panTable) return;
  const std::uint8_t* t = l.PanTable();
  for (int k = 0; k < kMaxChannels; ++k) {
    if ((t[k] & 0x20) != 0) song.channelPans[k] = static_cast<std::uint8_t>(0x20 | (t[k] & 0x0F));
  }
}

// An instrument's sample as the loader keeps it until its data is sent.
struct PendingSample {
  bool present = false;
  std::uint32_t dataAt = 0;
  SampleRecord record;
};
std::array<PendingSample, kMaxInstruments> pending;

// The sample record of a sample instrument's header. Lengths and loop points count sample
// points: a 16-bit point takes two bytes. A stereo sample keeps its left channel, the first
// `length` points of its data.
SampleRecord S3mSampleRecord(const std::uint8_t* ih) {
  const std::uint8_t flags = ih[0x1F];
  const std::uint32_t bytesPerPoint = (flags & kFlag16Bit) != 0 ? 2 : 1;
  const std::uint32_t points = std::min(Le32(ih + 0x10), kLongestPoints);
  const std::uint32_t loopBegin = std::min(Le32(ih + 0x14), kLongestPoints);
  const std::uint32_t loopEnd = std::min(Le32(ih + 0x18), kLongestPoints);
  bool looped = (flags & kFlagLoop) != 0;
  std::uint32_t endPoints = looped ? std::min(points, loopEnd) : points;
  // A loop that ends at or before its start cannot loop: the sample plays once, whole.
  if (looped && loopBegin >= endPoints) {
    looped = false;
    endPoints = points;
  }
  SampleRecord r;
  r.length = points * bytesPerPoint;
  r.loopStart = loopBegin * bytesPerPoint;
  r.end = endPoints * bytesPerPoint;
  r.loopMode = looped ? 1 : 0;
  r.volume = ih[0x1C];
  // The model holds 16 bits; a faster rate is taken as the fastest it holds.
  r.c4Speed = static_cast<std::uint16_t>(std::min<std::uint32_t>(Le32(ih + 0x20), 0xFFFF));
  r.pitchFactor = PitchFactorOf(r.c4Speed);
  r.sampleKind = bytesPerPoint == 2 ? kSample16Bit : kSample8Bit;
  r.pan = 128;
  r.relativeNote = 0;
  r.cardAddress = kNoCardMemory;
  return r;
}

bool Instruments(const Lists& l) {
  Store store;
  if (!BeginStore(store, song.instrumentStore)) return false;
  song.instrumentCount = l.instruments;
  for (int i = 0; i < l.instruments; ++i) {
    std::uint8_t ih[kInstrumentHeaderSize] = {};
    // Parapointer 0 names no header: the instrument is empty.
    const std::uint16_t pointer = l.InstrumentPointer(i);
    if (pointer != 0) ReadModuleAt(std::uint32_t{pointer} * 16, ih, kInstrumentHeaderSize);
    PendingSample& p = pending[i];
    p.present = ih[0] == kSampleInstrument;
    layout.sampleFlags[i] = ih[0x1F] & (kFlagLoop | kFlagStereo | kFlag16Bit);
    if (!AppendInstrument(store, i, ih + 0x30, 28, 0, p.present ? 1 : 0)) return false;
    if (p.present) {
      p.record = S3mSampleRecord(ih);
      // The data parapointer is 24 bits: its high byte at 0Dh reaches files beyond 1 MiB.
      p.dataAt = ((std::uint32_t{ih[0x0D]} << 16) | Le16(ih + 0x0E)) * 16u;
      if (!AppendSampleRecord(store, p.record)) return false;
    }
    if (store.at.Linear() >= std::uint32_t{kScratchSegment} * 16) {
      SetLoadResult(kLoadNoLowMemory);
      return false;
    }
  }
  FinishStore(store);
  return true;
}

// Reads the entries of one row from the pattern's bytes [at, limit) into rowBuffer; returns
// where the next row starts. Data that ends without the row's end leaves the rest empty.
std::uint16_t ReadRow(std::uint16_t at, std::uint16_t limit) {
  while (at < limit) {
    const std::uint8_t w = ScratchByte(at++);
    if (w == 0) return at;
    const int need =
        ((w & 0x20) != 0 ? 2 : 0) + ((w & 0x40) != 0 ? 1 : 0) + ((w & 0x80) != 0 ? 2 : 0);
    if (at + need > limit) return limit;
    // An entry of a channel without a number is read and dropped.
    const std::uint8_t number = layout.numberOf[w & 0x1F];
    PatternCell dropped;
    PatternCell& cell =
        number != kS3mChannelOff && number < song.channelCount ? rowBuffer[number] : dropped;
    if ((w & 0x20) != 0) {
      cell.note = ScratchByte(at);
      cell.instrument = static_cast<std::uint8_t>(ScratchByte(at + 1) - 1);
      at += 2;
    }
    if ((w & 0x40) != 0) cell.volume = ScratchByte(at++);
    if ((w & 0x80) != 0) {
      cell.effect = static_cast<std::uint8_t>((ScratchByte(at) - 1) & 0x7F);
      cell.param = ScratchByte(at + 1);
      at += 2;
    }
  }
  return limit;
}

bool Patterns(const Lists& l) {
  song.usedChannels = 0;
  S3mParameterMemory memory{};
  Store store;
  if (!BeginStore(store, song.patternStore)) return false;
  for (auto& cell : rowBuffer) cell = kEmptyCell;
  for (int p = 0; p < l.patterns; ++p) {
    const std::uint16_t pointer = l.PatternPointer(p);
    if (pointer == 0) continue;  // no pattern stored: 64 empty rows
    std::uint8_t stored[2];
    ReadModuleAt(std::uint32_t{pointer} * 16, stored, 2);
    const std::uint16_t length = Le16(stored);
    if (length > kS3mLongestPattern) continue;
    // The length counts its own two bytes; only the pattern's own bytes are read and parsed.
    const std::uint16_t dataBytes = length >= 2 ? static_cast<std::uint16_t>(length - 2) : 0;
    const std::uint16_t limit = dataBytes != 0 ? ReadModule(kScratch, dataBytes) : 0;
    if (!BeginPattern(store, p)) return false;
    std::uint16_t at = 0;
    for (int row = 0; row < 64; ++row) {
      at = ReadRow(at, limit);
      ConvertS3mRow(memory);
      if (!AppendRow(store, song.channelCount)) return false;
    }
  }
  FinishStore(store);
  return true;
}

// Keeps the high byte of each 16-bit point: a 16-bit sample for which card memory is short.
std::uint32_t KeepHighBytes(std::uint32_t bytes, void*) {
  const std::uint32_t base = kScratch.Linear();
  for (std::uint32_t i = 0; i < bytes / 2; ++i) {
    pc::PokePhysical(base + i, pc::PeekPhysical(base + 2 * i + 1));
  }
  return bytes / 2;
}

// Places a sample in card memory, a 16-bit one inside one bank or, when no bank has room for
// it, reduced to 8 bits. False when the card has no room at all: the instrument then has no
// sample and stays silent.
bool Place(SampleRecord& r) {
  if (r.sampleKind == kSample16Bit) {
    r.cardAddress = PlaceSequentialInBank(r.end);
    if (r.cardAddress != kNoCardMemory) return true;
    r.sampleKind = kSample16As8Bit;
    r.length /= 2;
    r.loopStart /= 2;
    r.end /= 2;
  }
  r.cardAddress = PlaceSequential(r.end);
  return r.cardAddress != kNoCardMemory;
}

void Samples(const Lists& l) {
  for (int i = 0; i < l.instruments; ++i) {
    PendingSample& p = pending[i];
    if (!p.present) continue;
    SampleRecord& r = p.record;
    if (!Place(r)) {
      pc::Poke8(pc::Offset(song.instruments[i], instrument_record::kSampleCount), 0);
      continue;
    }
    WriteSampleRecord(SampleRecordAt(i, 0), r);
    SeekModule(p.dataAt);
    // Only the first `end` bytes are wanted: nothing behind a loop end is read or sent.
    SampleTransfer t;
    t.fileBytes = r.sampleKind == kSample16As8Bit ? 2 * r.end : r.end;
    t.sendBytes = r.end;
    t.cardAddress = r.cardAddress;
    t.sixteenBit = r.sampleKind == kSample16Bit ? 1 : 0;
    t.flipSign = 1;  // unsigned data
    t.convert = r.sampleKind == kSample16As8Bit ? KeepHighBytes : nullptr;
    t.unreadFill = 0x80;  // unsigned silence
    TransferSample(t);
  }
}

}  // namespace

const S3mLayout& LastS3mLayout() {
  return layout;
}

void LoadS3m() {
  layout = S3mLayout{};
  pending = {};
  std::uint8_t h[kHeaderSize];
  ReadModuleAt(0, h, kHeaderSize);
  SongFields(h);
  ChannelMap(h);
  const Lists lists = ReadLists(h);
  Orders(lists);
  PanTable(lists);
  if (!Instruments(lists)) return;
  if (!Patterns(lists)) return;
  CardInit();
  Samples(lists);
}

}  // namespace player
