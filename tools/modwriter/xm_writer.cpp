/*
 * Serialises an in-memory XmModule into the bytes of an XM file, in a single forward pass. WriteXm
 * emits the song header and order table, then the patterns, then the instruments, with the helpers
 * appending to one shared Bytes buffer. Nothing is patched afterwards, so a size must be known
 * before it is written: pattern data is built in a side vector first, and the header sizes are
 * constants that have to agree with the fields emitted. XmNote and XmEffect help callers fill
 * pattern cells. Limits that are checked raise std::invalid_argument, and the partial buffer is
 * then discarded.
 */
#include "tools/modwriter/xm_writer.h"

#include <algorithm>
#include <stdexcept>

namespace modwriter {

namespace {

// Growing output buffer. Multi-byte values go out low byte first whatever the host's byte order,
// so 0x1234 becomes 34h, 12h. Values wider than their field lose the high bits silently.
class Bytes {
 public:
  void u8(unsigned v) { out_.push_back(static_cast<std::uint8_t>(v)); }
  void u16(unsigned v) {
    u8(v & 0xFF);
    u8((v >> 8) & 0xFF);
  }
  void u32(std::uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  }
  // Fixed-width field: longer text is cut, shorter text is padded with zeros, and text that fills
  // the width gets no terminator.
  void text(const std::string& s, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) u8(i < s.size() ? static_cast<std::uint8_t>(s[i]) : 0);
  }
  void zeros(std::size_t n) { out_.insert(out_.end(), n, 0); }
  std::size_t size() const { return out_.size(); }
  std::vector<std::uint8_t>& data() { return out_; }

 private:
  std::vector<std::uint8_t> out_;
};

constexpr std::uint32_t kSongHeaderSize = 276;  // from the size field to the order table's end
constexpr std::uint32_t kPatternHeaderSize = 9;
// Sum of what WriteInstrument emits before the first sample header: 29 common bytes, 4 for the
// sample header size, 96 keymap, 96 envelope points, 16 single-byte settings, 2 fade-out, 22
// zeros. Adding or dropping a field there means changing this too.
constexpr std::uint32_t kInstrumentHeaderSize = 263;
constexpr std::uint32_t kBareInstrumentHeaderSize = 29;  // no samples: name, type and count
constexpr std::uint32_t kSampleHeaderSize = 40;

// Bit 7 marks a flag byte, and bits 0 to 4 tell which fields follow. Note 49 with instrument 1
// packs to 83h, 49, 1; an empty cell is the lone byte 80h. Effect 0 with parameter 0 sets neither
// effect bit, so it packs like no effect.
void PackCell(std::vector<std::uint8_t>& out, const XmCell& c) {
  const bool effect = c.hasEffect || c.param != 0;
  std::uint8_t flags = 0x80;
  if (c.note != 0) flags |= 0x01;
  if (c.instrument != 0) flags |= 0x02;
  if (c.volume != 0) flags |= 0x04;
  if (effect && c.effect != 0) flags |= 0x08;
  if (effect && c.param != 0) flags |= 0x10;
  // The flag byte can be left out here because a note of at most 97 has bit 7 clear, which tells a
  // reader that five plain bytes follow.
  if (flags == 0x9F) {
    // All five present: the plain form is as short.
    out.insert(out.end(), {c.note, c.instrument, c.volume, c.effect, c.param});
    return;
  }
  out.push_back(flags);
  if (flags & 0x01) out.push_back(c.note);
  if (flags & 0x02) out.push_back(c.instrument);
  if (flags & 0x04) out.push_back(c.volume);
  if (flags & 0x08) out.push_back(c.effect);
  if (flags & 0x10) out.push_back(c.param);
}

void WritePattern(Bytes& b, const XmPattern& p, int channels) {
  if (p.channels() != channels) throw std::invalid_argument("a pattern of another channel count");
  if (p.rows() < 1 || p.rows() > 256) throw std::invalid_argument("a pattern has 1 to 256 rows");
  std::vector<std::uint8_t> data;
  if (p.form != XmPatternForm::kNoData) {
    for (int row = 0; row < p.rows(); ++row) {
      for (int c = 0; c < channels; ++c) {
        const XmCell& cell = p.at(row, c);
        if (p.form == XmPatternForm::kPacked) {
          PackCell(data, cell);
        } else {
          data.insert(data.end(),
                      {cell.note, cell.instrument, cell.volume, cell.effect, cell.param});
        }
      }
    }
  }
  // The size field has 16 bits and would wrap. At 256 unpacked rows, 51 channels still fit (65280
  // bytes) but 52 do not (66560).
  if (data.size() > 0xFFFF) throw std::invalid_argument("a pattern's data passes 64 KiB");
  b.u32(kPatternHeaderSize);
  b.u8(0);
  b.u16(static_cast<unsigned>(p.rows()));
  b.u16(static_cast<unsigned>(data.size()));
  b.data().insert(b.data().end(), data.begin(), data.end());
}

// Unused slots are written as zero points, keeping the block at 48 bytes as the fixed instrument
// header size requires.
void WriteEnvelopePoints(Bytes& b, const XmEnvelope& e) {
  if (e.points.size() > 12) throw std::invalid_argument("an envelope has at most 12 points");
  for (std::size_t i = 0; i < 12; ++i) {
    const XmEnvelopePoint p = i < e.points.size() ? e.points[i] : XmEnvelopePoint{};
    b.u16(p.x);
    b.u16(p.y);
  }
}

std::uint8_t EnvelopeType(const XmEnvelope& e) {
  return static_cast<std::uint8_t>((e.on ? 1 : 0) | (e.sustain ? 2 : 0) | (e.loop ? 4 : 0));
}

std::uint8_t PointCount(const XmEnvelope& e) {
  return static_cast<std::uint8_t>(e.pointCountOverride >= 0 ? e.pointCountOverride
                                                             : static_cast<int>(e.points.size()));
}

std::uint32_t BytesPerPoint(const XmSample& s) {
  return s.sixteenBit ? 2 : 1;
}

// Each point stored as its difference to the one before.
void WriteSampleData(Bytes& b, const XmSample& s) {
  // Starts from 0 for every sample, so the first point is stored as itself. Differences wrap at
  // the sample's width: in 8 bits, 100 to -100 is -200, stored as 56, and a reader adding 56 to
  // 100 gets 156, which is -100 again as a signed byte.
  std::int32_t previous = 0;
  for (std::int16_t v : s.data) {
    if (s.sixteenBit) {
      b.u16(static_cast<std::uint16_t>(v - previous));
    } else {
      b.u8(static_cast<std::uint8_t>(v - previous));
    }
    previous = v;
  }
}

void WriteInstrument(Bytes& b, const XmInstrument& in) {
  const int count =
      in.sampleCountOverride >= 0 ? in.sampleCountOverride : static_cast<int>(in.samples.size());
  // The short header ends right after the count, so keymap, envelopes and samples are left out,
  // even when an override of 0 hides existing samples.
  if (count == 0) {
    b.u32(kBareInstrumentHeaderSize);
    b.text(in.name, 22);
    b.u8(0);
    b.u16(0);
    return;
  }
  b.u32(kInstrumentHeaderSize);
  b.text(in.name, 22);
  b.u8(0);
  b.u16(static_cast<unsigned>(count));
  b.u32(kSampleHeaderSize);
  for (std::uint8_t k : in.keymap) b.u8(k);
  WriteEnvelopePoints(b, in.volume);
  WriteEnvelopePoints(b, in.panning);
  b.u8(PointCount(in.volume));
  b.u8(PointCount(in.panning));
  b.u8(in.volume.sustainPoint);
  b.u8(in.volume.loopStart);
  b.u8(in.volume.loopEnd);
  b.u8(in.panning.sustainPoint);
  b.u8(in.panning.loopStart);
  b.u8(in.panning.loopEnd);
  b.u8(EnvelopeType(in.volume));
  b.u8(EnvelopeType(in.panning));
  b.u8(in.vibratoType);
  b.u8(in.vibratoSweep);
  b.u8(in.vibratoDepth);
  b.u8(in.vibratoRate);
  b.u16(in.fadeout);
  b.zeros(22);
  // The headers of the whole instrument come before any sample data, hence two loops. Both follow
  // the real samples, so an override changes just the count field.
  for (const XmSample& s : in.samples) {
    const std::uint32_t unit = BytesPerPoint(s);
    // Length and loop are held in points but stored in bytes: 1000 points of 16 bits give 2000.
    b.u32(static_cast<std::uint32_t>(s.data.size()) * unit);
    b.u32(s.loopStart * unit);
    b.u32(s.loopLength * unit);
    b.u8(s.volume);
    b.u8(static_cast<std::uint8_t>(s.finetune));
    // A zero loop length forces loop type 0, whatever loopType says; 10h marks 16-bit data.
    b.u8(static_cast<std::uint8_t>((s.loopLength != 0 ? s.loopType : 0) |
                                   (s.sixteenBit ? 0x10 : 0)));
    b.u8(s.pan);
    b.u8(static_cast<std::uint8_t>(s.relativeNote));
    b.u8(0);
    b.text(s.name, 22);
  }
  for (const XmSample& s : in.samples) WriteSampleData(b, s);
}

}  // namespace

XmCell XmNote(std::uint8_t note, std::uint8_t instrument, std::uint8_t volume) {
  XmCell c;
  c.note = note;
  c.instrument = instrument;
  c.volume = volume;
  return c;
}

XmCell XmEffect(char letter, std::uint8_t param) {
  XmCell c;
  // Digits sort before capitals in ASCII, so one comparison splits the ranges: '9' gives 9, 'A'
  // 10, 'Z' 35. Other characters are not rejected.
  c.effect = static_cast<std::uint8_t>(letter <= '9' ? letter - '0' : letter - 'A' + 10);
  c.param = param;
  c.hasEffect = true;
  return c;
}

std::array<std::uint8_t, 96> UniformKeymap(std::uint8_t sample) {
  std::array<std::uint8_t, 96> k{};
  k.fill(sample);
  return k;
}

std::vector<std::uint8_t> WriteXm(const XmModule& m) {
  if (m.orders.size() > 256) throw std::invalid_argument("at most 256 orders");
  Bytes b;
  b.text("Extended Module: ", 17);
  b.text(m.title, 20);
  b.u8(0x1A);
  b.text("krol modwriter", 20);
  b.u16(m.version);
  // The size counts from its own first byte: 4 for itself, 16 for the eight words below and 256
  // for the order table.
  b.u32(kSongHeaderSize);
  b.u16(static_cast<unsigned>(m.songLengthOverride >= 0 ? m.songLengthOverride
                                                        : static_cast<int>(m.orders.size())));
  b.u16(m.restart);
  b.u16(static_cast<unsigned>(m.channels));
  b.u16(static_cast<unsigned>(m.patterns.size()));
  b.u16(static_cast<unsigned>(m.instruments.size()));
  b.u16(m.linearFrequencies ? 1 : 0);
  b.u16(m.speed);
  b.u16(m.tempo);
  // The table keeps its full 256 bytes however short the song; the length field above tells how
  // many entries count.
  for (std::size_t i = 0; i < 256; ++i) b.u8(i < m.orders.size() ? m.orders[i] : 0);
  for (const XmPattern& p : m.patterns) WritePattern(b, p, m.channels);
  for (const XmInstrument& in : m.instruments) WriteInstrument(b, in);
  // data() returns a reference to the member, so without the move the whole file would be copied.
  return std::move(b.data());
}

}  // namespace modwriter
