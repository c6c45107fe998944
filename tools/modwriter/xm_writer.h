// Builds XM files: multi-sample instruments with a note-to-sample keymap, volume and panning
// envelopes, fade-out and automatic vibrato, 8- and 16-bit samples (delta-coded as the format
// stores them), patterns of 1 to 256 rows with a volume column, linear or Amiga frequencies.
// Used by the tests to make small modules for one case each (including damaged ones, through
// the knobs marked "tests") and by the start-up tune's generator.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace modwriter {

struct XmEnvelopePoint {
  std::uint16_t x = 0;  // ticks
  std::uint16_t y = 0;  // 0..64
};

struct XmEnvelope {
  std::vector<XmEnvelopePoint> points;  // at most 12
  bool on = false;
  bool sustain = false;
  bool loop = false;
  std::uint8_t sustainPoint = 0;
  std::uint8_t loopStart = 0;
  std::uint8_t loopEnd = 0;
  // tests: the point count written, when it should differ from points.size().
  int pointCountOverride = -1;
};

struct XmSample {
  std::string name;
  bool sixteenBit = false;
  std::vector<std::int16_t> data;  // sample points; 8-bit samples use -128..127
  std::uint32_t loopStart = 0;     // in sample points
  std::uint32_t loopLength = 0;    // in sample points; 0 = no loop
  std::uint8_t loopType = 0;       // 0 none, 1 forward, 2 ping-pong (3 is written as given)
  std::uint8_t volume = 64;
  std::int8_t finetune = 0;  // 1/128 semitone
  std::uint8_t pan = 128;
  std::int8_t relativeNote = 0;
};

struct XmInstrument {
  std::string name;
  std::array<std::uint8_t, 96> keymap{};  // sample number per note 0..95
  std::vector<XmSample> samples;
  XmEnvelope volume;
  XmEnvelope panning;
  std::uint8_t vibratoType = 0;  // 0 sine, 1 square, 2 rising ramp, 3 falling ramp
  std::uint8_t vibratoSweep = 0;
  std::uint8_t vibratoDepth = 0;
  std::uint8_t vibratoRate = 0;
  std::uint16_t fadeout = 0;
  // tests: a sample count written without that many samples following.
  int sampleCountOverride = -1;
};

// One cell as the file holds it: note 0 none, 1..96 (49 = C-4), 97 key off; instrument 0 none;
// volume 0 none, 10h..50h set, 60h..FFh commands; effect type 0..35 (A = 10 ... Z = 35) with
// its parameter. `hasEffect` false and param 0: no effect at all.
struct XmCell {
  std::uint8_t note = 0;
  std::uint8_t instrument = 0;
  std::uint8_t volume = 0;
  std::uint8_t effect = 0;
  std::uint8_t param = 0;
  bool hasEffect = false;
};

XmCell XmNote(std::uint8_t note, std::uint8_t instrument, std::uint8_t volume = 0);
XmCell XmEffect(char letter, std::uint8_t param);  // '0'..'9', 'A'..'Z'

enum class XmPatternForm {
  kPacked,    // flag bytes where they save room (as trackers write)
  kUnpacked,  // five bytes per cell
  kNoData,    // packed size 0: rows of nothing
};

class XmPattern {
 public:
  XmPattern(int rows, int channels)
      : rows_(rows), channels_(channels), cells_(static_cast<std::size_t>(rows) * channels) {}
  XmCell& at(int row, int channel) { return cells_.at(row * channels_ + channel); }
  const XmCell& at(int row, int channel) const { return cells_.at(row * channels_ + channel); }
  int rows() const { return rows_; }
  int channels() const { return channels_; }
  XmPatternForm form = XmPatternForm::kPacked;

 private:
  int rows_;
  int channels_;
  std::vector<XmCell> cells_;
};

struct XmModule {
  std::string title;
  int channels = 8;
  std::vector<std::uint8_t> orders;
  std::uint16_t restart = 0;
  bool linearFrequencies = true;
  std::uint16_t speed = 6;
  std::uint16_t tempo = 125;
  std::vector<XmPattern> patterns;
  std::vector<XmInstrument> instruments;
  std::uint16_t version = 0x0104;  // tests: an old version
  int songLengthOverride = -1;     // tests: a song length other than orders.size()
};

// The file's bytes. Throws std::invalid_argument for what the format cannot hold (more than
// 256 orders or rows, more than 12 envelope points, a pattern of another channel count).
std::vector<std::uint8_t> WriteXm(const XmModule& module);

// A keymap that plays sample `sample` on every note.
std::array<std::uint8_t, 96> UniformKeymap(std::uint8_t sample = 0);

}  // namespace modwriter
