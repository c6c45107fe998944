#include "apps/krolplay/options.h"

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdlib>

#include "host/launch_options.h"

namespace krolplay {

std::optional<Options> ParseOptions(int argc, char** argv, int& exitCode) {
  Options o;
  CLI::App app{"Plays or renders one module on the emulated PC's sound card."};
  std::string module, render;
  double seconds = 0;
  app.add_option("FILE", module, "MOD file")->required();
  app.add_option("--render", render, "render to this sound file (type by extension) and exit");
  app.add_option("--seconds", seconds, "play or render exactly this long")
      ->check(CLI::Validator(
          [](std::string& text) -> std::string {
            char* end = nullptr;
            const double value = std::strtod(text.c_str(), &end);
            // A NaN would never be reached and a huge value overflows the virtual clock.
            if (text.empty() || *end != '\0' || !std::isfinite(value) || value <= 0 ||
                value > kLongestSeconds) {
              return "must be a number of seconds above 0 and at most " +
                     std::to_string(static_cast<int>(kLongestSeconds));
            }
            return {};
          },
          "SECONDS"));
  app.add_option("--loops", o.loops, "extra passes after the first (render without --seconds)")
      ->check(CLI::Range(0, 100));
  app.add_option("--rate", o.rate, "output rate in Hz")->check(CLI::Range(8000, 192000));
  app.add_flag("--info", o.info, "describe the module");
  app.add_flag("--dump", o.dump, "print the decoded song: orders and every pattern's rows");
  app.add_option("--amplification", o.amplification, "loudness argument, 255 = by channels")
      ->check(CLI::Range(0, 255));
  app.add_option("--separation", o.separation, "stereo separation, 0 = mono .. 127")
      ->check(CLI::Range(-128, 127));
  app.add_flag("--pc-timer", o.pcTimer, "drive the player from the PC timer");
  app.add_flag("--no-dma", o.noDma, "upload samples by port writes");
  app.add_option("--ultrasnd", o.ultrasnd, "the emulated ULTRASND variable (empty: none)");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    exitCode = app.exit(e) == 0 ? 0 : host::kExitUsage;
    return std::nullopt;
  }
  o.module = module;
  if (!render.empty()) o.render = render;
  if (app.count("--seconds") > 0) o.seconds = seconds;
  return o;
}

}  // namespace krolplay
