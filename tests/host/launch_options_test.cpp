/*
 * Checks how the command line is split into the host's own options and the arguments passed on to
 * the program, and how the sound card's settings follow from the result. ParseLaunchOptions
 * returns the options together with an error text, and ok() is looked at before the options are
 * used. The accepting tests cover values, defaults and the point where options end; the refusing
 * ones want a short error, in some cases with a hint. The last test carries the ultrasnd option on
 * through EmulatedEnvironment to the port that CardPortFor picks.
 */
#include "host/launch_options.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/script.h"

namespace host {
namespace {

// Mixes both ways of giving a value, "--dir /tmp/d" and "--script=s.krs". The second --frames
// stands behind "/-", so it must leave frames at 900 and needs no number after it.
TEST(LaunchOptionsTest, ReadsTheCommandLineContract) {
  const LaunchParse p = ParseLaunchOptions(
      {"--headless",     "--dir",        "/tmp/d",    "--frames", "900",
       "--script=s.krs", "--shot",       "100:a.png", "--shot",   "250:out/b:c.png",
       "--wav",          "o.wav",        "--seed",    "7",        "--no-mouse-driver",
       "--no-card",      "--no-lowpass", "/-",        "--frames", "/+"});
  ASSERT_TRUE(p.ok()) << p.error;
  const LaunchOptions& o = p.options;
  EXPECT_TRUE(o.headless);
  EXPECT_EQ(o.dir, "/tmp/d");
  EXPECT_EQ(o.frames, 900u);
  EXPECT_EQ(o.script, "s.krs");
  ASSERT_EQ(o.shots.size(), 2u);
  EXPECT_EQ(o.shots[0].frame, 100u);
  EXPECT_EQ(o.shots[0].file, "a.png");
  EXPECT_EQ(o.shots[1].frame, 250u);
  // The split is at the first colon, so later ones stay in the file name.
  EXPECT_EQ(o.shots[1].file, "out/b:c.png");
  EXPECT_EQ(o.wav, "o.wav");
  EXPECT_EQ(o.seed, 7u);
  EXPECT_FALSE(o.mouse_driver);
  EXPECT_FALSE(o.card);
  EXPECT_FALSE(o.lowpass);
  // Everything from the first non-option on belongs to the program, unchanged.
  EXPECT_EQ(o.program_args, (std::vector<std::string>{"/-", "--frames", "/+"}));
}

TEST(LaunchOptionsTest, DefaultsAndTheOptionsEnd) {
  // The "--" itself is dropped and only ends the options, which is why --headless reaches the
  // program and the option stays off.
  const LaunchParse p = ParseLaunchOptions({"--", "--headless", "/+"});
  ASSERT_TRUE(p.ok()) << p.error;
  EXPECT_FALSE(p.options.headless);
  EXPECT_TRUE(p.options.mouse_driver);
  EXPECT_TRUE(p.options.card);
  EXPECT_TRUE(p.options.lowpass);
  EXPECT_FALSE(p.options.frames.has_value());
  EXPECT_EQ(p.options.program_args, (std::vector<std::string>{"--headless", "/+"}));
  EXPECT_TRUE(ParseLaunchOptions({}).options.program_args.empty());
}

TEST(LaunchOptionsTest, ValuesAndProgramArgumentsKeepTheirShape) {
  // An empty dir here stands for an option that was not given, since the check reads it with
  // value_or("").
  struct Case {
    std::vector<std::string> args;
    std::string dir;
    std::optional<std::uint64_t> frames;
    std::vector<std::string> program_args;
  };
  const std::vector<Case> cases = {
      // A value is taken as it stands, even when it looks like an option or is empty.
      {{"--dir", "--headless", "/-"}, "--headless", {}, {"/-"}},
      {{"--dir", "--", "/+"}, "--", {}, {"/+"}},
      {{"--dir", "[a,b]"}, "[a,b]", {}, {}},
      // A single dash and a letter is no option of ours: the program's arguments start there
      // (-h is --help). After them anything goes.
      {{"-x", "--headless"}, "", {}, {"-x", "--headless"}},
      {{"--frames", "5", "/-", "-h", "-headless"}, "", 5, {"/-", "-h", "-headless"}},
      {{"--", "--"}, "", {}, {"--"}},
      // A repeated option: the last one counts. Numbers are plain decimal.
      {{"--frames", "1", "--frames=2"}, "", 2, {}},
      {{"--frames", "010"}, "", 10, {}},
      // --shot takes one value per occurrence.
      {{"--shot", "1:a.png", "2:b.png"}, "", {}, {"2:b.png"}},
  };
  for (const Case& c : cases) {
    const LaunchParse p = ParseLaunchOptions(c.args);
    ASSERT_TRUE(p.ok()) << c.args[0] << ": " << p.error;
    EXPECT_EQ(p.options.dir.value_or(""), c.dir) << c.args[0];
    EXPECT_EQ(p.options.frames, c.frames) << c.args[0];
    EXPECT_EQ(p.options.program_args, c.program_args) << c.args[0];
  }
  // An empty value is accepted here, unlike for --dir or --frames, and is not the same as leaving
  // the option out: EmulatedEnvironment treats the two differently.
  const LaunchParse empty = ParseLaunchOptions({"--ultrasnd=", "-x"});
  ASSERT_TRUE(empty.ok()) << empty.error;
  EXPECT_EQ(empty.options.ultrasnd, "");
  EXPECT_EQ(empty.options.program_args, (std::vector<std::string>{"-x"}));
}

TEST(LaunchOptionsTest, EveryOptionIsReadAndListed) {
  struct Case {
    std::vector<std::string> args;
    // Tells whether the option took effect. It must hold after parsing and fail on default
    // options, so a check that is true anyway cannot pass unnoticed.
    std::function<bool(const LaunchOptions&)> set;
  };
  const std::vector<Case> cases = {
      {{"--shot-dir", "out"}, [](const LaunchOptions& o) { return o.shot_dir == "out"; }},
      {{"--ultrasnd", "240,1"}, [](const LaunchOptions& o) { return o.ultrasnd == "240,1"; }},
      {{"--square-pixels"}, [](const LaunchOptions& o) { return o.square_pixels; }},
      {{"--integer-scale"}, [](const LaunchOptions& o) { return o.integer_scale; }},
      {{"--fullscreen"}, [](const LaunchOptions& o) { return o.fullscreen; }},
      {{"--record", "r.krs"}, [](const LaunchOptions& o) { return o.record == "r.krs"; }},
      {{"--demo-tour", "tour"}, [](const LaunchOptions& o) { return o.demo_tour == "tour"; }},
      {{"--help"}, [](const LaunchOptions& o) { return o.help; }},
      {{"--headless"}, [](const LaunchOptions& o) { return o.headless; }},
      {{"--dir", "d"}, [](const LaunchOptions& o) { return o.dir == "d"; }},
      {{"--frames", "3"}, [](const LaunchOptions& o) { return o.frames == 3u; }},
      {{"--script", "s"}, [](const LaunchOptions& o) { return o.script == "s"; }},
      {{"--shot", "1:a.png"}, [](const LaunchOptions& o) { return o.shots.size() == 1; }},
      {{"--shot", "end:z.png"},
       [](const LaunchOptions& o) { return o.shots.size() == 1 && o.shots[0].frame == kEndOfRun; }},
      {{"--export-text", "t"}, [](const LaunchOptions& o) { return o.export_text == "t"; }},
      {{"--wav", "w"}, [](const LaunchOptions& o) { return o.wav == "w"; }},
      {{"--seed", "4294967295"}, [](const LaunchOptions& o) { return o.seed == 4294967295u; }},
      {{"--no-mouse-driver"}, [](const LaunchOptions& o) { return !o.mouse_driver; }},
      {{"--no-card"}, [](const LaunchOptions& o) { return !o.card; }},
      {{"--no-lowpass"}, [](const LaunchOptions& o) { return !o.lowpass; }},
  };
  // Kept out of the table because --content is refused without --export-text, while each row there
  // gives one option alone.
  const LaunchParse both = ParseLaunchOptions({"--export-text", "t", "--content", "c.stf"});
  ASSERT_TRUE(both.ok()) << both.error;
  EXPECT_EQ(both.options.content, "c.stf");
  EXPECT_NE(LaunchUsage().find("  --content FILE"), std::string::npos);
  const std::string usage = LaunchUsage();
  for (const Case& c : cases) {
    const LaunchParse p = ParseLaunchOptions(c.args);
    ASSERT_TRUE(p.ok()) << c.args[0] << ": " << p.error;
    EXPECT_TRUE(c.set(p.options)) << c.args[0];
    EXPECT_FALSE(c.set(LaunchOptions{})) << c.args[0];
    EXPECT_TRUE(p.options.program_args.empty()) << c.args[0];
    // The two leading spaces tie the match to the start of a listed option. For options with a
    // value the space behind the name matters as well: "  --shot " cannot be satisfied by the
    // entry for --shot-dir.
    const std::string listed = "  " + c.args[0] + (c.args.size() > 1 ? " " : "");
    EXPECT_NE(usage.find(listed), std::string::npos) << c.args[0] << " missing from\n" << usage;
  }
  EXPECT_NE(usage.find("PROGRAM ARGS"), std::string::npos) << usage;
}

TEST(LaunchOptionsTest, RejectsBadOptionsInOneLine) {
  // A bad value is not healed by a good one after it, as with --frames x followed by --frames 2.
  // Flags refuse any value, even an empty one. The seed must fit 32 bits: 4294967295 is accepted
  // above, 4294967296 is one too many. A shot needs a frame number or the exact word end, then a
  // .png name with something before the extension. The last entry passes its length of 8 because
  // the string would otherwise stop at the zero byte and lose ".png".
  const std::vector<std::vector<std::string>> bad = {
      {"--frames"},
      {"--frames", "x"},
      {"--frames", "-3"},
      {"--frames", "0x10"},
      {"--frames", " 3"},
      {"--frames="},
      {"--frames", "x", "--frames", "2"},
      {"--shot", "a.png"},
      {"--shot", "12:"},
      {"--shot", "x:a.png"},
      {"--shot", "1:a.png", "--shot", "b.png"},
      {"--seed", "99999999999"},
      {"--seed", "4294967296"},
      {"--headless=yes"},
      {"--headless=true"},
      {"--help="},
      {"--bogus"},
      {"--bogus=1"},
      {"--demo-tour", "d", "--script", "s"},
      {"--shot", "ending:a.png"},
      {"--shot", "18446744073709551615:a.png"},
      {"--content", "c.stf"},  // only with --export-text
      {"--dir", ""},
      {"--dir="},
      {"--shot", "1:a.bmp"},
      {"--shot", "1:.png"},
      {"--shot", std::string("1:a\0.png", 8)},
  };
  for (const auto& args : bad) {
    const LaunchParse p = ParseLaunchOptions(args);
    EXPECT_FALSE(p.ok()) << args[0];
    // The message has to fit one line even when it concerns odd input.
    EXPECT_EQ(p.error.find('\n'), std::string::npos) << p.error;
  }
}

// -h asks for the help; a word after one dash is a misspelt option, refused with a hint.
TEST(LaunchOptionsTest, MisspeltOptionsAreRefusedWithAHint) {
  const LaunchParse help = ParseLaunchOptions({"-h"});
  ASSERT_TRUE(help.ok()) << help.error;
  EXPECT_TRUE(help.options.help);
  struct Case {
    std::vector<std::string> args;
    const char* hint;
  };
  // The hint names the nearest option without its value, so -dir=x leads to --dir. If no option is
  // close, it explains how to pass the word to the program instead. A single letter such as -x is
  // not treated this way; it starts the program's arguments.
  for (const Case& c : {Case{{"-headless"}, "did you mean --headless?"},
                        Case{{"--frames", "9", "-dir=x"}, "did you mean --dir?"},
                        Case{{"-nonsense", "/-"}, "program arguments go after --"}}) {
    const LaunchParse p = ParseLaunchOptions(c.args);
    EXPECT_FALSE(p.ok()) << c.args[0];
    EXPECT_NE(p.error.find(c.hint), std::string::npos) << p.error;
  }
}

TEST(LaunchOptionsTest, UltrasndComesFromTheHostOrTheDefault) {
  LaunchOptions o;
  // Returns the whole entry, name included, or an empty string if there is none. An entry with an
  // empty value would come back as "ULTRASND=", so the comparison with "" further down proves that
  // the variable is absent.
  auto find = [](const std::vector<std::string>& env) {
    for (const std::string& s : env) {
      if (s.rfind("ULTRASND=", 0) == 0) return s;
    }
    return std::string();
  };
  // The option wins over the host's value, and the host's value over the default; nullptr stands
  // for a host without the variable.
  EXPECT_EQ(find(EmulatedEnvironment(o, nullptr)), "ULTRASND=220,1,1,11,5");
  EXPECT_EQ(find(EmulatedEnvironment(o, "240,3,3,7,7")), "ULTRASND=240,3,3,7,7");
  o.ultrasnd = "260,1,1,5,5";
  EXPECT_EQ(find(EmulatedEnvironment(o, "240,3,3,7,7")), "ULTRASND=260,1,1,5,5");
  // Set but empty removes the variable, even though the host has one.
  o.ultrasnd = "";
  EXPECT_EQ(find(EmulatedEnvironment(o, "240,3,3,7,7")), "");

  struct Case {
    std::vector<std::string> env;
    std::uint16_t port;
  };
  // The digits up to the comma or the end are read as hexadecimal, so "240" becomes 240h. Values
  // that are not accepted, such as 300, 24 or 2A0, fall back to 220h, as does an environment
  // without the variable.
  const std::vector<Case> cases = {
      {{"ULTRASND=220,1,1,11,5"}, 0x220},
      {{"ULTRASND=240,1,1,11,5"}, 0x240},
      {{"ULTRASND=260"}, 0x260},
      {{"ULTRASND=250,1"}, 0x250},
      {{"ULTRASND=300,1,1,11,5"}, 0x220},
      {{"ULTRASND=24,1,1,11,5"}, 0x220},
      {{"ULTRASND=2A0,1"}, 0x220},
      {{"ULTRASND=abc"}, 0x220},
      {{"PATH=C:\\"}, 0x220},
      {{}, 0x220},
  };
  for (const Case& c : cases) {
    // The environment may be empty, so its first entry is only read for the message after a check.
    EXPECT_EQ(CardPortFor(c.env), c.port) << (c.env.empty() ? "" : c.env[0]);
  }
}

}  // namespace
}  // namespace host
