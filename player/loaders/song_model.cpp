/*
 * Converts sample records and pattern rows between plain structs and the byte layouts held in DOS
 * memory. PackRow appends rowBuffer to a pattern; UnpackRow decodes those bytes again and
 * SkipPackedRow steps over them, both through ReadEntry, so they agree on entry lengths. Addresses
 * in the instrument store come from song.instruments plus fixed offsets, and SampleRecordAt also
 * reads the instrument's header bytes, so those must be written before it is called.
 */
#include "player/loaders/song_model.h"

namespace player {

SongModel song;
std::array<PatternCell, kMaxChannels> rowBuffer;

namespace {

FarPtr At(FarPtr base, std::uint16_t offset) {
  return pc::Offset(base, offset);
}

}  // namespace

// Fields go out one by one because the 50-byte record has no padding: cardAddress, for example,
// starts at odd offset 23. ReadSampleRecord must use the same offsets and widths.
void WriteSampleRecord(FarPtr at, const SampleRecord& s) {
  namespace r = sample_record;
  for (std::uint16_t i = 0; i < 23; ++i) {
    pc::Poke8(At(at, r::kName + i), static_cast<std::uint8_t>(s.name[i]));
  }
  pc::Poke32(At(at, r::kCardAddress), s.cardAddress);
  pc::Poke32(At(at, r::kEnd), s.end);
  pc::Poke32(At(at, r::kLength), s.length);
  pc::Poke32(At(at, r::kLoopStart), s.loopStart);
  pc::Poke8(At(at, r::kVolume), s.volume);
  pc::Poke16(At(at, r::kC4Speed), s.c4Speed);
  pc::Poke32(At(at, r::kPitchFactor), s.pitchFactor);
  pc::Poke8(At(at, r::kLoopMode), s.loopMode);
  pc::Poke8(At(at, r::kSampleKind), s.sampleKind);
  pc::Poke8(At(at, r::kPan), s.pan);
  pc::Poke8(At(at, r::kRelativeNote), s.relativeNote);
}

SampleRecord ReadSampleRecord(FarPtr at) {
  namespace r = sample_record;
  SampleRecord s;
  for (std::uint16_t i = 0; i < 23; ++i) {
    s.name[i] = static_cast<char>(pc::Peek8(At(at, r::kName + i)));
  }
  s.cardAddress = pc::Peek32(At(at, r::kCardAddress));
  s.end = pc::Peek32(At(at, r::kEnd));
  s.length = pc::Peek32(At(at, r::kLength));
  s.loopStart = pc::Peek32(At(at, r::kLoopStart));
  s.volume = pc::Peek8(At(at, r::kVolume));
  s.c4Speed = pc::Peek16(At(at, r::kC4Speed));
  s.pitchFactor = pc::Peek32(At(at, r::kPitchFactor));
  s.loopMode = pc::Peek8(At(at, r::kLoopMode));
  s.sampleKind = pc::Peek8(At(at, r::kSampleKind));
  s.pan = pc::Peek8(At(at, r::kPan));
  s.relativeNote = pc::Peek8(At(at, r::kRelativeNote));
  return s;
}

std::uint8_t InstrumentSampleCount(int instrument) {
  return pc::Peek8(At(song.instruments[instrument], instrument_record::kSampleCount));
}

std::uint8_t InstrumentMultiSample(int instrument) {
  return pc::Peek8(At(song.instruments[instrument], instrument_record::kMultiSample));
}

// Without an extension this same address holds the first sample record, so the caller has to know
// which kind of instrument it has.
FarPtr InstrumentExtensionAt(int instrument) {
  return At(song.instruments[instrument], instrument_record::kSize);
}

// Record 2 of a multi-sample instrument lies at 31 + 136 + 2 * 50 = 267, that of a plain one at 31
// + 100 = 131. `n` is not checked against the sample count.
FarPtr SampleRecordAt(int instrument, int n) {
  std::uint16_t offset = instrument_record::kSize;
  if (InstrumentMultiSample(instrument) == 1 && InstrumentSampleCount(instrument) != 0) {
    offset = static_cast<std::uint16_t>(offset + instrument_extension::kSize);
  }
  return At(song.instruments[instrument],
            static_cast<std::uint16_t>(offset + n * sample_record::kSize));
}

void ClearSongModel() {
  // This also zeroes both store segments, so blocks still held must be freed first or their
  // addresses are lost.
  song = SongModel{};
}

void PackRow(FarPtr& at, int channels) {
  for (int c = 0; c < channels; ++c) {
    PatternCell& cell = rowBuffer[c];
    std::uint8_t flags = static_cast<std::uint8_t>(c);
    // Note and instrument share one flag: if either is set both are stored, the missing one as
    // FFh.
    if (cell.note != kNoNote || cell.instrument != kNoInstrument) flags |= kEntryNote;
    if (cell.effect != kNoEffect || cell.param != 0) flags |= kEntryEffect;
    if (cell.volume != kNoVolume) flags |= kEntryVolume;
    // An empty cell writes nothing. A stored entry has at least one of the top three bits set, so
    // its flags byte cannot be mistaken for the 0 terminator, even on channel 0. Channel 3 with
    // note 60, instrument 2 and volume 40 becomes A3 3C 02 28.
    if ((flags & ~kEntryChannelMask) != 0) {
      auto put = [&at](std::uint8_t b) {
        pc::Poke8(at, b);
        at = pc::Offset(at, 1);
      };
      put(flags);
      if (flags & kEntryNote) {
        put(cell.note);
        put(cell.instrument);
      }
      if (flags & kEntryEffect) {
        // Bit 7 says whether a parameter byte follows, which leaves seven bits for the effect
        // number.
        put(static_cast<std::uint8_t>((cell.effect & 0x7F) |
                                      (cell.param != 0 ? kEffectHasParam : 0)));
        if (cell.param != 0) put(cell.param);
      }
      if (flags & kEntryVolume) put(cell.volume);
      if (c + 1 > song.usedChannels) song.usedChannels = static_cast<std::uint16_t>(c + 1);
    }
    // Otherwise a cell the loader leaves unset in the next row would repeat this one.
    cell = kEmptyCell;
  }
  pc::Poke8(at, 0);
  at = pc::Offset(at, 1);
}

namespace {

// Reads one entry behind its flags byte; stores it in `cell` when given.
FarPtr ReadEntry(FarPtr at, std::uint8_t flags, PatternCell* cell) {
  // The fields come in PackRow's order, and `at` moves past them even without a cell, since the
  // next entry starts right behind.
  if (flags & kEntryNote) {
    const std::uint8_t note = pc::Peek8(at);
    const std::uint8_t instrument = pc::Peek8(pc::Offset(at, 1));
    at = pc::Offset(at, 2);
    if (cell != nullptr) {
      cell->note = note;
      cell->instrument = instrument;
    }
  }
  if (flags & kEntryEffect) {
    const std::uint8_t e = pc::Peek8(at);
    at = pc::Offset(at, 1);
    std::uint8_t param = 0;
    if (e & kEffectHasParam) {
      param = pc::Peek8(at);
      at = pc::Offset(at, 1);
    }
    if (cell != nullptr) {
      cell->effect = e & 0x7F;
      cell->param = param;
    }
  }
  if (flags & kEntryVolume) {
    if (cell != nullptr) cell->volume = pc::Peek8(at);
    at = pc::Offset(at, 1);
  }
  return at;
}

}  // namespace

FarPtr SkipPackedRow(FarPtr at) {
  for (;;) {
    const std::uint8_t flags = pc::Peek8(at);
    at = pc::Offset(at, 1);
    if (flags == 0) return at;
    at = ReadEntry(at, flags, nullptr);
  }
}

FarPtr UnpackRow(FarPtr at, int channels, PatternCell* cells) {
  for (int c = 0; c < channels; ++c) cells[c] = kEmptyCell;
  for (;;) {
    const std::uint8_t flags = pc::Peek8(at);
    at = pc::Offset(at, 1);
    if (flags == 0) return at;
    const int c = flags & kEntryChannelMask;
    // Entries beyond `channels` are still read through, to find the next flags byte.
    at = ReadEntry(at, flags, c < channels ? &cells[c] : nullptr);
  }
}

}  // namespace player
