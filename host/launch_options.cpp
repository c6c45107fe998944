#include "host/launch_options.h"

#include <charconv>
#include <string_view>

namespace host {
namespace {

constexpr std::string_view kDefaultUltrasnd = "ULTRASND=220,1,1,11,5";

template <typename T>
bool ParseUnsigned(std::string_view text, T& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

bool ParseShot(std::string_view text, ShotRequest& shot) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon + 1 == text.size()) return false;
  shot.file = std::string(text.substr(colon + 1));
  return ParseUnsigned(text.substr(0, colon), shot.frame);
}

}  // namespace

std::string LaunchUsage() {
  return "usage: krol [options] [PROGRAM ARGS]\n"
         "  --headless             run without a window, as fast as possible\n"
         "  --dir DIR              emulated current directory (default: the prepared one)\n"
         "  --frames N             stop the machine at frame N (exit code 0)\n"
         "  --script FILE          input script: FRAME key|mouse|press|release|shot|close ...\n"
         "  --shot FRAME:FILE.png  write the frame shown at FRAME (repeatable)\n"
         "  --shot-dir DIR         directory for relative screenshot names\n"
         "  --wav FILE             record the sound card's output\n"
         "  --seed N               time of day the PC's clock starts from (seeds the program)\n"
         "  --no-mouse-driver      no INT 33h driver\n"
         "  --no-card              no sound card\n"
         "  --no-lowpass           switch the card's analog output filter off\n"
         "  --ultrasnd VALUE       ULTRASND for the program (empty: none)\n"
         "  --square-pixels        show 640x400 with square pixels instead of 4:3\n"
         "  --integer-scale        scale the window's picture by whole factors only\n"
         "  --fullscreen           start in fullscreen (Alt+Enter toggles)\n"
         "  --record FILE          write all input as a script that replays the run\n"
         "  --demo-tour DIR        run the demo tour headless, screenshots into DIR\n"
         "  --help                 this text\n"
         "Program arguments such as /- and /+ pass through unchanged; -- ends the options.\n";
}

LaunchParse ParseLaunchOptions(const std::vector<std::string>& args) {
  LaunchParse parse;
  LaunchOptions& o = parse.options;
  std::size_t i = 0;
  auto fail = [&parse](std::string message) {
    parse.error = std::move(message);
    return parse;
  };
  for (; i < args.size(); ++i) {
    std::string_view arg = args[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if (arg.substr(0, 2) != "--") break;
    std::string_view name = arg;
    std::optional<std::string> inline_value;
    if (const std::size_t eq = arg.find('='); eq != std::string_view::npos) {
      name = arg.substr(0, eq);
      inline_value = std::string(arg.substr(eq + 1));
    }
    auto flag = [&](bool& target, bool value) {
      if (inline_value) return false;
      target = value;
      return true;
    };
    if (name == "--headless" && flag(o.headless, true)) continue;
    if (name == "--no-mouse-driver" && flag(o.mouse_driver, false)) continue;
    if (name == "--no-card" && flag(o.card, false)) continue;
    if (name == "--no-lowpass" && flag(o.lowpass, false)) continue;
    if (name == "--square-pixels" && flag(o.square_pixels, true)) continue;
    if (name == "--integer-scale" && flag(o.integer_scale, true)) continue;
    if (name == "--fullscreen" && flag(o.fullscreen, true)) continue;
    if (name == "--help" && flag(o.help, true)) continue;

    static constexpr std::string_view kValued[] = {
        "--dir", "--frames", "--script",   "--shot",      "--shot-dir",
        "--wav", "--seed",   "--ultrasnd", "--demo-tour", "--record"};
    bool valued = false;
    for (std::string_view v : kValued) valued = valued || v == name;
    if (!valued) return fail("unknown option " + std::string(arg));
    std::string value;
    if (inline_value) {
      value = *inline_value;
    } else {
      if (i + 1 >= args.size()) return fail(std::string(name) + " needs a value");
      value = args[++i];
    }
    if (name == "--dir") {
      o.dir = value;
    } else if (name == "--frames") {
      std::uint64_t n = 0;
      if (!ParseUnsigned(value, n)) return fail("--frames needs a frame number: " + value);
      o.frames = n;
    } else if (name == "--script") {
      o.script = value;
    } else if (name == "--shot") {
      ShotRequest shot;
      if (!ParseShot(value, shot)) return fail("--shot needs FRAME:FILE.png, got " + value);
      o.shots.push_back(std::move(shot));
    } else if (name == "--shot-dir") {
      o.shot_dir = value;
    } else if (name == "--wav") {
      o.wav = value;
    } else if (name == "--seed") {
      std::uint32_t n = 0;
      if (!ParseUnsigned(value, n)) return fail("--seed needs a number: " + value);
      o.seed = n;
    } else if (name == "--ultrasnd") {
      o.ultrasnd = value;
    } else if (name == "--record") {
      o.record = value;
    } else if (name == "--demo-tour") {
      o.demo_tour = value;
    }
  }
  o.program_args.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  if (o.demo_tour && o.script) return fail("--demo-tour brings its own script; drop --script");
  return parse;
}

std::vector<std::string> EmulatedEnvironment(const LaunchOptions& options,
                                             const char* host_ultrasnd) {
  std::vector<std::string> env{"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\"};
  if (options.ultrasnd) {
    if (!options.ultrasnd->empty()) env.push_back("ULTRASND=" + *options.ultrasnd);
  } else if (host_ultrasnd != nullptr) {
    env.push_back(std::string("ULTRASND=") + host_ultrasnd);
  } else {
    env.emplace_back(kDefaultUltrasnd);
  }
  return env;
}

std::uint16_t CardPortFor(const std::vector<std::string>& environment) {
  constexpr std::string_view kName = "ULTRASND=";
  for (const std::string& entry : environment) {
    if (entry.compare(0, kName.size(), kName) != 0) continue;
    std::string_view value(entry);
    value.remove_prefix(kName.size());
    value = value.substr(0, value.find(','));
    std::uint16_t port = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), port, 16);
    if (ec == std::errc() && end == value.data() + value.size() && port >= 0x210 && port <= 0x260 &&
        port % 0x10 == 0) {
      return port;
    }
  }
  return 0x220;
}

}  // namespace host
