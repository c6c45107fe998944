/*
 * Writes the S3M part of the --info text in two tables: the file's channels with the player's
 * channel and start pan for each, then the instruments. It joins the layout from LastS3mLayout
 * with the player's current song, so both have to belong to the same module; PrintInfo calls it
 * only when that song is an S3M.
 */
#include "apps/krolplay/s3m_report.h"

#include <cstdio>
#include <string>

#include "apps/krolplay/report.h"
#include "player/api/song_summary.h"
#include "player/loaders/s3m_loader.h"

namespace krolplay {

namespace {

// A start pan code as words: the side a setting gives, or an explicit position 0..15.
std::string PanText(std::uint8_t code) {
  // Bit 0x20 marks an explicit position in the low nibble: 0x2C is "position 12". Without it only
  // the codes 0 to 2 have a meaning.
  if ((code & 0x20) != 0) return "position " + std::to_string(code & 0x0F);
  switch (code) {
    case 0:
      return "left";
    case 1:
      return "centre";
    case 2:
      return "right";
    default:
      return "?";
  }
}

std::string SampleForm(std::uint8_t kind, std::uint8_t fileFlags) {
  std::string form = kind == player::kSample16Bit      ? "16-bit"
                     : kind == player::kSample16As8Bit ? "16-bit kept as 8-bit"
                                                       : "8-bit";
  if ((fileFlags & 0x02) != 0) form += ", stereo (left played)";
  return form;
}

}  // namespace

// The pans are indexed by the player's channel n, not by the file's channel k, and the sample
// flags by the instrument's number from 0, although the list shows it from 1. Unlike the XM list,
// this one keeps empty instruments, so its numbers have no gaps.
void PrintS3mInfo(std::ostream& out) {
  const player::S3mLayout& layout = player::LastS3mLayout();
  out << "channel map:  file channel -> channel, start pan\n";
  for (int k = 0; k < player::kMaxChannels; ++k) {
    const std::uint8_t n = layout.numberOf[k];
    if (n == player::kS3mChannelOff) continue;
    char line[64];
    std::snprintf(line, sizeof line, "  %2d -> %2d  ", k, n);
    out << line << PanText(player::song.channelPans[n]) << "\n";
  }
  out << "instruments:  (numbered as in the file)\n";
  for (int i = 0; i < player::song.instrumentCount; ++i) {
    const player::InstrumentSummary in = player::SummarizeInstrument(i);
    char head[16];
    std::snprintf(head, sizeof head, "  %02X ", i + 1);
    out << head << "\"" << Printable(in.name) << "\"";
    if (in.sampleCount == 0) {
      out << " no sample\n";
      continue;
    }
    const player::SampleRecord& r = in.sample;
    out << " c4speed " << r.c4Speed << ", " << SampleForm(r.sampleKind, layout.sampleFlags[i])
        << ", " << r.length << " bytes";
    if (r.loopMode != 0) out << ", loop " << r.loopStart << ".." << r.end;
    out << ", volume " << int{r.volume} << "\n";
  }
}

}  // namespace krolplay
