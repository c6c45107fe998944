#include "host/launch_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace host {
namespace {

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

TEST(LaunchOptionsTest, RejectsBadOptions) {
  const std::vector<std::vector<std::string>> bad = {
      {"--frames"},
      {"--frames", "x"},
      {"--frames", "-3"},
      {"--shot", "a.png"},
      {"--shot", "12:"},
      {"--shot", "x:a.png"},
      {"--seed", "99999999999"},
      {"--headless=yes"},
      {"--bogus"},
      {"--demo-tour", "d", "--script", "s"},
  };
  for (const auto& args : bad) {
    EXPECT_FALSE(ParseLaunchOptions(args).ok()) << args[0];
  }
}

TEST(LaunchOptionsTest, UltrasndComesFromTheHostOrTheDefault) {
  LaunchOptions o;
  auto find = [](const std::vector<std::string>& env) {
    for (const std::string& s : env) {
      if (s.rfind("ULTRASND=", 0) == 0) return s;
    }
    return std::string();
  };
  EXPECT_EQ(find(EmulatedEnvironment(o, nullptr)), "ULTRASND=220,1,1,11,5");
  EXPECT_EQ(find(EmulatedEnvironment(o, "240,3,3,7,7")), "ULTRASND=240,3,3,7,7");
  o.ultrasnd = "260,1,1,5,5";
  EXPECT_EQ(find(EmulatedEnvironment(o, "240,3,3,7,7")), "ULTRASND=260,1,1,5,5");
  o.ultrasnd = "";
  EXPECT_EQ(find(EmulatedEnvironment(o, "240,3,3,7,7")), "");

  struct Case {
    std::vector<std::string> env;
    std::uint16_t port;
  };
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
    EXPECT_EQ(CardPortFor(c.env), c.port) << (c.env.empty() ? "" : c.env[0]);
  }
}

}  // namespace
}  // namespace host
