/*
 * Builds the starting inputs of the fuzz targets and sends an input to the entry point its target
 * names. SeedInputs and RunTarget both choose by the strings TargetNames returns and throw
 * std::invalid_argument for others, so a new target needs a branch in both. Seeds already have the
 * byte form the entry points read. They are keyed by name, so a second seed of the same name in
 * one target would replace the first.
 */
#include "tests/fuzz/seeds/seed_inputs.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string_view>

#include "assets/assets.h"
#include "tests/fuzz/entries/fuzz_entries.h"
#include "tests/fuzz/seeds/seed_modules.h"

namespace krol_fuzz {

namespace {

// A path that cannot be opened gives an empty input, not an error.
Input ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Input(std::istreambuf_iterator<char>(in), {});
}

Input Text(std::string_view text) {
  return Input(text.begin(), text.end());
}

std::map<std::string, Input> MagazineSeeds() {
  const Input content(assets::kMagazineText.begin(), assets::kMagazineText.end());
  std::map<std::string, Input> seeds;
  seeds["issue"] = MagazineInput(21600, content);
  // Small contents, quick to run: a heading, items, an empty slot, an article of three pages.
  std::string small =
      "\xC8 H E A D\r\n Item one\r\n!Not this\r\n\xC9Item two\r\n Item three\x7f"
      "~\r\n\x7f~\r\n\x7f~First article\r\n\x7f~\r\n\x7f~Second\r\n";
  // These rows land behind the "~Second" heading and before "~Third", so they lengthen the text
  // between the two.
  for (int row = 0; row < 30; ++row) small += "row " + std::to_string(row) + "\r\n";
  small += "\x7f~Third\x7f\r\n";
  seeds["small"] = MagazineInput(7200, Text(small));
  seeds["tiny"] = MagazineInput(0, Text("a\x7f~b\x7f\r\n"));
  return seeds;
}

std::map<std::string, Input> ScriptSeeds(const std::string& sourceDir) {
  std::map<std::string, Input> seeds;
  seeds["demo-tour"] = ReadFile(sourceDir + "/apps/krol/demo-tour.krs");
  // Beside the events the text has a comment line, uneven spaces, a trailing note and two closes
  // at time 40, the first ending in \r\n.
  seeds["every-event"] = Text(
      "# every kind\n10 key Down\n  12   key   e   # note\n20 mouse 639 399\n21 press left\n"
      "22 release right\n30 shot out/menu shot#1.png\n31 scan 48 38\n40 close\r\n40 close\n");
  return seeds;
}

std::map<std::string, Input> OptionSeeds() {
  // Joins words with zero bytes, the form RunOptionsInput splits. A zero goes only between words,
  // since one after the last would read back as an extra empty word.
  auto line = [](std::initializer_list<std::string_view> words) {
    Input in;
    bool first = true;
    for (std::string_view w : words) {
      if (!first) in.push_back(0);
      first = false;
      in.insert(in.end(), w.begin(), w.end());
    }
    return in;
  };
  std::map<std::string, Input> seeds;
  seeds["headless"] = line({"--headless", "--frames", "700", "--shot", "600:menu.png", "--wav",
                            "out.wav", "--seed", "7", "/-", "/+"});
  seeds["window"] = line({"--square-pixels", "--integer-scale", "--ultrasnd", "240,1,1,5,5",
                          "--record", "r.krs", "--", "--headless"});
  // The empty last word leaves a zero byte at the end of the input, so "--ultrasnd" is still
  // followed by a word when it is split again.
  seeds["krolplay"] = line({"tune.mod", "--render", "out.wav", "--seconds", "2.5", "--rate",
                            "22050", "--amplification", "48", "--separation", "-128", "--pc-timer",
                            "--no-dma", "--ultrasnd", ""});
  seeds["info"] = line({"--info", "--dump", "x.mod", "--loops", "3"});
  seeds["playlist"] =
      line({"a.mod", "b.s3m", "c.xm", "--shuffle", "--seed", "9", "--mute", "1,3-4",
            "--start-order", "2", "--fade", "0.5", "--gain", "-6", "-q", "--raw", "--render", "-"});
  seeds["export"] = line({"--export-text", "out", "--content", "shit.stf", "--dir", "run"});
  return seeds;
}

}  // namespace

// The regression test uses these names as folder names under cases and as test name suffixes, so
// they must be plain letters, digits or underscores.
std::vector<std::string> TargetNames() {
  return {"mod", "s3m", "xm", "magazine", "script", "options"};
}

std::map<std::string, Input> SeedInputs(const std::string& target, const std::string& sourceDir) {
  if (target == "mod") {
    std::map<std::string, Input> seeds;
    // Names from the two sets share this map, so they must differ: "1chn.mod" here, "1.mod" from
    // the tunes.
    for (const SeedModule& m : WriterModules()) seeds[m.name] = m.bytes;
    for (const SeedModule& m : BundledTunes(sourceDir)) seeds[m.name] = m.bytes;
    return seeds;
  }
  if (target == "s3m") {
    std::map<std::string, Input> seeds;
    for (const SeedModule& m : WriterS3ms()) seeds[m.name] = m.bytes;
    return seeds;
  }
  if (target == "xm") {
    std::map<std::string, Input> seeds;
    for (const SeedModule& m : WriterXms()) seeds[m.name] = m.bytes;
    return seeds;
  }
  if (target == "magazine") return MagazineSeeds();
  if (target == "script") return ScriptSeeds(sourceDir);
  if (target == "options") return OptionSeeds();
  throw std::invalid_argument("no fuzz target " + target);
}

// The three module targets share one entry point that is not told the target, so the bytes alone
// have to show the format.
int RunTarget(const std::string& target, const Input& input) {
  if (target == "mod" || target == "s3m" || target == "xm")
    return RunModuleInput(input.data(), input.size());
  if (target == "magazine") return RunMagazineInput(input.data(), input.size());
  if (target == "script") return RunScriptInput(input.data(), input.size());
  if (target == "options") return RunOptionsInput(input.data(), input.size());
  throw std::invalid_argument("no fuzz target " + target);
}

}  // namespace krol_fuzz
