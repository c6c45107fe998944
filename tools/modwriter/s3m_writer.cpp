/*
 * Writes S3M files and converts MOD modules into the form that writer takes. WriteS3m reserves the
 * header and pointer lists first, then appends instrument headers, patterns and sample data,
 * filling in each pointer once its target has a place. PackPattern and AlignedPointer serve it,
 * while NoteOfPeriod and ConvertEffect serve S3mFromMod, which translates cell by cell. The
 * converter's result can go straight into WriteS3m.
 */
#include "tools/modwriter/s3m_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "tools/modwriter/byte_fields.h"

namespace modwriter {

namespace {

// 40h bytes of fields, then the 32 channel settings; the orders follow directly.
constexpr std::size_t kHeaderSize = 0x60;
// Ends with the 4-byte "SCRS" mark at 4Ch.
constexpr std::size_t kInstrumentSize = 0x50;

// Pads the file to the next 16-byte boundary and returns that position's parapointer.
std::uint32_t AlignedPointer(std::vector<std::uint8_t>& out) {
  // Parapointers count 16-byte units, so a target has to start on such a boundary: size 97 grows
  // to 112, pointer 7. A size already on a boundary stays.
  out.resize((out.size() + 15) / 16 * 16, 0);
  return static_cast<std::uint32_t>(out.size() / 16);
}

// Each used cell starts with a byte holding the channel in its low five bits and flags for what
// follows; a zero byte ends the row. Channel 2 with note 40h, instrument 1 and volume 32 packs to
// 62 40 01 20. A pattern without notes still takes 64 zero bytes. Raw data bypasses all of this.
std::vector<std::uint8_t> PackPattern(const S3mPattern& p) {
  if (p.raw) return *p.raw;
  std::vector<std::uint8_t> out;
  for (int row = 0; row < kRows; ++row) {
    for (int c = 0; c < 32; ++c) {
      const S3mCell& cell = p.at(row, c);
      std::uint8_t w = static_cast<std::uint8_t>(c);
      // Note and instrument share one flag, so an instrument alone is stored with note FFh.
      if (cell.note != 0xFF || cell.instrument != 0) w |= 0x20;
      if (cell.volume != 0xFF) w |= 0x40;
      if (cell.command != 0 || cell.info != 0) w |= 0x80;
      // An empty cell has to be left out: on channel 0 its byte would be 0 and end the row early.
      if (w == c) continue;
      out.push_back(w);
      if (w & 0x20) {
        out.push_back(cell.note);
        out.push_back(cell.instrument);
      }
      if (w & 0x40) out.push_back(cell.volume);
      if (w & 0x80) {
        out.push_back(cell.command);
        out.push_back(cell.info);
      }
    }
    out.push_back(0);
  }
  return out;
}

std::uint32_t PointsOf(const S3mSample& s) {
  if (s.length) return *s.length;
  // A point is one moment in time over all channels: 400 bytes of 16-bit stereo are 100 points.
  const std::size_t perPoint = (s.sixteenBit ? 2u : 1u) * (s.stereo ? 2u : 1u);
  return static_cast<std::uint32_t>(s.data.size() / perPoint);
}

}  // namespace

std::array<std::uint8_t, 32> DefaultS3mChannels(int channels) {
  std::array<std::uint8_t, 32> settings{};
  settings.fill(0xFF);
  for (int c = 0; c < channels && c < 32; ++c) {
    const bool right = (c & 3) == 1 || (c & 3) == 2;
    // Channels 0 to 3 get 0, 9, 10 and 3. The low three bits repeat after eight channels, so
    // channel 8 gets 0 again.
    settings[c] = static_cast<std::uint8_t>((right ? 8 : 0) | (c & 7));
  }
  return settings;
}

std::vector<std::uint8_t> UnsignedPoints(const std::vector<std::int8_t>& points) {
  std::vector<std::uint8_t> out;
  out.reserve(points.size());
  // Moves the centre line from 0 to 128: -128 becomes 0 and 127 becomes 255.
  for (std::int8_t v : points) out.push_back(static_cast<std::uint8_t>(v + 128));
  return out;
}

std::vector<std::uint8_t> WriteS3m(const S3mModule& m) {
  if (m.samples.size() > 255 || m.patterns.size() > 255 || m.orders.size() > 256) {
    throw std::invalid_argument("too many samples, patterns or orders for an S3M");
  }
  const std::size_t n = m.orders.size();
  const std::size_t instruments = m.samples.size();
  const std::size_t patterns = m.patterns.size();
  // The lists get their full size now, so their offsets stay fixed while the file grows behind
  // them and the pointers can be filled in later.
  std::vector<std::uint8_t> out(kHeaderSize + n + 2 * instruments + 2 * patterns, 0);
  PutText(out, 0, m.title, 28);
  out[0x1C] = 0x1A;
  out[0x1D] = 16;  // module type: S3M
  PutLe16(out, 0x20, static_cast<std::uint32_t>(n));
  PutLe16(out, 0x22, static_cast<std::uint32_t>(instruments));
  PutLe16(out, 0x24, static_cast<std::uint32_t>(patterns));
  PutLe16(out, 0x26, m.flags);
  PutLe16(out, 0x28, m.version);
  PutLe16(out, 0x2A, 2);  // unsigned samples
  std::memcpy(out.data() + 0x2C, "SCRM", 4);
  out[0x30] = m.globalVolume;
  out[0x31] = m.speed;
  out[0x32] = m.tempo;
  out[0x33] = m.masterVolume;
  out[0x35] = m.panTable ? 0xFC : 0;
  std::copy(m.channelSettings.begin(), m.channelSettings.end(), out.begin() + 0x40);
  std::copy(m.orders.begin(), m.orders.end(), out.begin() + kHeaderSize);
  // The pan table has to come directly after the pattern pointers, so it is appended before
  // anything else.
  if (m.panTable) out.insert(out.end(), m.panTable->begin(), m.panTable->end());
  const std::size_t instrumentList = kHeaderSize + n;
  const std::size_t patternList = instrumentList + 2 * instruments;

  // Can only move the headers further back; a position inside the lists is ignored.
  if (m.instrumentsAt > out.size()) out.resize(m.instrumentsAt, 0);
  std::vector<std::size_t> headerAt;
  for (std::size_t i = 0; i < instruments; ++i) {
    const std::uint32_t pointer = AlignedPointer(out);
    if (pointer > 0xFFFF) throw std::invalid_argument("instrument header beyond 1 MiB");
    PutLe16(out, instrumentList + 2 * i, pointer);
    // Remembered because the header is filled in only when its sample data has been placed, after
    // all patterns.
    headerAt.push_back(out.size());
    out.resize(out.size() + kInstrumentSize, 0);
  }
  for (std::size_t p = 0; p < patterns; ++p) {
    const std::vector<std::uint8_t> packed = PackPattern(m.patterns[p]);
    const std::uint32_t pointer = AlignedPointer(out);
    PutLe16(out, patternList + 2 * p, pointer);
    const std::size_t at = out.size();
    out.resize(at + 2, 0);
    // The length word counts its own two bytes, so an empty pattern of 64 row ends stores 66.
    PutLe16(out, at,
            m.patterns[p].storedLength.value_or(
                static_cast<std::uint16_t>(std::min<std::size_t>(packed.size() + 2, 0xFFFF))));
    out.insert(out.end(), packed.begin(), packed.end());
  }
  for (std::size_t i = 0; i < instruments; ++i) {
    const S3mSample& s = m.samples[i];
    const std::size_t h = headerAt[i];
    const std::uint32_t data = AlignedPointer(out);
    out.insert(out.end(), s.data.begin(), s.data.end());
    // The data is written at its own place even when another pointer is stored for it.
    const std::uint32_t pointer = s.dataPointer.value_or(data);
    out[h] = s.type;
    // The 24-bit pointer is stored high byte first, then its low word in little-endian order:
    // 012345h becomes 01 45 23.
    out[h + 0x0D] = static_cast<std::uint8_t>(pointer >> 16);
    PutLe16(out, h + 0x0E, pointer & 0xFFFF);
    PutLe32(out, h + 0x10, PointsOf(s));
    PutLe32(out, h + 0x14, s.loopStart);
    PutLe32(out, h + 0x18, s.loopEnd);
    out[h + 0x1C] = s.volume;
    out[h + 0x1F] =
        static_cast<std::uint8_t>((s.loop ? 1 : 0) | (s.stereo ? 2 : 0) | (s.sixteenBit ? 4 : 0));
    PutLe32(out, h + 0x20, s.c4Speed);
    PutText(out, h + 0x30, s.name, 28);
    std::memcpy(out.data() + h + 0x4C, "SCRS", 4);
  }
  // Replacement pointers go in last, over the finished lists; the layout itself does not change.
  for (std::size_t i = 0; i < m.instrumentPointers.size() && i < instruments; ++i) {
    if (m.instrumentPointers[i]) PutLe16(out, instrumentList + 2 * i, *m.instrumentPointers[i]);
  }
  for (std::size_t p = 0; p < m.patternPointers.size() && p < patterns; ++p) {
    if (m.patternPointers[p]) PutLe16(out, patternList + 2 * p, *m.patternPointers[p]);
  }
  return out;
}

namespace {

// The note code whose Amiga period is nearest to `period`; FFh for none.
std::uint8_t NoteOfPeriod(std::uint16_t period) {
  if (period == 0) return 0xFF;
  std::uint8_t best = 0xFF;
  double distance = 1e9;
  for (int octave = 0; octave < 8; ++octave) {
    for (int semitone = 0; semitone < 12; ++semitone) {
      const auto note = static_cast<std::uint8_t>(octave * 16 + semitone);
      // Distances are compared in octaves, so a semitone weighs the same at every pitch. Period
      // 430 is nearest to 428 and gives 40h; on a tie the lower note stays.
      const double d = std::fabs(std::log2(static_cast<double>(AmigaPeriod(note)) / period));
      if (d < distance) {
        distance = d;
        best = note;
      }
    }
  }
  return best;
}

// A MOD effect as an S3M command (into the cell's command and info, or its volume column).
// The two formats differ where a MOD parameter of 0 means "nothing" and S3M takes it for "the
// last parameter", and where a large slide speed is a fine slide in S3M: the converter writes
// what sounds the same where it can.
void ConvertEffect(const Cell& c, S3mCell& out) {
  const std::uint8_t x = c.param;
  const std::uint8_t y = x & 0x0F;
  auto set = [&out](char letter, std::uint8_t info) {
    out.command = S3mCommand(letter);
    out.info = info;
  };
  switch (c.effect) {
    case 0x0:
      // Effect 0 with parameter 0 is an empty cell in a MOD, whereas J00 would repeat the last
      // arpeggio.
      if (x != 0) set('J', x);
      break;
    case 0x1:
      // From E0h on, S3M reads the parameter as a fine or extra fine slide, so faster slides are
      // held at DFh.
      if (x != 0) set('F', std::min<std::uint8_t>(x, 0xDF));
      break;
    case 0x2:
      if (x != 0) set('E', std::min<std::uint8_t>(x, 0xDF));
      break;
    case 0x3:
      set('G', x);
      break;
    case 0x4:
      set('H', x);
      break;
    case 0x5:
      set('L', x);
      break;
    case 0x6:
      set('K', x);
      break;
    case 0x7:
      set('R', x);
      break;
    case 0x8:
      set('X', x);
      break;
    case 0x9:
      set('O', x);
      break;
    case 0xA:
      // Keeps only one direction, with up winning: 42h becomes 40h. Passing both digits on could
      // make a fine slide, as 4Fh would.
      if (x != 0) set('D', (x & 0xF0) != 0 ? (x & 0xF0) : y);
      break;
    case 0xB:
      set('B', x);
      break;
    case 0xC:
      // Uses the volume column and so leaves the command free.
      out.volume = std::min<std::uint8_t>(x, 64);
      break;
    case 0xD:
      set('C', x);
      break;
    case 0xE: {
      // Indexed by the MOD sub-effect, giving the first digit of the S command: E63 finds 'B' and
      // becomes SB3. The entries for 1, 2, 9, Ah and Bh are not read, since the branches below
      // take those first.
      static constexpr char kSub[16] = {'0', 'F', 'E', '1', '3', '2', 'B', '4',
                                        '8', 'Q', 'D', 'D', 'C', 'D', 'E', 'F'};
      const int s = x >> 4;
      if (s == 0x1) {
        set('F', static_cast<std::uint8_t>(0xF0 | y));
      } else if (s == 0x2) {
        set('E', static_cast<std::uint8_t>(0xF0 | y));
      } else if (s == 0x9) {
        set('Q', y);
      } else if (s == 0xA) {
        // EA4 becomes D4F, a fine slide up. With y = 0 the byte would be 0Fh, a normal slide down
        // by 15.
        if (y != 0) set('D', static_cast<std::uint8_t>((y << 4) | 0x0F));
      } else if (s == 0xB) {
        // EB4 becomes DF4. With y = 0 the byte F0h would slide up by 15 instead.
        if (y != 0) set('D', static_cast<std::uint8_t>(0xF0 | y));
      } else {
        const char sub = kSub[s];
        const int high = sub <= '9' ? sub - '0' : sub - 'A' + 10;
        set('S', static_cast<std::uint8_t>((high << 4) | y));
      }
      break;
    }
    case 0xF:
      // One MOD effect sets two things: 1Fh is speed 31, 20h is tempo 32. S3M has a command for
      // each.
      if (x < 0x20) {
        set('A', x);
      } else {
        set('T', x);
      }
      break;
    default:
      break;
  }
}

}  // namespace

S3mModule S3mFromMod(const Module& m) {
  S3mModule s;
  s.title = m.title;
  s.channelSettings = DefaultS3mChannels(m.channels);
  s.orders = m.orders;
  std::size_t patternCount = m.patterns.size();
  // Orders may name patterns the module does not hold; blank ones are added so that each order has
  // its pattern. The fill value is not counted, because only the song's own orders are copied.
  for (std::uint8_t o : m.orders) patternCount = std::max<std::size_t>(patternCount, o + 1u);
  for (std::size_t p = 0; p < patternCount; ++p) {
    S3mPattern pattern;
    if (p < m.patterns.size()) {
      for (int row = 0; row < kRows; ++row) {
        for (int c = 0; c < m.channels; ++c) {
          const Cell& from = m.patterns[p].at(row, c);
          S3mCell& to = pattern.at(row, c);
          to.note = NoteOfPeriod(from.period);
          to.instrument = from.instrument;
          ConvertEffect(from, to);
        }
      }
    }
    s.patterns.push_back(std::move(pattern));
  }
  for (const Sample& from : m.samples) {
    S3mSample to;
    to.name = from.name;
    std::vector<std::int8_t> points = from.data;
    if (points.size() % 2 != 0) points.push_back(0);  // as the MOD stores it, in words
    to.data = UnsignedPoints(points);
    to.volume = from.volume;
    // A finetune step is an eighth of a semitone, 1/96 octave: 0 gives 8363 and -8, a whole
    // semitone down, gives 7894.
    to.c4Speed = static_cast<std::uint32_t>(std::lround(8363.0 * std::exp2(from.finetune / 96.0)));
    if (from.loopLength > 2) {
      to.loop = true;
      to.loopStart = from.loopStart;
      // The end is the first point after the loop and is held to the padded data: start 0 and
      // length 200 on 101 bytes end at 102.
      to.loopEnd = std::min<std::uint32_t>(from.loopStart + from.loopLength,
                                           static_cast<std::uint32_t>(points.size()));
    }
    s.samples.push_back(std::move(to));
  }
  return s;
}

}  // namespace modwriter
