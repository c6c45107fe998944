/*
 * Declares krolplay's options with CLI11, parses the command line and turns the result into an
 * Options value. Most options write straight into their field, so an absent one keeps the default
 * set in the struct. The rest go through local variables because they need converting or must stay
 * unset when not given. Checks on a single value run as validators during the parse; rules that
 * join several options follow it.
 */
#include "apps/krolplay/options.h"

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdlib>
#include <iostream>

#include "apps/krolplay/channel_list.h"
#include "host/launch_options.h"

#ifndef KROL_VERSION
// Used when the build defines no version.
#define KROL_VERSION "0"
#endif

namespace krolplay {

namespace {

constexpr const char* kFooter =
    "Live keys: space pause, Left/Right order back/forward, Up/Down 10 s forward/back,\n"
    "n/p next/previous file, 1-9 and 0 mute channels 1-10, m unmute all, q quit.\n"
    "A song ends where it first goes back to a row it has played; --loops N plays N more\n"
    "passes from there, in a render as live.\n"
    "\n"
    "Exit status:\n"
    "  0        every file played (or was described)\n"
    "  1 3 4 5  a file could not be loaded: the load result of the first that failed (cannot\n"
    "           open; not enough low memory; not a module the player reads; XM version below\n"
    "           0104h); the others still play\n"
    "  120      bad command line\n"
    "  121      the sound file or the audio device could not be written\n"
    "  122      the emulated machine stopped\n"
    "  128+N    ended by signal N (130 for Ctrl+C, 143 for SIGTERM)";

// A number of seconds in (0, kLongestSeconds], or [0, ...] with `zero`.
CLI::Validator Seconds(bool zero) {
  return CLI::Validator(
      [zero](std::string& text) -> std::string {
        // strtod leaves end at the first character it did not use, so "10s" stops at the "s" and
        // is refused. Empty text is tested separately, because there end already points at the
        // terminator.
        char* end = nullptr;
        const double value = std::strtod(text.c_str(), &end);
        // A NaN would never be reached and a huge value overflows the virtual clock.
        if (text.empty() || *end != '\0' || !std::isfinite(value) || value < 0 ||
            (!zero && value == 0) || value > kLongestSeconds) {
          return std::string("must be a number of seconds ") + (zero ? "from 0" : "above 0") +
                 " to " + std::to_string(static_cast<int>(kLongestSeconds));
        }
        return {};
      },
      "SECONDS");
}

CLI::Validator Channels() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        // CLI11 takes an empty answer as acceptance and any other text as the error. The mask is
        // dropped here and worked out again after the parse.
        return ParseChannelList(text) ? "" : "must list channels 1-32, such as 1,3-5";
      },
      "LIST");
}

}  // namespace

std::optional<Options> ParseOptions(int argc, char** argv, int& exitCode) {
  Options o;
  CLI::App app{"Plays or renders modules on the emulated PC's sound card, one after another."};
  app.footer(kFooter);
  app.set_version_flag("--version", std::string("krolplay ") + KROL_VERSION);
  std::vector<std::string> modules;
  std::string render, mute, solo;
  double seconds = 0;
  // Counted from 1 as the user types it, and so kept apart from the 0-based field.
  int startOrder = 1;
  app.add_option("FILE", modules, "module files (MOD, S3M, XM), played in this order")->required();
  app.add_flag("--shuffle", o.shuffle, "play the files in a random order");
  app.add_option("--seed", o.seed, "seed of --shuffle (default: from the clock)");
  app.add_option("--render", render,
                 "render to this sound file (type by extension; - for WAV on standard output) "
                 "instead of playing");
  app.add_flag("--raw", o.raw, "render bare 16-bit little-endian stereo PCM, no header");
  app.add_option("--seconds", seconds, "play or render exactly this long")->check(Seconds(false));
  app.add_option("--loops,--repeat", o.loops,
                 "passes after the first; -1 for ever (live only); default 0")
      ->check(CLI::Range(-1, 100));
  app.add_option("--fade", o.fade, "fade-out after the end in seconds, 0 for none; default 2")
      ->check(Seconds(true));
  app.add_option("--start-order", startOrder, "start at this order (from 1); default 1")
      ->check(CLI::Range(1, 256));
  app.add_option("--mute", mute, "silence these channels (1-based: 1,3-5)")->check(Channels());
  app.add_option("--solo", solo, "play only these channels")->check(Channels());
  app.add_option("--rate", o.rate, "output rate in Hz; default 44100")
      ->check(CLI::Range(8000, 192000));
  app.add_flag("--info", o.info, "describe each module");
  app.add_flag("--dump", o.dump, "print the decoded song: orders and every pattern's rows");
  app.add_flag("-q,--quiet", o.quiet, "no progress line and no \"wrote\" line");
  app.add_option("--amplification", o.amplification,
                 "the player's loudness argument, 255 = by channels; default 255")
      ->check(CLI::Range(0, 255));
  app.add_option("--separation", o.separation,
                 "stereo separation 0 (mono) to 127 (hard left and right); negative values "
                 "swap the sides; default " +
                     std::to_string(kDefaultSeparation) + " (the magazine plays with 0)")
      ->check(CLI::Range(-128, 127));
  app.add_option("--gain", o.gain_db, "output level after the card in dB; default 0")
      ->check(CLI::Range(-60.0, 24.0));
  app.add_flag("--pc-timer", o.pc_timer, "drive the player from the PC timer");
  app.add_flag("--no-dma", o.no_dma, "upload samples by port writes");
  app.add_option("--ultrasnd", o.ultrasnd,
                 "the emulated ULTRASND variable (empty: none); default 220,1,1,11,5");
  try {
    app.parse(argc, argv);
    // Thrown inside the try so that these conflicts are reported and given an exit code just like
    // CLI11's own errors.
    if (app.count("--mute") > 0 && app.count("--solo") > 0) {
      throw CLI::ValidationError("--mute and --solo", "give one of them, not both");
    }
    if (o.raw && render.empty()) throw CLI::ValidationError("--raw", "needs --render");
  } catch (const CLI::ParseError& e) {
    // exit prints the help, version or error text and returns 0 only for the first two. CLI11's
    // various error codes are folded into the one usage code.
    exitCode = app.exit(e) == 0 ? 0 : host::kExitUsage;
    return std::nullopt;
  }
  o.modules.assign(modules.begin(), modules.end());
  if (!render.empty()) o.render = render;
  // Set only when the option was given, so that an unset value can mean that no length was asked
  // for.
  if (app.count("--seconds") > 0) o.seconds = seconds;
  o.start_order = startOrder - 1;
  // The validator has already accepted this text, so the result holds a value.
  if (!mute.empty()) o.muted_channels = *ParseChannelList(mute);
  // Solo is stored as its complement: "1,3" parses to 5h and becomes FFFFFFFAh, which mutes every
  // channel but those two.
  if (!solo.empty()) o.muted_channels = ~*ParseChannelList(solo);
  // An endless render would never finish its file. With --seconds the length is bounded, so -1 is
  // allowed there. This check comes after the try block and therefore prints its own message.
  if (o.render && !o.seconds && o.loops < 0) {
    std::cerr << "krolplay: --loops -1 plays for ever; a render needs --seconds\n";
    exitCode = host::kExitUsage;
    return std::nullopt;
  }
  return o;
}

}  // namespace krolplay
