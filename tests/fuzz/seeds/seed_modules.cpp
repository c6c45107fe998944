/*
 * Builds whole module files in memory for the fuzz seeds and the truncation sweep. Wave, S3mWave
 * and XmWave make sample data, Plain and XmPlain make simple songs, and the richer songs mostly
 * start from a plain one and overwrite or add to it. The public functions then turn each song into
 * bytes through the modwriter library and pair it with a file name. WriterS3ms converts songs that
 * WriterModules also writes, so a change to Plain, Effects, Jumps or ManySamples alters both sets.
 */
#include "tests/fuzz/seeds/seed_modules.h"

#include <fstream>
#include <sstream>

#include "tools/modwriter/mod_writer.h"
#include "tools/modwriter/s3m_writer.h"
#include "tools/modwriter/score.h"
#include "tools/modwriter/startup_tune.h"
#include "tools/modwriter/xm_writer.h"

namespace krol_fuzz {

namespace {

using modwriter::AmigaPeriod;
using modwriter::Module;
using modwriter::Sample;

// Takes the loop as given and does not check it against the data, which ManySamples needs for
// loops past the end. A loop length of 0 stands for no loop.
Sample Wave(std::vector<std::int8_t> data, std::uint32_t loopStart, std::uint32_t loopLength,
            int finetune = 0, std::uint8_t volume = 64) {
  Sample s;
  s.name = "wave";
  s.data = std::move(data);
  s.loopStart = loopStart;
  s.loopLength = loopLength;
  s.finetune = finetune;
  s.volume = volume;
  return s;
}

// Notes on every channel of pattern 0 every four rows, walking up the scale.
Module Plain(int channels, const char* title) {
  Module m;
  m.title = title;
  m.channels = channels;
  m.orders = {0};
  m.patterns.emplace_back(channels);
  for (int row = 0; row < modwriter::kRows; row += 4) {
    for (int c = 0; c < channels; ++c) {
      // The % 12 keeps the low hex digit within 0 to B, and 16 * (c % 3) raises the high digit by
      // 0 to 2. Row 4 on channel 1 gives 0x30 + 2 + 16 = 0x42.
      const std::uint8_t note =
          static_cast<std::uint8_t>(0x30 + ((row / 4 + c) % 12) + 16 * (c % 3));
      m.patterns[0].at(row, c) = {AmigaPeriod(note), 1, 0, 0};
    }
  }
  m.samples.push_back(Wave(modwriter::SquareWave(32), 0, 32));
  return m;
}

// Every MOD effect and every E command, with parameters at their edges.
Module Effects() {
  Module m = Plain(4, "effects");
  // Cells number samples from 1, so these two are samples 2 and 3 behind the square wave from
  // Plain.
  m.samples.push_back(Wave(modwriter::SineWave(64), 0, 64, -8, 40));
  m.samples.push_back(Wave(modwriter::SawWave(2000), 0, 0, 7, 64));
  const std::uint8_t params[] = {0x00, 0x01, 0x0F, 0x10, 0x37, 0x80, 0xA4, 0xFF};
  int row = 0;
  for (std::uint8_t e = 0; e < 16 && row < 64; ++e) {
    for (std::uint8_t x : params) {
      if (row >= 64) break;
      // A jump or break on every other row would end the pattern at once.
      if ((e == 0xB || e == 0xD) && x != 0x00) continue;
      // Channels 1 and 2 lose the notes Plain put there, while channels 0 and 3 keep theirs.
      m.patterns[0].at(row, 1) = {AmigaPeriod(0x40), 2, e, x};
      // The high digit picks the E command from the row and the low digit comes from x: row 18 has
      // x = 0x0F and gives 0x2F.
      m.patterns[0].at(row, 2) = {0, 0, 0xE,
                                  static_cast<std::uint8_t>((row % 16) << 4 | (x & 0x0F))};
      ++row;
    }
  }
  m.patterns[0].at(63, 3) = {AmigaPeriod(0x60), 3, 0xF, 0x20};
  return m;
}

// Three patterns, orders past the song length naming a fourth, a restart, a jump and a break.
Module Jumps() {
  Module m = Plain(4, "jumps");
  m.patterns.emplace_back(4);
  m.patterns.emplace_back(4);
  m.patterns.emplace_back(4);
  // MOD reads the parameter of a break as two decimal digits, so 0x16 means row 16, not 22.
  m.patterns[1].at(8, 0) = {AmigaPeriod(0x44), 1, 0xD, 0x16};
  m.patterns[2].at(4, 1) = {AmigaPeriod(0x47), 1, 0xB, 0x00};
  m.patterns[2].at(5, 2) = {0, 0, 0xE, 0x60};
  m.patterns[2].at(6, 2) = {0, 0, 0xE, 0x62};
  m.patterns[3].at(0, 3) = {AmigaPeriod(0x50), 1, 0xE, 0xE2};
  m.orders = {0, 1, 2, 1, 0};
  m.restart = 1;
  // No order above names pattern 3, so only the slots behind the song length refer to it.
  m.unusedOrderFill = 3;
  return m;
}

// Many samples: tiny ones between real ones, loops past their end, a long one, every finetune.
Module ManySamples() {
  Module m = Plain(4, "samples");
  m.samples.clear();
  for (int k = 0; k < 31; ++k) {
    // Lengths stay even because a MOD stores them in words of two bytes: k = 1 gives 2, k = 2
    // gives 4 and k = 3 gives 136.
    const int length = k % 5 == 1 ? 2 : (k % 5 == 2 ? 4 : 16 + 40 * k);
    std::vector<std::int8_t> data = modwriter::SawWave(length);
    // Half the length, rounded down to an even number. With k = 5 the sample has 216 bytes and the
    // loop starts at 108 with length 216, so it ends at 324, past the data.
    const std::uint32_t loopStart = k % 3 == 0 ? 0 : static_cast<std::uint32_t>(length / 2 & ~1);
    const std::uint32_t loopLength = k % 4 == 0 ? 0 : static_cast<std::uint32_t>(length);
    // Finetune runs from -8 to 7, and the volume passes the MOD maximum of 64 from k = 22, which
    // gives 66.
    m.samples.push_back(
        Wave(std::move(data), loopStart, loopLength, k % 16 - 8, static_cast<std::uint8_t>(k * 3)));
  }
  // Replaces the last sample instead of adding one, since a MOD holds at most 31. The loop ends at
  // 39100, inside the 40000 points.
  m.samples[30] = Wave(modwriter::SineWave(40000), 100, 39000);
  for (int row = 0; row < 64; ++row) {
    // Sample numbers run from 1 to 31 and start over at row 31, so 64 rows name each sample at
    // least twice.
    m.patterns[0].at(row, row % 4) = {AmigaPeriod(0x40 + row % 12),
                                      static_cast<std::uint8_t>(1 + row % 31), 0, 0};
  }
  return m;
}

// Reads four characters, so tag must have at least that many. The song is taken by value, so the
// caller's own is left as it was.
Module Tagged(Module m, const char* tag) {
  m.tag = std::array<char, 4>{tag[0], tag[1], tag[2], tag[3]};
  return m;
}

// A file that cannot be opened gives an empty string.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

// The names become map keys in SeedInputs, so each must be used once.
std::vector<SeedModule> WriterModules() {
  std::vector<SeedModule> out;
  auto add = [&out](const std::string& name, const Module& m) {
    out.push_back({name, modwriter::WriteMod(m)});
  };
  add("plain4.mod", Plain(4, "plain"));
  add("mk-bang.mod", Tagged(Plain(4, "M!K!"), "M!K!"));
  add("flt4.mod", Tagged(Plain(4, "FLT4"), "FLT4"));
  add("1chn.mod", Plain(1, "one"));
  add("6chn.mod", Plain(6, "six"));
  add("octa.mod", Plain(8, "octa"));
  add("16ch.mod", Plain(16, "sixteen"));
  add("32ch.mod", Plain(32, "thirty-two"));
  add("effects.mod", Effects());
  add("jumps.mod", Jumps());
  add("samples.mod", ManySamples());
  return out;
}

namespace {

std::vector<std::uint8_t> S3mFile(const modwriter::S3mModule& m) {
  std::vector<std::uint8_t> bytes = modwriter::WriteS3m(m);
  // The sweep counts at least 1084 bytes as read and asserts that the file holds them, so a
  // shorter song gets zeros at its end.
  if (bytes.size() < 1084) bytes.resize(1084, 0);
  return bytes;
}

// points counts one channel. Stereo data holds all of the first channel, then all of the second,
// and a 16-bit point is two bytes, so 100 points in 16-bit stereo make 400 bytes.
modwriter::S3mSample S3mWave(int points, bool sixteenBit, bool stereo, bool loop) {
  modwriter::S3mSample s;
  s.name = "s3m wave";
  s.sixteenBit = sixteenBit;
  s.stereo = stereo;
  const int channels = stereo ? 2 : 1;
  for (int c = 0; c < channels; ++c) {
    for (int i = 0; i < points; ++i) {
      const int v = (i * 13) % 256;
      if (sixteenBit) s.data.push_back(static_cast<std::uint8_t>(v ^ 0x5A));
      s.data.push_back(static_cast<std::uint8_t>(v));
    }
  }
  s.loop = loop;
  s.loopStart = static_cast<std::uint32_t>(points / 4);
  s.loopEnd = static_cast<std::uint32_t>(points);
  return s;
}

// S3M's own forms in one song.
modwriter::S3mModule S3mForms() {
  modwriter::S3mModule m;
  m.title = "s3m forms";
  // 0xFF marks a channel as unused, so the settings below leave gaps between the channels in use.
  m.channelSettings.fill(0xFF);
  m.channelSettings[0] = 0;     // left
  m.channelSettings[1] = 9;     // right
  m.channelSettings[3] = 0x10;  // an FM channel: no number
  m.channelSettings[5] = 3;
  m.channelSettings[31] = 12;
  // Bit 5 of an entry says that a pan position is given: 0x2F gives 15, while 0x10 gives none.
  std::array<std::uint8_t, 32> pans{};
  pans[0] = 0x2F;
  pans[1] = 0x10;
  m.panTable = pans;
  // In an S3M order list 254 is skipped and 255 ends the song, so the last 0 lies behind the end.
  m.orders = {0, 254, 1, 2, 255, 0};
  m.patterns.resize(3);
  for (int row = 0; row < 64; row += 2) {
    m.patterns[0].at(row, 0) = {static_cast<std::uint8_t>(0x30 + row % 12), 1, 40, 0, 0};
    // Volume 0xFF means none is given. The parameter is cut to a byte, so row 52 gives 260 - 256 =
    // 4.
    m.patterns[0].at(row, 1) = {0x50, 2, 0xFF,
                                modwriter::S3mCommand(static_cast<char>('A' + row % 26)),
                                static_cast<std::uint8_t>(row * 5)};
    m.patterns[1].at(row, 5) = {0x44, 3, 64, modwriter::S3mCommand('D'), 0x0F};
    m.patterns[1].at(row, 31) = {0xFE, 0, 0xFF, 0, 0};
  }
  // A packed row takes at least its closing zero byte, so six bytes cannot fill 64 rows.
  m.patterns[2].raw = std::vector<std::uint8_t>{0x20, 0x40, 0x01, 0x00, 0x81, 0x02};
  // The order counts, as the cells above name samples 1 to 3 by position.
  m.samples.push_back(S3mWave(300, false, false, true));
  m.samples.push_back(S3mWave(200, true, false, true));
  m.samples.push_back(S3mWave(150, false, true, false));
  m.samples.push_back(S3mWave(100, true, true, true));
  modwriter::S3mSample empty;
  empty.type = 0;
  m.samples.push_back(empty);
  modwriter::S3mSample fm;
  fm.type = 2;
  m.samples.push_back(fm);
  m.flags = 0x50;  // Amiga limits, fast volume slides
  // 0x1200 is 4608, well behind the first 1084 bytes.
  m.instrumentsAt = 0x1200;
  return m;
}

}  // namespace

std::vector<SeedModule> WriterS3ms() {
  std::vector<SeedModule> out;
  const std::vector<std::pair<std::string, Module>> mods = {
      {"plain4", Plain(4, "plain")},     {"1chn", Plain(1, "one")}, {"16ch", Plain(16, "sixteen")},
      {"32ch", Plain(32, "thirty-two")}, {"effects", Effects()},    {"jumps", Jumps()},
      {"samples", ManySamples()}};
  for (const auto& [name, m] : mods)
    out.push_back({name + ".s3m", S3mFile(modwriter::S3mFromMod(m))});
  out.push_back({"forms.s3m", S3mFile(S3mForms())});
  return out;
}

namespace {

// Values run from -100 to 99. Times 250 they span -25000 to 24750, which still fits 16 bits.
modwriter::XmSample XmWave(int points, bool sixteenBit, std::uint8_t loopType) {
  modwriter::XmSample s;
  s.name = "xm wave";
  s.sixteenBit = sixteenBit;
  for (int i = 0; i < points; ++i) {
    const int v = (i * 37) % 200 - 100;
    s.data.push_back(static_cast<std::int16_t>(sixteenBit ? v * 250 : v));
  }
  s.loopType = loopType;
  // The loop stays inside the data: 64 points give a start of 16 and a length of 32, ending at 48.
  s.loopStart = loopType != 0 ? static_cast<std::uint32_t>(points / 4) : 0;
  s.loopLength = loopType != 0 ? static_cast<std::uint32_t>(points / 2) : 0;
  return s;
}

modwriter::XmModule XmPlain(int channels, const char* title) {
  modwriter::XmModule m;
  m.title = title;
  m.channels = channels;
  m.orders = {0};
  m.patterns.emplace_back(64, channels);
  for (int row = 0; row < 64; row += 4) {
    for (int c = 0; c < channels; ++c) {
      // XM notes run from 1 to 96, with 97 as key off, so 37 to 60 are all playable.
      m.patterns[0].at(row, c) =
          modwriter::XmNote(static_cast<std::uint8_t>(37 + (row / 4 + c) % 24), 1);
    }
  }
  modwriter::XmInstrument in;
  in.name = "plain";
  in.keymap = modwriter::UniformKeymap(0);
  in.samples.push_back(XmWave(64, false, 1));
  m.instruments.push_back(in);
  return m;
}

// XM's own forms in one song: a two-sample keymap, 16-bit and ping-pong samples, envelopes with
// sustain and loop, fade-out and auto-vibrato, patterns of 1 and 256 rows, unpacked and empty
// ones, key off, the volume column and every effect letter, Amiga frequencies.
modwriter::XmModule XmForms() {
  modwriter::XmModule m = XmPlain(6, "xm forms");
  m.linearFrequencies = false;
  m.restart = 1;
  m.patterns.emplace_back(1, 6);
  m.patterns.emplace_back(256, 6);
  m.patterns.emplace_back(32, 6);
  m.patterns.emplace_back(16, 6);
  m.patterns[3].form = modwriter::XmPatternForm::kUnpacked;
  m.patterns[4].form = modwriter::XmPatternForm::kNoData;
  m.orders = {0, 1, 2, 3, 4, 2};
  m.patterns[1].at(0, 0) = modwriter::XmNote(97, 0);
  const char letters[] = "0123456789ABCDEFGHKLPRTX";
  for (int row = 0; row < 256; ++row) {
    // The cell is a reference, and the effect assigned first replaces it whole, so note,
    // instrument and volume must be set afterwards. Row 25 gets letter '1', parameter 175, note
    // 26, instrument 2 and volume 0x29. The - 1 leaves out the null that ends letters.
    modwriter::XmCell& c = m.patterns[2].at(row, row % 6);
    c = modwriter::XmEffect(letters[row % (sizeof letters - 1)],
                            static_cast<std::uint8_t>(row * 7));
    c.note = static_cast<std::uint8_t>(1 + row % 97);
    c.instrument = static_cast<std::uint8_t>(1 + row % 3);
    c.volume = static_cast<std::uint8_t>(0x10 + row % 0xF0);
  }
  for (int row = 0; row < 32; ++row) m.patterns[3].at(row, 1) = modwriter::XmNote(49, 2, 0x40);
  modwriter::XmInstrument keys;
  keys.name = "keys";
  // The keymap counts from 0 and notes from 1, so note 49, used in pattern 3, is entry 48 and the
  // first to take sample 1.
  for (int n = 0; n < 96; ++n) keys.keymap[n] = n < 48 ? 0 : 1;
  keys.samples.push_back(XmWave(300, true, 2));
  keys.samples.push_back(XmWave(200, false, 1));
  keys.samples[1].relativeNote = -12;
  keys.samples[1].finetune = -100;
  keys.samples[1].pan = 20;
  keys.volume.on = keys.volume.sustain = keys.volume.loop = true;
  keys.volume.points = {{0, 0}, {4, 64}, {10, 40}, {20, 50}, {40, 0}};
  // These are indexes into points, not ticks: sustain is at tick 10, inside the loop from tick 4
  // to tick 20.
  keys.volume.sustainPoint = 2;
  keys.volume.loopStart = 1;
  keys.volume.loopEnd = 3;
  keys.panning.on = true;
  keys.panning.points = {{0, 0}, {8, 64}, {16, 32}};
  keys.fadeout = 0x400;
  keys.vibratoType = 1;
  keys.vibratoSweep = 10;
  keys.vibratoDepth = 8;
  keys.vibratoRate = 20;
  m.instruments.push_back(keys);
  // Becomes instrument 3, which every third row of pattern 2 names, so its notes have no sample to
  // play.
  modwriter::XmInstrument empty;
  empty.name = "no samples";
  m.instruments.push_back(empty);
  return m;
}

}  // namespace

std::vector<SeedModule> WriterXms() {
  std::vector<SeedModule> out;
  auto add = [&out](const std::string& name, const modwriter::XmModule& m) {
    out.push_back({name, modwriter::WriteXm(m)});
  };
  add("plain8.xm", XmPlain(8, "plain"));
  add("1ch.xm", XmPlain(1, "one"));
  add("32ch.xm", XmPlain(32, "thirty-two"));
  add("forms.xm", XmForms());
  add("3.xm", modwriter::StartupTune());
  return out;
}

std::vector<SeedModule> BundledTunes(const std::string& sourceDir) {
  std::vector<SeedModule> out;
  // Each tune is compiled from its score on every call, so an edited score changes the seeds and
  // the sweep with it.
  for (const char* tune : {"1", "2"}) {
    const std::string score = ReadText(sourceDir + "/assets/music/" + tune + ".score");
    out.push_back(
        {std::string(tune) + ".mod", modwriter::WriteMod(modwriter::CompileScore(score))});
  }
  return out;
}

}  // namespace krol_fuzz
