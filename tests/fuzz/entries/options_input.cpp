// A command line, whatever its words, through both launchers' option parsers, and what krol
// makes of its --ultrasnd value.
#include <string>
#include <vector>

#include "apps/krolplay/options.h"
#include "host/launch_options.h"
#include "tests/fuzz/entries/fuzz_entries.h"

namespace krol_fuzz {

int RunOptionsInput(const std::uint8_t* data, std::size_t size) {
  // A zero byte ends a word, so "a", 0, "b" gives two words and a trailing zero an empty last one.
  // Starting with one word keeps args.back() valid from the first byte.
  std::vector<std::string> args(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.emplace_back();
    } else {
      args.back() += static_cast<char>(data[i]);
    }
  }
  // Without this, an empty input would be one empty word instead of no words.
  if (size == 0) args.clear();

  const host::LaunchParse krol = host::ParseLaunchOptions(args);
  if (krol.ok()) {
    const std::vector<std::string> env = host::EmulatedEnvironment(krol.options, nullptr);
    const std::uint16_t port = host::CardPortFor(env);
    Require(port >= 0x210 && port <= 0x260 && (port & 0x0F) == 0,
            "a card port no jumper gives: " + std::to_string(port));
  }

  std::vector<std::string> words = args;
  words.insert(words.begin(), "krolplay");
  std::vector<char*> argv;
  // argv points into the strings of words, so words must not change after this loop.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  // Starts at -1 so that a parser that returns nothing and sets no code fails the check below.
  int exitCode = -1;
  const auto options =
      krolplay::ParseOptions(static_cast<int>(words.size()), argv.data(), exitCode);
  if (!options) Require(exitCode == 0 || exitCode == host::kExitUsage, "krolplay's exit code");
  return 0;
}

}  // namespace krol_fuzz
