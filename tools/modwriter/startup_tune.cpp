#include "tools/modwriter/startup_tune.h"

#include <cmath>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/modwriter/sample_synth.h"

namespace modwriter {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kRows = 64;

// Channels.
enum Channel { kKick, kSnare, kHat, kBass, kLead, kPad1, kPad2, kPad3, kArp, kEcho, kChannels };
// Instruments (file numbers).
enum Instrument : std::uint8_t {
  kKickIns = 1,
  kSnareIns,
  kHatIns,
  kBassIns,
  kLeadIns,
  kPadIns,
  kKeysIns
};

// ---- Samples ----

// A loop of `cycles` cycles of `cycle` points: harmonics 1..count with amplitude 1/k^tilt,
// plus a copy one cycle faster over the loop (a slow, seamless beating) at `chorus` level.
XmSample Loop16(const std::string& name, int cycle, int cycles, int count, double tilt,
                double oddOnly, double chorus, std::int8_t relativeNote) {
  XmSample s;
  s.name = name;
  s.sixteenBit = true;
  const int points = cycle * cycles;
  std::vector<double> v(static_cast<std::size_t>(points), 0.0);
  double peak = 0;
  for (int i = 0; i < points; ++i) {
    const double t = static_cast<double>(i) / points;  // 0..1 over the loop
    double sum = 0;
    for (int k = 1; k <= count; ++k) {
      const double amp = (k % 2 == 0 ? 1 - oddOnly : 1.0) / std::pow(k, tilt);
      sum += amp * std::sin(2 * kPi * k * cycles * t);
      if (chorus > 0) sum += chorus * amp * std::sin(2 * kPi * k * (cycles + 1) * t + k);
    }
    v[i] = sum;
    peak = std::max(peak, std::abs(sum));
  }
  for (double x : v) s.data.push_back(static_cast<std::int16_t>(std::lround(x / peak * 26000)));
  s.loopStart = 0;
  s.loopLength = static_cast<std::uint32_t>(points);
  s.loopType = 1;
  s.relativeNote = relativeNote;
  return s;
}

XmSample FromSynth(const std::string& name, const SynthRecipe& recipe, std::int8_t relativeNote) {
  const SynthSample made = Synthesize(recipe);
  XmSample s;
  s.name = name;
  for (std::int8_t b : made.data) s.data.push_back(b);
  s.relativeNote = relativeNote;
  return s;
}

XmEnvelope Envelope(std::vector<XmEnvelopePoint> points, int sustain = -1, int loopStart = -1,
                    int loopEnd = -1) {
  XmEnvelope e;
  e.points = std::move(points);
  e.on = true;
  if (sustain >= 0) {
    e.sustain = true;
    e.sustainPoint = static_cast<std::uint8_t>(sustain);
  }
  if (loopStart >= 0) {
    e.loop = true;
    e.loopStart = static_cast<std::uint8_t>(loopStart);
    e.loopEnd = static_cast<std::uint8_t>(loopEnd);
  }
  return e;
}

std::vector<XmInstrument> Instruments() {
  std::vector<XmInstrument> all;
  auto add = [&all](const std::string& name, std::vector<XmSample> samples) -> XmInstrument& {
    XmInstrument in;
    in.name = name;
    in.samples = std::move(samples);
    all.push_back(in);
    return all.back();
  };
  // Drums, played at C-5 (16726 Hz, the rate they are made at): one-shot 8-bit samples.
  SynthRecipe kick;
  kick.kind = SynthKind::kKick;
  kick.rate = 16726;
  kick.length = 7000;
  kick.amplitude = 124;
  kick.kick = {170, 48, 22};
  kick.envelope = {1, 90, 0};
  add("Kick", {FromSynth("kick", kick, 0)}).volume = Envelope({{0, 64}, {6, 56}, {30, 0}});
  SynthRecipe snare;
  snare.kind = SynthKind::kNoise;
  snare.rate = 16726;
  snare.length = 6000;
  snare.amplitude = 110;
  snare.noise = {NoiseColour::kBright, 185, 0.35};
  snare.envelope = {1, 55, 0};
  add("Snare", {FromSynth("snare", snare, 0)});
  SynthRecipe hat;
  hat.kind = SynthKind::kNoise;
  hat.rate = 16726;
  hat.length = 2500;
  hat.amplitude = 90;
  hat.noise = {NoiseColour::kBright, 0, 0};
  hat.envelope = {0, 14, 0};
  add("Hat", {FromSynth("hat", hat, 0)});

  // Bass: a round saw four times the root's cycle long, plucked by its envelope.
  XmInstrument& bass = add("Bass", {Loop16("bass", 128, 8, 9, 1.2, 0.2, 0.0, 24)});
  bass.volume = Envelope({{0, 64}, {4, 50}, {24, 30}, {60, 24}}, 3);
  bass.fadeout = 1800;

  // Lead: a hollow, mostly odd-harmonic tone with a vibrato that sweeps in.
  XmInstrument& lead = add("Lead", {Loop16("lead", 64, 128, 11, 1.0, 0.75, 0.2, 12)});
  lead.volume = Envelope({{0, 0}, {3, 64}, {14, 46}, {40, 40}}, 3);
  lead.fadeout = 900;
  lead.vibratoType = 0;
  lead.vibratoSweep = 48;
  lead.vibratoDepth = 10;
  lead.vibratoRate = 22;

  // Pad: a soft saw with a slow beating copy; swells in and breathes on a loop while held.
  XmInstrument& pad = add("Pad", {Loop16("pad", 64, 128, 7, 1.4, 0.0, 0.8, 12)});
  pad.volume = Envelope({{0, 0}, {40, 44}, {70, 36}, {100, 44}}, -1, 2, 3);
  pad.fadeout = 350;
  pad.panning = Envelope({{0, 26}, {90, 38}, {180, 26}}, -1, 0, 2);

  // Keys: two samples over the keyboard (a longer cycle below C-5 keeps low notes round),
  // a bell-like decay and a panning envelope that swings from side to side.
  XmInstrument& keys = add("Keys", {Loop16("keys low", 64, 2, 6, 2.0, 0.0, 0.0, 12),
                                    Loop16("keys high", 32, 4, 3, 2.2, 0.0, 0.0, 0)});
  for (int n = 60; n < 96; ++n) keys.keymap[n] = 1;
  keys.volume = Envelope({{0, 64}, {3, 48}, {20, 20}, {60, 8}, {90, 0}});
  keys.panning = Envelope({{0, 12}, {32, 52}, {64, 12}}, -1, 0, 2);
  keys.fadeout = 2000;
  return all;
}

// ---- Notes on a track ----

std::uint8_t NoteNumber(const std::string& name) {
  static const char* kNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  const std::string pitch = name.substr(0, name.size() - 1);
  const int octave = name.back() - '0';
  for (int s = 0; s < 12; ++s) {
    if (pitch == kNames[s]) return static_cast<std::uint8_t>(octave * 12 + s + 1);
  }
  throw std::invalid_argument("not a note: " + name);
}

struct TrackStyle {
  std::uint8_t instrument = 0;
  std::uint8_t volume = 0;  // volume column of each note, 0 = the sample's own
  std::uint8_t porta = 0x18;
  std::uint8_t vibrato = 0x46;
  int transpose = 0;
};

// Writes one token per row from `row`: "." nothing, "=" key off, a note ("D5", "A#4"), "~D5"
// tone portamento to the note, "v" vibrato, ">" and "<" volume-column slides down and up.
void Track(XmPattern& p, int channel, const std::string& tokens, const TrackStyle& style,
           int row = 0) {
  std::istringstream in(tokens);
  for (std::string t; in >> t; ++row) {
    if (row >= p.rows()) break;
    XmCell& c = p.at(row, channel);
    if (t == ".") continue;
    if (t == "=") {
      c.note = 97;
    } else if (t == "v") {
      c.effect = 4;
      c.param = style.vibrato;
      c.hasEffect = true;
    } else if (t == ">") {
      c.volume = 0x62;
    } else if (t == "<") {
      c.volume = 0x72;
    } else if (t[0] == '~') {
      c.note = static_cast<std::uint8_t>(NoteNumber(t.substr(1)) + style.transpose);
      c.effect = 3;
      c.param = style.porta;
      c.hasEffect = true;
    } else {
      c.note = static_cast<std::uint8_t>(NoteNumber(t) + style.transpose);
      c.instrument = style.instrument;
      c.volume = style.volume;
    }
  }
}

// ---- Harmony ----

struct Chord {
  const char* root;  // bass note
  const char* notes[3];
  const char* arp[4];
};

const Chord kDm{"D2", {"D4", "F4", "A4"}, {"D5", "F5", "A5", "D6"}};
const Chord kBb{"A#1", {"D4", "F4", "A#4"}, {"A#4", "D5", "F5", "A#5"}};
const Chord kF{"F2", {"C4", "F4", "A4"}, {"F5", "A5", "C6", "F6"}};
const Chord kC{"C2", {"C4", "E4", "G4"}, {"C5", "E5", "G5", "C6"}};
const Chord kGm{"G1", {"D4", "G4", "A#4"}, {"G5", "A#5", "D6", "G6"}};
const Chord kA{"A1", {"C#4", "E4", "A4"}, {"A4", "C#5", "E5", "A5"}};

using Progression = std::vector<Chord>;
const Progression kVerse = {kDm, kBb, kF, kC};
const Progression kBridge = {kGm, kBb, kC, kA};

std::string Pitch(const std::string& note, int octaves) {
  return note.substr(0, note.size() - 1) + std::to_string(note.back() - '0' + octaves);
}

void Pads(XmPattern& p, const Progression& chords, std::uint8_t volume) {
  for (int i = 0; i < 4; ++i) {
    for (int v = 0; v < 3; ++v) {
      XmCell& c = p.at(16 * i, kPad1 + v);
      c.note = NoteNumber(chords[i].notes[v]);
      c.instrument = kPadIns;
      c.volume = volume;
    }
  }
}

void Bass(XmPattern& p, const Progression& chords, bool busy) {
  for (int i = 0; i < 4; ++i) {
    const std::string r = chords[i].root;
    const std::string up = Pitch(r, 1);
    const std::string line =
        busy ? r + " . . " + r + " . . " + up + " . " + r + " . . " + r + " . = " + up + " ."
             : r + " . . . . . . . " + r + " . . . . . = .";
    Track(p, kBass, line, {kBassIns, 0x50}, 16 * i);
  }
}

void Arp(XmPattern& p, const Progression& chords, bool fadeIn) {
  static const int kOrder[8] = {0, 1, 2, 3, 2, 1, 2, 1};
  for (int i = 0; i < 4; ++i) {
    for (int r = 0; r < 16; r += 2) {
      XmCell& c = p.at(16 * i + r, kArp);
      c.note = NoteNumber(chords[i].arp[kOrder[r / 2]]);
      c.instrument = kKeysIns;
      c.volume = 0x10 + 30;
      // The intro's arpeggio swells in with volume-column slides.
      if (fadeIn && i < 2) {
        c.volume = static_cast<std::uint8_t>(0x10 + 6 + 12 * i + r / 2);
        p.at(16 * i + r + 1, kArp).volume = 0x72;
      }
    }
  }
}

enum class Drums { kNone, kHats, kFull, kSparse };

void DrumsFor(XmPattern& p, Drums style, bool fill) {
  if (style == Drums::kNone) return;
  for (int r = 0; r < kRows; r += 2) {
    XmCell& h = p.at(r, kHat);
    h.note = NoteNumber("C5");
    h.instrument = kHatIns;
    h.volume = static_cast<std::uint8_t>(0x10 + (r % 4 == 0 ? 30 : 16));
  }
  if (style == Drums::kHats) return;
  for (int bar = 0; bar < 4; ++bar) {
    const int b = 16 * bar;
    const bool last = fill && bar == 3;
    std::vector<int> kicks =
        style == Drums::kSparse ? std::vector<int>{0} : std::vector<int>{0, 6, 8, 10};
    std::vector<int> snares =
        style == Drums::kSparse ? std::vector<int>{8} : std::vector<int>{4, 12};
    if (last) snares = {4, 10, 12, 13, 14, 15};
    for (int k : kicks) p.at(b + k, kKick) = XmNote(NoteNumber("C5"), kKickIns, 0x10 + 60);
    for (int s : snares) {
      const std::uint8_t vol = static_cast<std::uint8_t>(0x10 + (s > 12 ? 28 + 8 * (s - 12) : 48));
      p.at(b + s, kSnare) = XmNote(NoteNumber("C5"), kSnareIns, vol);
    }
  }
}

// The lead's line, and its echo three rows later, quieter, on the other side.
void Lead(XmPattern& p, const std::string& line, int transpose = 0) {
  Track(p, kLead, line, {kLeadIns, 0x10 + 52, 0x18, 0x46, transpose});
  Track(p, kEcho, line, {kLeadIns, 0x10 + 22, 0x18, 0x46, transpose}, 3);
}

const std::string kPhraseA =
    "A4 . . . D5 . . . F5 . E5 . D5 . v v "
    "F5 . . . D5 . . . A#4 . . . C5 . D5 . "
    "C5 . . . A4 . . . C5 . F5 . E5 . v v "
    "E5 . . . v v v v G5 . F5 . E5 . C5 = ";
const std::string kPhraseB =
    "D5 . . . v v v v F5 . A5 . ~C6 . v v "
    "D6 . . . C6 . A#5 . A5 . v v F5 . = . "
    "A5 . . . G5 . F5 . E5 . F5 . G5 . v v "
    "E5 . . . v v v v v v v v = . . . ";
const std::string kPhraseBridge =
    "G5 . . . A#5 . . . D6 . . . A#5 . v v "
    "F5 . . . v v v v D5 . F5 . A#5 . . . "
    "G5 . . . E5 . . . C5 . E5 . G5 . v v "
    "A5 . v v v v v v ~C#6 . v v v v = . ";
const std::string kPhraseLong =
    "A5 . . . . . v v v v = . . . . . "
    "F5 . . . . . v v v v = . . . . . "
    "A5 . . . . . v v C6 . . . = . . . "
    "G5 . . . v v v v E5 . . . = . . . ";

XmPattern Pattern() {
  return XmPattern(kRows, kChannels);
}

}  // namespace

XmModule StartupTune() {
  XmModule m;
  m.title = "Nordlys";
  m.channels = kChannels;
  m.linearFrequencies = true;
  m.speed = 6;
  m.tempo = 120;
  m.instruments = Instruments();

  // 0 intro: pads swell in, the arpeggio fades in, hats from the second half.
  XmPattern intro = Pattern();
  Pads(intro, kVerse, 0x10 + 40);
  Arp(intro, kVerse, true);
  for (int r = 32; r < kRows; r += 4) intro.at(r, kHat) = XmNote(NoteNumber("C5"), kHatIns, 0x20);
  // 1, 2: verse with bass and drums, then the second phrase.
  XmPattern verse1 = Pattern();
  Pads(verse1, kVerse, 0x10 + 30);
  Bass(verse1, kVerse, true);
  Arp(verse1, kVerse, false);
  DrumsFor(verse1, Drums::kFull, false);
  Lead(verse1, kPhraseA);
  XmPattern verse2 = Pattern();
  Pads(verse2, kVerse, 0x10 + 30);
  Bass(verse2, kVerse, true);
  Arp(verse2, kVerse, false);
  DrumsFor(verse2, Drums::kFull, true);
  Lead(verse2, kPhraseB);
  // 3 bridge.
  XmPattern bridge = Pattern();
  Pads(bridge, kBridge, 0x10 + 34);
  Bass(bridge, kBridge, true);
  Arp(bridge, kBridge, false);
  DrumsFor(bridge, Drums::kFull, true);
  Lead(bridge, kPhraseBridge);
  // 4 breakdown: long notes that are let go, sparse drums, the pads fade out at the end.
  XmPattern breakdown = Pattern();
  Pads(breakdown, kVerse, 0x10 + 36);
  Bass(breakdown, kVerse, false);
  DrumsFor(breakdown, Drums::kSparse, false);
  Lead(breakdown, kPhraseLong);
  for (int r = 52; r < kRows; ++r) {
    for (int v = 0; v < 3; ++v) breakdown.at(r, kPad1 + v).volume = 0x61;
  }
  // 5 finale: the first phrase an octave up over everything.
  XmPattern finale = Pattern();
  Pads(finale, kVerse, 0x10 + 30);
  Bass(finale, kVerse, true);
  Arp(finale, kVerse, false);
  DrumsFor(finale, Drums::kFull, true);
  Lead(finale, kPhraseA, 12);
  // 6 the bridge again with the long phrase, then back to the verse.
  XmPattern turn = Pattern();
  Pads(turn, kBridge, 0x10 + 34);
  Bass(turn, kBridge, false);
  Arp(turn, kBridge, false);
  DrumsFor(turn, Drums::kHats, false);
  Lead(turn, kPhraseLong);

  m.patterns = {intro, verse1, verse2, bridge, breakdown, finale, turn};
  m.orders = {0, 1, 2, 3, 1, 4, 6, 5, 2};
  m.restart = 1;
  return m;
}

}  // namespace modwriter
