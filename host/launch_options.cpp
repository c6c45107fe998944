/*
 * Turns the launcher's argument list into a LaunchOptions and works out the emulated PC's
 * environment from it. ParseLaunchOptions declares the options with DefineOptions, has
 * SplitAtProgramArgs divide the list into option words and program arguments, and then gives the
 * option words to CLI11, whose callbacks write into the result. The definitions must come first,
 * because the split asks the app which names exist and which take a value. LaunchUsage builds the
 * same app for its help text alone. EmulatedEnvironment and CardPortFor form a chain: the port is
 * read back from the ULTRASND entry in the list.
 */
#include "host/launch_options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <functional>
#include <memory>
#include <string_view>

#include "host/script.h"

namespace host {
namespace {

// CardPortFor reads the first field as hexadecimal, so this value gives port 220h, the same one it
// falls back to.
constexpr std::string_view kDefaultUltrasnd = "ULTRASND=220,1,1,11,5";
constexpr const char* kDescription = "Runs the magazine on the emulated PC.";

// Plain decimal only: the library's own integer conversion also takes hex, octal and a leading
// minus that wraps around.
template <typename T>
std::optional<T> ParseDecimal(std::string_view text) {
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it cannot use, so the end check is what refuses "12x".
  // A number too large for T sets ec: 4294967296 fails for a 32-bit target instead of wrapping to
  // 0.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// FRAME:FILE.png; the file name may hold colons of its own.
std::optional<ShotRequest> ParseShot(std::string_view text) {
  // Only the first colon separates: "100:a:b.png" gives frame 100 and the file "a:b.png".
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon + 1 == text.size()) return std::nullopt;
  if (!IsPngName(text.substr(colon + 1))) return std::nullopt;
  const std::string_view frame_text = text.substr(0, colon);
  // "end": the screen as the run leaves it.
  const std::optional<std::uint64_t> frame =
      frame_text == "end" ? kEndOfRun : ParseDecimal<std::uint64_t>(frame_text);
  // kEndOfRun is a reserved frame value. A number that happens to spell it out is refused, so that
  // only the word "end" can mean the end of the run.
  if (!frame || (*frame == kEndOfRun && frame_text != "end")) return std::nullopt;
  return ShotRequest{*frame, std::string(text.substr(colon + 1))};
}

// Checks every occurrence of an option, not just the one that is kept. No description: the
// option's value name already says what it takes.
CLI::Validator Accepts(std::function<bool(std::string_view)> good, std::string needs) {
  // CLI11 takes an empty string as a pass and anything else as the error text. Both arguments are
  // moved into the closure because the validator is used long after this call has returned.
  return CLI::Validator(
      [good = std::move(good), needs = std::move(needs)](std::string& value) {
        return good(value) ? std::string() : "needs " + needs + ", got \"" + value + "\"";
      },
      "");
}

// The option is declared as a string so that ParseDecimal, not the library, does the conversion.
// The check runs before the callback, so value() there has a number to return. The callback keeps
// a reference to `target`, which must therefore outlive the parse.
template <typename T>
void AddNumber(CLI::App& app, const std::string& name, std::optional<T>& target,
               const std::string& value_name, const std::string& needs, const std::string& help) {
  app.add_option_function<std::string>(
         name, [&target](const std::string& v) { target = ParseDecimal<T>(v).value(); }, help)
      ->type_name(value_name)
      ->check(Accepts([](std::string_view v) { return ParseDecimal<T>(v).has_value(); }, needs));
}

// `set` runs during the parse, not here. The option is returned so that the caller can chain a
// check or tie it to another option.
CLI::Option* AddText(CLI::App& app, const std::string& name,
                     std::function<void(const std::string&)> set, const std::string& value_name,
                     const std::string& help) {
  return app.add_option_function<std::string>(name, std::move(set), help)->type_name(value_name);
}

class LaunchFormatter : public CLI::Formatter {
 public:
  LaunchFormatter() { column_width(25); }
  std::string make_usage(const CLI::App* app, std::string name) const override {
    std::string usage = CLI::Formatter::make_usage(app, std::move(name));
    // The base class ends its usage text with newlines. Inserting after the last other character
    // keeps the addition on the usage line itself.
    const std::size_t end = usage.find_last_not_of('\n') + 1;
    return usage.insert(end, " [PROGRAM ARGS]");
  }
  // Just the value's name; the descriptions say what repeats and what excludes what.
  std::string make_option_opts(const CLI::Option* option) const override {
    // An option that expects no items is a flag, and has no value name to show.
    if (option->get_items_expected_max() == 0) return {};
    return " " + option->get_type_name();
  }
};

// The launcher's options; a successful parse leaves their values in `o`.
void DefineOptions(CLI::App& app, LaunchOptions& o) {
  app.formatter(std::make_shared<LaunchFormatter>());
  app.footer(
      "Program arguments such as /- and /+ pass through unchanged; -- ends the options.\n"
      "\n"
      "Script lines: FRAME key NAME | scan SS CC (hex, as recordings write keys) | mouse X Y |\n"
      "press|release left|right | shot FILE.png | close. Key names, in any case: Up Down Left\n"
      "Right Enter (Return) Esc (Escape) F1-F10 Home End PgUp (PageUp) PgDn (PageDown)\n"
      "Ins (Insert) Del (Delete) Tab Backspace (BS) Space (Spacebar) Hash KP0-KP9, or one\n"
      "printable character as it is.\n"
      "\n"
      "Exit status:\n"
      "  0        the program ended with 0, or the run was stopped at --frames\n"
      "  1-101    the program's own exit code (DOS errors, 100/101 for short reads/writes)\n"
      "  120      bad command line, script or directory\n"
      "  121      a screenshot, the WAV file or the recording could not be written, or a\n"
      "           screenshot was asked for a frame the run did not reach\n"
      "  122      the emulated PC crashed\n"
      "  123      no window could be opened\n"
      "  128+N    ended by signal N through the program's shutdown (130 Ctrl+C, 143 SIGTERM)");
  app.set_help_flag();  // --help is an ordinary flag: the caller prints the text
  // A repeated option: the last one counts.
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);

  app.add_flag("--headless", o.headless, "run without a window, as fast as possible");
  AddText(
      app, "--dir", [&o](const std::string& v) { o.dir = v; }, "DIR",
      "emulated current directory (default: the prepared one)")
      ->check(Accepts([](std::string_view v) { return !v.empty(); }, "a directory name"));
  AddNumber(app, "--frames", o.frames, "N", "a frame number",
            "stop the machine at frame N (exit code 0)");
  // The pointer is kept for --demo-tour below, which excludes this option: giving both fails the
  // parse.
  CLI::Option* script = AddText(
      app, "--script", [&o](const std::string& v) { o.script = v; }, "FILE",
      "input script: FRAME key|mouse|press|release|shot|close ...");
  // The callback gets all values in one call, in command-line order. TakeAll overrides the
  // last-one-counts default set above, and allow_extra_args(false) holds each occurrence to one
  // value, where a vector option would otherwise go on taking words.
  app.add_option_function<std::vector<std::string>>(
         "--shot",
         [&o](const std::vector<std::string>& values) {
           for (const std::string& v : values) o.shots.push_back(ParseShot(v).value());
         },
         "write the frame shown at FRAME, or at the end (repeatable)")
      ->type_name("FRAME|end:FILE.png")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->allow_extra_args(false)
      ->check(Accepts([](std::string_view v) { return ParseShot(v).has_value(); },
                      "FRAME|end:FILE.png"));
  AddText(
      app, "--shot-dir", [&o](const std::string& v) { o.shot_dir = v; }, "DIR",
      "directory for relative screenshot names");
  AddText(
      app, "--wav", [&o](const std::string& v) { o.wav = v; }, "FILE",
      "record the sound card's output");
  AddNumber(app, "--seed", o.seed, "N", "a number",
            "time of day the PC's clock starts from (seeds the program)");
  app.add_flag_callback(
      "--no-mouse-driver", [&o] { o.mouse_driver = false; }, "no INT 33h driver");
  app.add_flag_callback(
      "--no-card", [&o] { o.card = false; }, "no sound card");
  app.add_flag_callback(
      "--no-lowpass", [&o] { o.lowpass = false; }, "switch the card's analog output filter off");
  // Unlike --dir, this has no check against an empty value: EmulatedEnvironment gives the empty
  // value a meaning of its own.
  AddText(
      app, "--ultrasnd", [&o](const std::string& v) { o.ultrasnd = v; }, "VALUE",
      "ULTRASND for the program (empty: none)");
  app.add_flag("--square-pixels", o.square_pixels,
               "show 640x400 with square pixels instead of 4:3");
  app.add_flag("--integer-scale", o.integer_scale,
               "scale the window's picture by whole factors only");
  app.add_flag("--fullscreen", o.fullscreen, "start in fullscreen (Alt+Enter toggles)");
  AddText(
      app, "--record", [&o](const std::string& v) { o.record = v; }, "FILE",
      "write all input as a script that replays the run");
  AddText(
      app, "--demo-tour", [&o](const std::string& v) { o.demo_tour = v; }, "DIR",
      "run the demo tour headless, screenshots into DIR; no --script")
      ->excludes(script);
  // The pointer is kept for --content, which the parser refuses when this option is absent.
  CLI::Option* export_text = AddText(
      app, "--export-text", [&o](const std::string& v) { o.export_text = v; }, "DIR",
      "write the issue's menu and articles into DIR as UTF-8 text, then stop");
  AddText(
      app, "--content", [&o](const std::string& v) { o.content = v; }, "FILE",
      "with --export-text: export this content file, not the issue krol carries")
      ->needs(export_text);
  app.add_flag("--help", o.help, "this text (also -h)");
}

// When `error` is set the split stopped early and `program_args` is still empty.
struct SplitCommandLine {
  std::vector<std::string> options;  // for the parser, in order
  std::vector<std::string> program_args;
  std::string error;
};

// Options come first; the first argument that is not one (or everything after "--") belongs to
// the program, whatever it looks like ("/-", "-x", "--frames"). Each known option is handed on
// as its name followed by its value, so a value that is empty or looks like an option
// ("--dir=", "--ultrasnd -") stays that option's value. Unknown names go through for the parser
// to report; the parser converts and checks the values.
SplitCommandLine SplitAtProgramArgs(const CLI::App& app, const std::vector<std::string>& args) {
  SplitCommandLine split;
  std::size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--") {
      // Steps over the "--" itself, so that the program does not get it as an argument.
      ++i;
      break;
    }
    // Only --help is defined, so the short form is rewritten here. Once the program's arguments
    // have begun, a "-h" is left to the program.
    if (arg == "-h") {
      split.options.emplace_back("--help");
      continue;
    }
    // A word after one dash is a misspelt option, not a program argument (those start with
    // a slash, or come after --).
    if (arg.size() > 2 && arg[0] == '-' && arg[1] != '-' &&
        std::isalpha(static_cast<unsigned char>(arg[1]))) {
      // For "-frames=5" the '=' is at index 7, so six characters from index 1 give "frames" and
      // the name becomes "--frames". Without an '=' the count is huge and substr stops at the end
      // of the word.
      const std::string name = "--" + std::string(arg.substr(1, arg.find('=') - 1));
      split.error = "unknown option " + std::string(arg) +
                    (app.get_option_no_throw(name) != nullptr ? "; did you mean " + name + "?"
                                                              : "; program arguments go after --");
      return split;
    }
    // "/-", an empty word and a two-character word such as "-x" all end the options here. `i`
    // stays on that word, so it becomes the first program argument.
    if (arg.substr(0, 2) != "--") break;
    // Only the first '=' separates name and value: "--wav=a=b.wav" gives "--wav" and "a=b.wav".
    // With no '=' the name is the whole word.
    const std::size_t eq = arg.find('=');
    const std::string name(arg.substr(0, eq));
    const CLI::Option* option = app.get_option_no_throw(name);
    if (option == nullptr) {
      // Whether an unknown option takes a value cannot be known, so the next word is not consumed:
      // in "--bogus 5" the 5 starts the program's arguments.
      split.options.emplace_back(arg);
      continue;
    }
    split.options.push_back(name);
    if (option->get_items_expected_max() == 0) {
      // The library would take "--headless=no" as the flag's value.
      if (eq == std::string_view::npos) continue;
      split.error = name + " takes no value";
      return split;
    }
    if (eq != std::string_view::npos) {
      split.options.emplace_back(arg.substr(eq + 1));
    } else if (i + 1 < args.size()) {
      // Advancing `i` here keeps the loop from examining the value as an option of its own, even
      // when it is "--".
      split.options.push_back(args[++i]);
    } else {
      split.error = name + " needs a value";
      return split;
    }
  }
  // If the options used up the whole list, `i` equals its size and this assigns an empty range.
  split.program_args.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  return split;
}

}  // namespace

bool IsPngName(std::string_view file) {
  // Five characters is the shortest good name, such as "a.png"; a bare ".png" has only four. A NUL
  // would end the name early once it is passed on as a C string.
  if (file.size() < 5 || file.find('\0') != std::string_view::npos) return false;
  std::string end(file.substr(file.size() - 4));
  // tolower is undefined for negative values, which a plain char can hold for bytes from 80h up;
  // hence the cast to unsigned char.
  for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return end == ".png";
}

std::string LaunchUsage() {
  CLI::App app(kDescription, "krol");
  // DefineOptions binds the options to an object by reference, so one has to exist even though
  // nothing is parsed into it.
  LaunchOptions unused;
  DefineOptions(app, unused);
  return app.help();
}

LaunchParse ParseLaunchOptions(const std::vector<std::string>& args) {
  LaunchParse parse;
  CLI::App app(kDescription, "krol");
  // The app holds references into `parse.options`, so the parse below fills in the object that is
  // returned. After an error the options may hold a mix of defaults and parsed values.
  DefineOptions(app, parse.options);
  SplitCommandLine split = SplitAtProgramArgs(app, args);
  if (!split.error.empty()) {
    parse.error = std::move(split.error);
    return parse;
  }
  parse.options.program_args = std::move(split.program_args);
  std::reverse(split.options.begin(), split.options.end());  // the parser takes them backwards
  // With the library's own help flag removed, --help does not leave the parse by an exception; it
  // just sets `options.help`.
  try {
    app.parse(split.options);
  } catch (const CLI::ParseError& e) {
    parse.error = e.what();
  }
  return parse;
}

std::vector<std::string> EmulatedEnvironment(const LaunchOptions& options,
                                             const char* host_ultrasnd) {
  std::vector<std::string> env{"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\"};
  if (options.ultrasnd) {
    // An empty override adds no entry, not even "ULTRASND=", and CardPortFor then returns its
    // fallback.
    if (!options.ultrasnd->empty()) env.push_back("ULTRASND=" + *options.ultrasnd);
  } else if (host_ultrasnd != nullptr) {
    env.push_back(std::string("ULTRASND=") + host_ultrasnd);
  } else {
    env.emplace_back(kDefaultUltrasnd);
  }
  return env;
}

// For "ULTRASND=240,1,1,11,5" the text up to the first comma is "240", read as hexadecimal 240h,
// which is in range and a multiple of 10h, so it is returned. "245" fails the multiple test and
// "300" the range test. An unusable entry does not end the search: a later ULTRASND entry can
// still supply the port.
std::uint16_t CardPortFor(const std::vector<std::string>& environment) {
  constexpr std::string_view kName = "ULTRASND=";
  for (const std::string& entry : environment) {
    if (entry.compare(0, kName.size(), kName) != 0) continue;
    std::string_view value(entry);
    value.remove_prefix(kName.size());
    // Without a comma find returns npos and the whole value is kept.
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
