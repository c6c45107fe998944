/*
 * Reads a score line by line and builds a Module from it. CompileScore cuts off the comment,
 * splits the line into words and lets the first word choose the statement. Samples and patterns
 * gather in maps keyed by their numbers, and a pattern line selects the one that later row lines
 * write to. After the last line the maps are laid out as lists without gaps. ParseSample reads a
 * sample's settings and either fills a plain wave or passes a SynthRecipe to Synthesize. The
 * helpers report bad input through Fail, which throws with the line number.
 */
#include "tools/modwriter/score.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tools/modwriter/sample_synth.h"

namespace modwriter {

namespace {

// Being noreturn, it lets callers carry on after a failed check without a return or an else.
[[noreturn]] void Fail(int line, const std::string& what) {
  throw std::runtime_error("line " + std::to_string(line) + ": " + what);
}

std::vector<std::string> Words(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

int Number(int line, const std::string& text, int low, int high) {
  std::size_t used = 0;
  int v = 0;
  try {
    v = std::stoi(text, &used, 10);
  } catch (const std::exception&) {
    Fail(line, "not a number: " + text);
  }
  // stoi stops at the first character it cannot use, so the count of characters read is compared
  // with the length: 4x would read as 4 but is refused.
  if (used != text.size() || v < low || v > high) {
    Fail(line, "expected a number from " + std::to_string(low) + " to " + std::to_string(high) +
                   ": " + text);
  }
  return v;
}

// Sets no limit on the length itself; callers check for two or three digits first, which keeps the
// value well inside an int.
int Hex(int line, const std::string& text) {
  int v = 0;
  for (char c : text) {
    v *= 16;
    if (c >= '0' && c <= '9') {
      v += c - '0';
    } else if (c >= 'A' && c <= 'F') {
      v += c - 'A' + 10;
    } else if (c >= 'a' && c <= 'f') {
      v += c - 'a' + 10;
    } else {
      Fail(line, "not hexadecimal: " + text);
    }
  }
  return v;
}

// An empty token and a run of dots and dashes of whatever length both count as blank.
bool IsBlank(const std::string& token) {
  return token.find_first_not_of(".-") == std::string::npos;
}

std::uint16_t NotePeriod(int line, const std::string& token) {
  // A period of 0 stands for no note.
  if (IsBlank(token)) return 0;
  static const std::map<std::string, int> kNames = {{"C-", 0}, {"C#", 1}, {"D-", 2},  {"D#", 3},
                                                    {"E-", 4}, {"F-", 5}, {"F#", 6},  {"G-", 7},
                                                    {"G#", 8}, {"A-", 9}, {"A#", 10}, {"B-", 11}};
  if (token.size() != 3) Fail(line, "not a note: " + token);
  auto it = kNames.find(token.substr(0, 2));
  if (it == kNames.end() || token[2] < '0' || token[2] > '9') Fail(line, "not a note: " + token);
  // The octave goes into the high four bits and the semitone into the low four, so C#4 becomes
  // 0x41.
  return AmigaPeriod(static_cast<std::uint8_t>((token[2] - '0') * 16 + it->second));
}

// Fields go by position, so one that is left out needs a blank token if another follows it.
// Missing and blank fields keep Cell's defaults, apart from a blank note, which sets period 0.
Cell ParseCell(int line, const std::string& text) {
  const std::vector<std::string> f = Words(text);
  if (f.size() > 3) Fail(line, "a cell has at most note, instrument and effect: " + text);
  Cell cell;
  if (f.size() > 0) cell.period = NotePeriod(line, f[0]);
  if (f.size() > 1 && !IsBlank(f[1])) {
    if (f[1].size() != 2) Fail(line, "instrument is two hex digits: " + f[1]);
    cell.instrument = static_cast<std::uint8_t>(Hex(line, f[1]));
    if (cell.instrument > 31) Fail(line, "instrument above 1F: " + f[1]);
  }
  if (f.size() > 2 && !IsBlank(f[2])) {
    if (f[2].size() != 3) Fail(line, "effect is three hex digits: " + f[2]);
    const int e = Hex(line, f[2]);
    // The first digit is the effect and the other two its parameter: C30 splits into 0xC and 0x30.
    cell.effect = static_cast<std::uint8_t>(e >> 8);
    cell.param = static_cast<std::uint8_t>(e & 0xFF);
  }
  return cell;
}

// A comment starts with a '#' at the start of a line or after white space; the '#' of a
// sharp (C#4) is part of its note.
std::size_t CommentStart(const std::string& line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '#' && (i == 0 || std::isspace(static_cast<unsigned char>(line[i - 1])))) {
      return i;
    }
  }
  return std::string::npos;
}

// The note a synthesised sample is written for gives its sample rate: 8363 Hz at C-4.
double NoteRate(int line, const std::string& token) {
  // NotePeriod returns 0 for a blank, which would become the divisor below.
  if (IsBlank(token)) Fail(line, "at= needs a note: " + token);
  const std::uint16_t period = NotePeriod(line, token);
  // The rate rises as the period falls: a note with half the period of C-4 gives 16726 Hz.
  return 8363.0 * AmigaPeriod(0x40) / period;
}

std::vector<int> Intervals(int line, const std::string& text) {
  std::vector<int> notes;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    // After the last comma the count is huge and substr stops at the end of the text. An empty
    // piece, as in 0,,7 or after a trailing comma, fails in Number.
    notes.push_back(Number(line, text.substr(start, comma - start), 0, 36));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return notes;
}

// Sample settings that only synthesised waves (tone, kick, noise with a shape) take, with
// the waves each applies to.
struct SynthKey {
  const char* key;
  const char* waves;
};
// A key added here also needs a branch in SetSynthKey, or it would be accepted and have no effect.
// The waves are separated by spaces because Applies splits them there and compares whole words.
constexpr SynthKey kSynthKeys[] = {{"at", "tone kick noise"},
                                   {"attack", "tone kick noise"},
                                   {"halflife", "tone kick noise"},
                                   {"sustain", "tone kick noise"},
                                   {"shape", "tone"},
                                   {"cycle", "tone"},
                                   {"harmonics", "tone"},
                                   {"notes", "tone"},
                                   {"chorus", "tone"},
                                   {"damp", "tone"},
                                   {"from", "kick"},
                                   {"to", "kick"},
                                   {"sweep", "kick"},
                                   {"colour", "noise"},
                                   {"tone", "noise"},
                                   {"body", "noise"}};

// The pointer leads into the constant table, so it stays valid; nullptr means the key is not a
// synthesis setting.
const SynthKey* FindSynthKey(const std::string& key) {
  for (const SynthKey& k : kSynthKeys) {
    if (key == k.key) return &k;
  }
  return nullptr;
}

bool Applies(const SynthKey& k, const std::string& wave) {
  std::istringstream waves(k.waves);
  for (std::string w; waves >> w;) {
    if (w == wave) return true;
  }
  return false;
}

// Checks each value on its own. Limits that join several settings, such as a pitch against the
// sample rate, are left to Synthesize, since the keys may come in any order.
void SetSynthKey(int line, SynthRecipe& recipe, const std::string& key, const std::string& value) {
  if (key == "at") {
    recipe.rate = NoteRate(line, value);
  } else if (key == "attack") {
    recipe.envelope.attackMs = Number(line, value, 0, 60000);
  } else if (key == "halflife") {
    recipe.envelope.halfLifeMs = Number(line, value, 0, 60000);
  } else if (key == "sustain") {
    recipe.envelope.sustain = Number(line, value, 0, 100) / 100.0;
  } else if (key == "shape") {
    static const std::map<std::string, ToneShape> kShapes = {{"sine", ToneShape::kSine},
                                                             {"triangle", ToneShape::kTriangle},
                                                             {"saw", ToneShape::kSaw},
                                                             {"square", ToneShape::kSquare}};
    auto it = kShapes.find(value);
    if (it == kShapes.end()) Fail(line, "unknown shape: " + value);
    recipe.tone.shape = it->second;
  } else if (key == "cycle") {
    recipe.tone.cycle = Number(line, value, 4, 4096);
  } else if (key == "harmonics") {
    recipe.tone.harmonics = Number(line, value, 0, 1000);
  } else if (key == "notes") {
    recipe.tone.notes = Intervals(line, value);
  } else if (key == "chorus") {
    recipe.tone.chorus = Number(line, value, 0, 1000);
  } else if (key == "damp") {
    // damp=50 gives 0.5, so harmonic 3 falls 1 + 0.5 * 2 = 2 times as fast as the root.
    recipe.tone.damping = Number(line, value, 0, 10000) / 100.0;
  } else if (key == "from") {
    recipe.kick.fromHz = Number(line, value, 1, 100000);
  } else if (key == "to") {
    recipe.kick.toHz = Number(line, value, 1, 100000);
  } else if (key == "sweep") {
    recipe.kick.sweepMs = Number(line, value, 1, 60000);
  } else if (key == "colour") {
    static const std::map<std::string, NoiseColour> kColours = {{"white", NoiseColour::kWhite},
                                                                {"bright", NoiseColour::kBright},
                                                                {"dark", NoiseColour::kDark}};
    auto it = kColours.find(value);
    if (it == kColours.end()) Fail(line, "unknown colour: " + value);
    recipe.noise.colour = it->second;
  } else if (key == "tone") {
    recipe.noise.toneHz = Number(line, value, 0, 100000);
  } else if (key == "body") {
    recipe.noise.toneLevel = Number(line, value, 0, 100) / 100.0;
  }
}

Sample ParseSample(int line, const std::vector<std::string>& words) {
  Sample s;
  std::string wave = "square";
  int length = 32, amplitude = 100;
  bool loop = false, decay = false;
  std::vector<std::pair<std::string, std::string>> synthKeys;
  // The first two words are the statement and the sample's number, which the caller reads.
  for (std::size_t i = 2; i < words.size(); ++i) {
    const std::size_t eq = words[i].find('=');
    if (eq == std::string::npos) Fail(line, "expected key=value: " + words[i]);
    // The first '=' splits the word, so a value may contain another.
    const std::string key = words[i].substr(0, eq), value = words[i].substr(eq + 1);
    if (key == "name") {
      s.name = value;
    } else if (key == "wave") {
      wave = value;
    } else if (key == "length") {
      length = Number(line, value, 4, 65534);
    } else if (key == "amplitude") {
      amplitude = Number(line, value, 1, 127);
    } else if (key == "volume") {
      s.volume = static_cast<std::uint8_t>(Number(line, value, 0, 64));
    } else if (key == "finetune") {
      s.finetune = Number(line, value, -8, 7);
    } else if (key == "loop") {
      loop = value == "yes";
    } else if (key == "decay") {
      decay = value == "yes";
    } else if (FindSynthKey(key) != nullptr) {
      // Held back until all words are read, because wave= may come after the keys that depend on
      // it. They are applied in order, so the last of a repeated key wins.
      synthKeys.emplace_back(key, value);
    } else {
      Fail(line, "unknown sample setting: " + key);
    }
  }
  // A noise with any synthesis setting, a tone or a kick is synthesised; the plain waves
  // and the plain noise stay as they always were.
  const bool synthesised =
      wave == "tone" || wave == "kick" || (wave == "noise" && !synthKeys.empty());
  if (synthesised) {
    SynthRecipe recipe;
    recipe.kind = wave == "tone"   ? SynthKind::kTone
                  : wave == "kick" ? SynthKind::kKick
                                   : SynthKind::kNoise;
    recipe.length = length;
    recipe.amplitude = amplitude;
    recipe.loop = loop;
    for (const auto& [key, value] : synthKeys) {
      // The lookup cannot give nullptr here, as keys enter the list after being found in the same
      // table.
      if (!Applies(*FindSynthKey(key), wave)) Fail(line, key + "= does not apply to wave=" + wave);
      SetSynthKey(line, recipe, key, value);
    }
    SynthSample made;
    try {
      made = Synthesize(recipe);
    } catch (const std::invalid_argument& e) {
      // Synthesize knows nothing of score lines, so its message gets the line number here.
      Fail(line, e.what());
    }
    s.data = std::move(made.data);
    if (decay) {
      // A looped tone can come out longer than the length asked for, so the fade goes by the real
      // size.
      const int n = static_cast<int>(s.data.size());
      for (int i = 0; i < n; ++i) s.data[i] = static_cast<std::int8_t>(s.data[i] * (n - i) / n);
    }
    s.loopStart = made.loopStart;
    s.loopLength = made.loopLength;
    return s;
  }
  // Plain and unknown waves take no synthesis settings; the message names the first one given.
  if (!synthKeys.empty()) Fail(line, synthKeys.front().first + "= does not apply to wave=" + wave);
  if (wave == "square") {
    s.data = SquareWave(length, amplitude);
  } else if (wave == "sine") {
    s.data = SineWave(length, amplitude);
  } else if (wave == "saw") {
    s.data = SawWave(length, amplitude);
  } else if (wave == "noise") {
    std::uint32_t state = 0x1234567u;
    s.data.resize(length);
    for (auto& v : s.data) {
      state = state * 1103515245u + 12345u;
      // The remainder runs from 0 to twice the amplitude, so amplitude 60 gives values from -60 to
      // 60.
      v = static_cast<std::int8_t>(static_cast<int>((state >> 16) % (2 * amplitude + 1)) -
                                   amplitude);
    }
  } else {
    Fail(line, "unknown wave: " + wave);
  }
  if (decay) {
    for (int i = 0; i < length; ++i) {
      // The product is computed as an int and stays below 8.4 million. With length 4 the factors
      // would be 4/4, 3/4, 2/4 and 1/4, so the last byte is not forced to 0.
      s.data[i] = static_cast<std::int8_t>(s.data[i] * (length - i) / length);
    }
  }
  if (loop) {
    s.loopStart = 0;
    // Clearing the lowest bit makes the loop length even: 33 becomes 32.
    s.loopLength = static_cast<std::uint32_t>(length & ~1);
  }
  return s;
}

}  // namespace

Module CompileScore(std::string_view text) {
  Module m;
  std::map<int, Sample> samples;
  std::map<int, Pattern> patterns;
  int current = -1;
  std::istringstream in{std::string(text)};
  int line = 0;
  for (std::string raw; std::getline(in, raw);) {
    ++line;
    // When there is no comment, npos makes substr keep the whole line.
    const std::string content = raw.substr(0, CommentStart(raw));
    const std::vector<std::string> words = Words(content);
    if (words.empty()) continue;
    const std::string& key = words[0];
    if (key == "title") {
      // The title is cut from the line, not joined from the words, so that the spacing inside it
      // survives.
      const std::size_t at = content.find("title") + 5;
      const std::size_t from = content.find_first_not_of(" \t", at);
      m.title = from == std::string::npos ? "" : content.substr(from);
      // Trims trailing white space, including the carriage return that getline leaves on lines
      // ending in CR LF.
      while (!m.title.empty() && std::isspace(static_cast<unsigned char>(m.title.back()))) {
        m.title.pop_back();
      }
    } else if (key == "channels") {
      // A pattern is built with the channel count known at that moment, so a later change would
      // leave its width out of step with the module.
      if (!patterns.empty()) Fail(line, "channels must come before the patterns");
      m.channels = Number(line, words.at(1), 1, 32);
    } else if (key == "tag") {
      if (words.size() != 2 || words[1].size() != 4) Fail(line, "tag needs four characters");
      std::array<char, 4> tag;
      // The length check above keeps this copy inside the array.
      std::copy(words[1].begin(), words[1].end(), tag.begin());
      m.tag = tag;
    } else if (key == "restart") {
      m.restart = static_cast<std::uint8_t>(Number(line, words.at(1), 0, 127));
    } else if (key == "orders") {
      for (std::size_t i = 1; i < words.size(); ++i) {
        // Further orders lines add to the list.
        m.orders.push_back(static_cast<std::uint8_t>(Number(line, words[i], 0, 254)));
      }
    } else if (key == "sample") {
      if (words.size() < 2) Fail(line, "sample needs a number");
      // A second line with the same number replaces the earlier sample as a whole.
      samples[Number(line, words[1], 1, 31)] = ParseSample(line, words);
    } else if (key == "pattern") {
      if (words.size() != 2) Fail(line, "pattern needs one number");
      current = Number(line, words[1], 0, 254);
      // try_emplace leaves an existing pattern untouched, so naming a number again reopens it and
      // keeps the rows it has.
      patterns.try_emplace(current, m.channels);
    } else if (key.back() == ':') {
      if (current < 0) Fail(line, "a row before any pattern");
      const int row = Number(line, key.substr(0, key.size() - 1), 0, 63);
      const std::size_t colon = content.find(':');
      std::string rest = content.substr(colon + 1);
      Pattern& p = patterns.at(current);
      int channel = 0;
      std::size_t start = 0;
      // One cell is parsed even if nothing follows the colon. A bar after the last cell opens one
      // more, empty cell, which counts against the channels.
      for (;;) {
        const std::size_t bar = rest.find('|', start);
        const std::string cell =
            rest.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        if (channel >= m.channels) Fail(line, "more cells than channels");
        // Replaces the whole cell, blanks included; channels the line does not reach keep what
        // they held.
        p.at(row, channel++) = ParseCell(line, cell);
        if (bar == std::string::npos) break;
        start = bar + 1;
      }
    } else {
      Fail(line, "unknown statement: " + key);
    }
  }
  // After the loop, line is the number of the last line read.
  if (m.orders.empty()) Fail(line, "no orders");
  for (const auto& [number, sample] : samples) {
    // Sample n sits at index n - 1. The map runs in ascending order, so the list only has to grow:
    // samples 1 and 4 give four entries, with default ones for 2 and 3.
    if (m.samples.size() < static_cast<std::size_t>(number)) m.samples.resize(number);
    m.samples[number - 1] = sample;
  }
  int highest = -1;
  for (const auto& [number, pattern] : patterns) highest = std::max(highest, number);
  // Counting the orders too makes each of them name an existing pattern: patterns 0 and 1 with
  // orders 0 3 give four patterns, the last two empty.
  for (std::uint8_t o : m.orders) highest = std::max<int>(highest, o);
  for (int p = 0; p <= highest; ++p) {
    auto it = patterns.find(p);
    m.patterns.push_back(it != patterns.end() ? it->second : Pattern(m.channels));
  }
  return m;
}

}  // namespace modwriter
