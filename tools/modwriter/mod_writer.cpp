/*
 * Lays out a MOD file front to back: a zeroed 1084-byte block is filled by offset, then pattern
 * cells and sample bytes are appended. WriteMod checks the limits of the song first and takes the
 * tag from DefaultTag unless the module brings its own. AmigaPeriod and the waveform makers are
 * independent of it and supply periods and sample data that a module can be built from.
 */
#include "tools/modwriter/mod_writer.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

#include "tools/modwriter/byte_fields.h"

namespace modwriter {

namespace {

// The classic period table, octaves 3 to 6 in the engine's note numbering.
constexpr std::uint16_t kPeriods[4][12] = {
    {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453},
    {428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226},
    {214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113},
    {107, 101, 95, 90, 85, 80, 75, 71, 67, 63, 60, 56}};

}  // namespace

// One digit up to 9 channels, two from 10 on: 6 gives "6CHN", 12 gives "12CH". WriteMod lets at
// most 32 through, so two digits are enough there.
std::array<char, 4> DefaultTag(int channels) {
  std::array<char, 4> tag{};
  if (channels == 4) {
    std::memcpy(tag.data(), "M.K.", 4);
  } else if (channels == 8) {
    std::memcpy(tag.data(), "OCTA", 4);
  } else if (channels < 10) {
    tag = {static_cast<char>('0' + channels), 'C', 'H', 'N'};
  } else {
    tag = {static_cast<char>('0' + channels / 10), static_cast<char>('0' + channels % 10), 'C',
           'H'};
  }
  return tag;
}

std::vector<std::uint8_t> WriteMod(const Module& m) {
  if (m.channels < 1 || m.channels > 32) throw std::invalid_argument("channels must be 1..32");
  if (m.orders.empty() || m.orders.size() > 128) {
    throw std::invalid_argument("a song has 1 to 128 orders");
  }
  if (m.samples.size() > 31) throw std::invalid_argument("at most 31 samples");
  // Readers take the pattern count from the highest of all 128 order bytes, so the fill value
  // counts too; otherwise they would look for the sample data in the wrong place. Orders {0, 2}
  // with one pattern give three patterns, two of them blank.
  std::size_t patternCount = 0;
  for (std::uint8_t o : m.orders) patternCount = std::max<std::size_t>(patternCount, o + 1u);
  patternCount = std::max<std::size_t>(patternCount, m.unusedOrderFill + 1u);
  if (m.patterns.size() > patternCount) patternCount = m.patterns.size();

  // 20 bytes of title, 31 sample headers of 30, length and restart, 128 orders and a 4-byte tag
  // make 1084.
  std::vector<std::uint8_t> out(1084, 0);
  PutText(out, 0, m.title, 20);
  for (std::size_t k = 0; k < m.samples.size(); ++k) {
    const Sample& s = m.samples[k];
    const std::size_t at = 20 + 30 * k;
    // 131070 bytes are 65535 words, the most the 16-bit length field can hold.
    if (s.data.size() > 0x1FFFE) throw std::invalid_argument("sample longer than 128 KiB");
    PutText(out, at, s.name, 22);
    // Lengths are in words, rounded up to match the padding byte added after odd data: 5 bytes
    // give 3 words.
    PutBigEndian16(out, at + 22, static_cast<std::uint32_t>((s.data.size() + 1) / 2));
    out[at + 24] = static_cast<std::uint8_t>(s.finetune & 0x0F);
    out[at + 25] = s.volume;
    PutBigEndian16(out, at + 26, s.loopStart / 2);
    // A loop length of one word means no loop, which is why the unused headers below get a 1 as
    // well.
    PutBigEndian16(out, at + 28, s.loopLength > 2 ? s.loopLength / 2 : 1);
  }
  for (std::size_t k = m.samples.size(); k < 31; ++k) PutBigEndian16(out, 20 + 30 * k + 28, 1);
  out[950] = static_cast<std::uint8_t>(m.orders.size());
  out[951] = m.restart;
  for (std::size_t i = 0; i < 128; ++i) {
    out[952 + i] = i < m.orders.size() ? m.orders[i] : m.unusedOrderFill;
  }
  const std::array<char, 4> tag = m.tag ? *m.tag : DefaultTag(m.channels);
  std::memcpy(out.data() + 1080, tag.data(), 4);

  for (std::size_t p = 0; p < patternCount; ++p) {
    for (int row = 0; row < kRows; ++row) {
      for (int c = 0; c < m.channels; ++c) {
        Cell cell;
        if (p < m.patterns.size()) {
          if (m.patterns[p].channels() != m.channels) {
            throw std::invalid_argument("pattern channel count differs from the module's");
          }
          cell = m.patterns[p].at(row, c);
        }
        // The instrument is split over two bytes: instrument 12h, period 1ACh, effect Ch with 20h
        // becomes 11 AC 2C 20.
        out.push_back(
            static_cast<std::uint8_t>((cell.instrument & 0xF0) | ((cell.period >> 8) & 0x0F)));
        out.push_back(static_cast<std::uint8_t>(cell.period & 0xFF));
        out.push_back(
            static_cast<std::uint8_t>(((cell.instrument & 0x0F) << 4) | (cell.effect & 0x0F)));
        out.push_back(cell.param);
      }
    }
  }
  for (const Sample& s : m.samples) {
    for (std::int8_t v : s.data) out.push_back(static_cast<std::uint8_t>(v));
    if (s.data.size() % 2 != 0) out.push_back(0);
  }
  return out;
}

std::uint16_t AmigaPeriod(std::uint8_t note) {
  const int octave = note >> 4;
  const int semitone = (note & 0x0F) % 12;
  // Each octave down doubles the period: C-2 is 856 << 1 = 1712. Above the table it is halved and
  // rounded, so C-7 is 107 / 2 = 54.
  if (octave < 3) return static_cast<std::uint16_t>(kPeriods[0][semitone] << (3 - octave));
  if (octave <= 6) return kPeriods[octave - 3][semitone];
  return static_cast<std::uint16_t>(std::lround(kPeriods[3][semitone] / std::exp2(octave - 6)));
}

std::vector<std::int8_t> SquareWave(int length, int amplitude) {
  std::vector<std::int8_t> w(length);
  for (int i = 0; i < length; ++i)
    w[i] = static_cast<std::int8_t>(i < length / 2 ? amplitude : -amplitude);
  return w;
}

std::vector<std::int8_t> SineWave(int length, int amplitude) {
  std::vector<std::int8_t> w(length);
  const double pi = std::acos(-1.0);
  for (int i = 0; i < length; ++i) {
    // The cycle stops one step short of its starting point, so a loop does not play that point
    // twice.
    w[i] = static_cast<std::int8_t>(std::lround(amplitude * std::sin(2 * pi * i / length)));
  }
  return w;
}

std::vector<std::int8_t> SawWave(int length, int amplitude) {
  std::vector<std::int8_t> w(length);
  for (int i = 0; i < length; ++i) {
    // Runs from -amplitude to +amplitude inclusive: length 5 at 100 gives -100, -50, 0, 50, 100.
    // The max keeps length 1 from dividing by zero.
    w[i] = static_cast<std::int8_t>(-amplitude + (2 * amplitude * i) / std::max(1, length - 1));
  }
  return w;
}

}  // namespace modwriter
