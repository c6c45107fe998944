/*
 * Writes the loaded song out as text, taken from the player's shared song state, so a module has
 * to be loaded when PrintInfo or PrintDump runs. PrintInfo gives a readable summary and passes an
 * S3M song on to PrintS3mInfo and an XM song to PrintInstruments, which builds its lines from the
 * small formatters before it. PrintDump writes nearly raw values instead, down to the cells of the
 * patterns. Names that come from the module go through Printable on both ways out.
 */
#include "apps/krolplay/report.h"

#include <cstdio>
#include <string>

#include "apps/krolplay/effect_names.h"
#include "apps/krolplay/s3m_report.h"
#include "player/api/song_summary.h"
#include "player/loaders/s3m_commands.h"

namespace krolplay {

namespace {

// The mask keeps the result at two digits, which fit the buffer with their end mark: 0x1FF gives
// "FF".
std::string Hex2(unsigned v) {
  char text[4];
  std::snprintf(text, sizeof text, "%02X", v & 0xFF);
  return text;
}

}  // namespace

// Works on its own copy of the text. The cast matters where char is signed: without it a byte from
// 0x80 up would be negative, count as below 0x20 and turn into a dot, which would spoil UTF-8
// names.
std::string Printable(std::string text) {
  for (char& c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = '.';
  }
  return text;
}

// Splits off the whole seconds first: 75.25 gives 75, so "1:15", and the rest gives ".250".
std::string Duration(double seconds) {
  char text[32];
  const int whole = static_cast<int>(seconds);
  std::snprintf(text, sizeof text, "%d:%02d.%03d", whole / 60, whole % 60,
                static_cast<int>((seconds - whole) * 1000 + 0.5) % 1000);
  return text;
}

namespace {

const char* FormatName(int kind) {
  switch (kind) {
    case 1:
      return "MOD";
    case 2:
      return "S3M";
    case 3:
      return "XM";
    default:
      return "unknown";
  }
}

const char* kNoteNames[12] = {"C-", "C#", "D-", "D#", "E-", "F-",
                              "F#", "G-", "G#", "A-", "A#", "B-"};

// Twelve notes to an octave, counted from 0: index 0 is "C-0", 61 is "C#5" and 95, the last of a
// keymap, is "B-7".
std::string NoteName(int index) {
  return std::string(kNoteNames[index % 12]) + std::to_string(index / 12);
}

// A relative note from the model's octave and semitone nibbles, in semitones.
std::string RelativeNote(std::uint8_t code) {
  // The high nibble is signed, so the byte is widened as a signed value before the shift; the low
  // nibble is only added. 0x15 gives 12 + 5 = "+17", 0xF5 gives -12 + 5 = "-7". Zero gets no sign.
  const int v = (static_cast<std::int8_t>(code) >> 4) * 12 + (code & 0x0F);
  return (v > 0 ? "+" : "") + std::to_string(v);
}

// The keymap as runs of notes that play the same sample: "C-0..B-4:0 C-5..B-7:1".
std::string Keymap(const std::array<std::uint8_t, 96>& keymap) {
  std::string out;
  // Each pass takes one run and goes on right after it, so the runs cover all 96 notes without a
  // gap or an overlap. A run of a single note shows one name without the dots.
  for (int from = 0; from < 96;) {
    int to = from;
    while (to + 1 < 96 && keymap[to + 1] == keymap[from]) ++to;
    if (!out.empty()) out += " ";
    out += NoteName(from) + (to != from ? ".." + NoteName(to) : "") + ":" +
           std::to_string(keymap[from]);
    from = to + 1;
  }
  return out;
}

// Points as tick/value, then sustain and loop.
std::string Envelope(const player::EnvelopeSummary& e) {
  // Bit 0 of the flags turns the envelope on, bit 1 the sustain point and bit 2 the loop; the last
  // two are tested apart from each other, so both can show.
  if ((e.flags & 1) == 0) return "off";
  std::string out;
  for (const auto& [x, y] : e.points) {
    out += (out.empty() ? "" : " ") + std::to_string(x) + "/" + std::to_string(y);
  }
  if (e.points.empty()) out = "no points";
  if (e.flags & 2) out += ", sustain at point " + std::to_string(e.sustain);
  if (e.flags & 4) {
    out += ", loop points " + std::to_string(e.loopStart) + "-" + std::to_string(e.loopEnd);
  }
  return out;
}

// Any mode other than 0 and 1 counts as ping-pong.
const char* LoopName(int mode) {
  return mode == 0 ? "no loop" : mode == 1 ? "forward loop" : "ping-pong loop";
}

const char* KindName(int kind) {
  return kind == 0 ? "8-bit" : kind == 1 ? "16-bit" : "16-bit kept as 8-bit";
}

// A name may fill all 23 bytes without a closing zero, so the size bounds the search as well.
std::string Text(const std::array<char, 23>& name) {
  std::size_t n = 0;
  while (n < name.size() && name[n] != 0) ++n;
  return std::string(name.data(), n);
}

void PrintSample(std::ostream& out, int n, const player::SampleRecord& r) {
  out << "    sample " << n << " \"" << Printable(Text(r.name)) << "\": " << KindName(r.sampleKind)
      << ", " << r.end << " of " << r.length << " bytes, " << LoopName(r.loopMode);
  if (r.loopMode != 0) out << " from " << r.loopStart;
  // The braces widen small fields to int: a byte sent to the stream as it is would print as a
  // character.
  out << ", volume " << int{r.volume} << ", pan " << int{r.pan} << ", relative note "
      << RelativeNote(r.relativeNote) << ", " << r.c4Speed << " Hz";
  // An address from 0x100000 (1 MiB) up stands for a sample that got no place in the card's
  // memory.
  if (r.cardAddress >= 0x100000) out << ", no room on the card (silent)";
  out << "\n";
}

const char* kVibratoWaves[4] = {"sine", "square", "rising ramp", "falling ramp"};

// Multi-sample instruments in a short form: keymap, envelopes, fade-out, auto-vibrato and
// every sample.
void PrintInstruments(std::ostream& out, int count) {
  for (int i = 0; i < count; ++i) {
    const player::InstrumentSummary in = player::SummarizeInstrument(i);
    // A slot with neither samples nor a name is left out, but the number shown is the slot's own,
    // so the numbers can have gaps.
    if (in.sampleCount == 0 && in.name.empty()) continue;
    out << "  " << Hex2(static_cast<unsigned>(i + 1)) << " \"" << Printable(in.name) << "\": ";
    if (in.sampleCount == 0) {
      out << "no samples\n";
      continue;
    }
    out << in.sampleCount << (in.sampleCount == 1 ? " sample" : " samples") << ", keymap "
        << Keymap(in.keymap) << "\n";
    out << "    volume envelope " << Envelope(in.volume) << "; fade-out " << in.fadeout << "\n";
    out << "    panning envelope " << Envelope(in.panning) << "\n";
    if (in.autoVibDepth != 0) {
      // The mask keeps the index inside the four names whatever the type byte holds.
      out << "    auto-vibrato " << kVibratoWaves[in.autoVibType & 3] << ", sweep "
          << in.autoVibSweep << ", depth " << in.autoVibDepth << ", rate " << in.autoVibRate
          << "\n";
    }
    for (std::size_t n = 0; n < in.samples.size(); ++n) {
      PrintSample(out, static_cast<int>(n), in.samples[n]);
    }
  }
}

}  // namespace

// The session prints these after the file's name. It goes on playing after result 6 and gives up
// on other results that are not 0. Results without a text of their own end in the default.
const char* LoadResultText(int result) {
  switch (result) {
    case 0:
      return "loaded";
    case 1:
      return "cannot open the file";
    case 3:
      return "not enough low memory for the song's patterns";
    case 4:
      return "not a module this player can load (it reads MOD and S3M files)";
    case 5:
      return "XM version below 0104h";
    case 6:
      return "the file ends early or could not be read completely";
    default:
      return "unexpected load result";
  }
}

// The caller passes the measured length in, so the duration and the repeat shown here come from
// the same measure that later sets the end of playback.
void PrintInfo(std::ostream& out, const player::SongLength& length) {
  const player::SongSummary s = player::SummarizeSong();
  out << "format:       " << FormatName(s.formatKind) << "\n";
  out << "title:        " << Printable(s.title) << "\n";
  out << "channels:     " << s.channelCount << " declared, " << s.usedChannels << " used\n";
  out << "orders:       " << s.orderCount << "\n";
  out << "patterns:     " << s.patternCount << "\n";
  out << "instruments:  " << s.instrumentCount << "\n";
  out << "samples:      " << s.sampleCount << ", " << s.sampleBytes << " bytes";
  if (s.droppedSamples > 0) out << ", " << s.droppedSamples << " without room on the card";
  out << "\n";
  if (s.formatKind == player::kFormatXm) {
    out << "frequencies:  " << (player::song.linearFrequencies ? "linear" : "Amiga periods")
        << "\n";
  }
  out << "duration:     " << Duration(length.seconds);
  // The order of the tests matters: an exact repeat first, then a jump back that never became an
  // exact repeat, then a song that stays on its last row. What is left is a song for which the
  // measure found none of these.
  if (length.repeats && length.exact) {
    out << " (then repeats from " << Duration(length.loopStart) << ")";
  } else if (length.repeats) {
    out << " (then goes back to " << Duration(length.loopStart)
        << "; no exact repeat within the limit)";
  } else if (length.frozen) {
    out << " (then holds its last row)";
  } else {
    out << " (no repeat found within the limit)";
  }
  out << "\n";
  if (s.formatKind == player::kFormatS3m) PrintS3mInfo(out);
  if (s.formatKind == player::kFormatXm) {
    out << "instruments (number, name, samples, keymap as notes:sample):\n";
    PrintInstruments(out, s.instrumentCount);
  }
}

void PrintDump(std::ostream& out) {
  const player::SongSummary s = player::SummarizeSong();
  out << "orders:";
  for (int i = 0; i < s.orderCount; ++i) out << " " << Hex2(player::song.orders[i]);
  out << "\nrestart: " << player::song.restartPosition << "\n";
  // Instruments are numbered from 0 here, while PrintInfo numbers them from 1: the one shown as 01
  // there is 00 here.
  for (int i = 0; i < s.instrumentCount; ++i) {
    const player::InstrumentSummary in = player::SummarizeInstrument(i);
    if (in.sampleCount == 0 && in.name.empty()) continue;
    out << "instrument " << Hex2(static_cast<unsigned>(i)) << " \"" << Printable(in.name) << "\"";
    if (in.sampleCount > 0) {
      const player::SampleRecord& r = in.sample;
      out << " at " << r.cardAddress << " end " << r.end << " length " << r.length << " loop "
          << int{r.loopMode} << " from " << r.loopStart << " volume " << int{r.volume}
          << " c4speed " << r.c4Speed;
    } else {
      out << " no sample";
    }
    out << "\n";
    // The line above describes one sample only; an instrument with several also lists each of
    // them, with the kind, relative note and pan added.
    if (in.multiSample) {
      for (std::size_t n = 0; n < in.samples.size(); ++n) {
        const player::SampleRecord& r = in.samples[n];
        out << "  sample " << n << " at " << r.cardAddress << " end " << r.end << " length "
            << r.length << " loop " << int{r.loopMode} << " from " << r.loopStart << " volume "
            << int{r.volume} << " c4speed " << r.c4Speed << " kind " << int{r.sampleKind}
            << " relnote " << Hex2(r.relativeNote) << " pan " << int{r.pan} << "\n";
      }
    }
  }
  const bool s3m = s.formatKind == player::kFormatS3m;
  const bool mod = s.formatKind == player::kFormatMod;
  out << "cells: note instrument effect";
  if (mod) out << " (engine number and MOD command)";
  out << " parameter volume (hex)";
  if (s3m) out << ", then the command by its S3M letter";
  out << "\n";
  std::array<player::PatternCell, player::kMaxChannels> cells{};
  for (int p = 0; p < s.patternCount; ++p) {
    out << "pattern " << Hex2(static_cast<unsigned>(p)) << "\n";
    // patternRows holds the number of the last row, not a count, hence the <=: a value of 63 means
    // 64 rows. A row that cannot be read ends this pattern, and the dump goes on with the next
    // one.
    for (int row = 0; row <= player::song.patternRows[p]; ++row) {
      if (!player::ReadRow(p, row, cells)) break;
      out << Hex2(static_cast<unsigned>(row));
      for (int c = 0; c < s.usedChannels; ++c) {
        const player::PatternCell& x = cells[c];
        out << " | " << Hex2(x.note) << " " << Hex2(x.instrument) << " " << Hex2(x.effect) << " ";
        if (mod) {
          std::string name(ModCommandName(x.effect));
          // Pads a short name, and would cut a long one, so that the columns after it stay in
          // line.
          name.resize(kEffectNameWidth, ' ');
          out << name << " ";
        }
        out << Hex2(x.param) << " " << Hex2(x.volume);
        if (s3m) out << " " << player::S3mCommandText(x.effect, x.param);
      }
      out << "\n";
    }
  }
}

}  // namespace krolplay
