#include "apps/krolplay/report.h"

#include <cstdio>
#include <string>

#include "apps/krolplay/effect_names.h"
#include "apps/krolplay/s3m_report.h"
#include "player/api/song_summary.h"
#include "player/loaders/s3m_commands.h"

namespace krolplay {

namespace {

std::string Hex2(unsigned v) {
  char text[4];
  std::snprintf(text, sizeof text, "%02X", v & 0xFF);
  return text;
}

}  // namespace

std::string Printable(std::string text) {
  for (char& c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = '.';
  }
  return text;
}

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

}  // namespace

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

void PrintInfo(std::ostream& out, const player::SongLength& length) {
  const player::SongSummary s = player::SummarizeSong();
  out << "format:       " << FormatName(s.formatKind) << "\n";
  out << "title:        " << Printable(s.title) << "\n";
  out << "channels:     " << s.channelCount << " declared, " << s.usedChannels << " used\n";
  out << "orders:       " << s.orderCount << "\n";
  out << "patterns:     " << s.patternCount << "\n";
  out << "instruments:  " << s.instrumentCount << "\n";
  out << "samples:      " << s.sampleCount << ", " << s.sampleBytes << " bytes\n";
  out << "duration:     " << Duration(length.seconds);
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
}

void PrintDump(std::ostream& out) {
  const player::SongSummary s = player::SummarizeSong();
  out << "orders:";
  for (int i = 0; i < s.orderCount; ++i) out << " " << Hex2(player::song.orders[i]);
  out << "\nrestart: " << player::song.restartPosition << "\n";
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
    for (int row = 0; row <= player::song.patternRows[p]; ++row) {
      if (!player::ReadRow(p, row, cells)) break;
      out << Hex2(static_cast<unsigned>(row));
      for (int c = 0; c < s.usedChannels; ++c) {
        const player::PatternCell& x = cells[c];
        out << " | " << Hex2(x.note) << " " << Hex2(x.instrument) << " " << Hex2(x.effect) << " ";
        if (mod) {
          std::string name(ModCommandName(x.effect));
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
