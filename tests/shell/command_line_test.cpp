/*
 * Checks how the program's argument words turn into options, an error text and the location to
 * open, and how paths beside the program are derived from its own path. Parsing reports bad input
 * through the error field of its result, so the tests look at that field before they rely on the
 * others. Everything runs on literal words and paths, with no program started.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/command_line.h"

namespace tovrel {
namespace {

TEST(CommandLineTest, OptionsAndTheConfiguration) {
  struct Case {
    const char* name;
    std::vector<std::string> words;
    std::optional<std::string> configuration;
    bool headless;
    std::string error;
  };
  // The zoom rows check only whether a value is accepted, from 1 to 8 and whole. The number that
  // was read is not compared here.
  const std::vector<Case> cases = {
      {"no argument starts the start application", {}, std::nullopt, false, ""},
      {"one location", {"orders.cfg"}, "orders.cfg", false, ""},
      {"two locations open none", {"a.cfg", "b.cfg"}, std::nullopt, false, ""},
      {"options are not the location", {"--headless", "--cache-dir", "/tmp/c", "orders.cfg"}, "orders.cfg", true, ""},
      {"option with =", {"--start-url=http://127.0.0.1/x.cfg"}, std::nullopt, false, ""},
      {"missing value", {"--cache-dir"}, std::nullopt, false, "--cache-dir needs a value"},
      {"unknown option", {"--fast"}, std::nullopt, false, "unknown option --fast"},
      {"screenshot only headless", {"--screenshot", "x.png"}, std::nullopt, false,
       "--screenshot and --actions need --headless"},
      {"zoom of a window", {"--zoom", "3", "a.cfg"}, "a.cfg", false, ""},
      {"zoom zero", {"--zoom", "0"}, std::nullopt, false, "--zoom takes a whole number from 1 to 8"},
      {"zoom past the largest", {"--zoom=9"}, std::nullopt, false, "--zoom takes a whole number from 1 to 8"},
      {"fractional zoom", {"--zoom", "1.5"}, std::nullopt, false, "--zoom takes a whole number from 1 to 8"},
      {"zoom with a unit", {"--zoom", "2x"}, std::nullopt, false, "--zoom takes a whole number from 1 to 8"},
  };
  for (const Case& c : cases) {
    CommandLine line = ParseCommandLine(c.words);
    EXPECT_EQ(line.error, c.error) << c.name;
    // After an error the remaining fields are left unchecked, so the nullopt and false in those
    // rows are mere fillers.
    if (!c.error.empty()) continue;
    // Two locations are no error, yet they yield no configuration, just as no location does.
    EXPECT_EQ(line.Configuration(), c.configuration) << c.name;
    EXPECT_EQ(line.headless, c.headless) << c.name;
  }
}

TEST(CommandLineTest, ValuesReachTheirFields) {
  // Mixes both spellings, a value as the next word and a value after an equals sign. The
  // --headless is needed, since --screenshot and --actions are refused without it.
  CommandLine line = ParseCommandLine({"--headless", "--screenshot", "shot.png", "--actions=run.txt", "--cache-dir",
                                       "c", "--start-url", "u", "--help", "--version"});
  ASSERT_EQ(line.error, "");
  EXPECT_EQ(line.screenshotFile, "shot.png");
  EXPECT_EQ(line.actionsFile, "run.txt");
  EXPECT_EQ(line.cacheDirectory, "c");
  EXPECT_EQ(line.startUrl, "u");
  EXPECT_TRUE(line.help);
  EXPECT_TRUE(line.version);
  EXPECT_TRUE(line.locations.empty());
}

TEST(CommandLineTest, LongLocationsAreCut) {
  CommandLine line = ParseCommandLine({std::string(300, 'a')});
  // The expected length is one less than kLocationCapacity, so the 300 characters must stay longer
  // than that for anything to be cut.
  EXPECT_EQ(line.Configuration(), std::string(kLocationCapacity - 1, 'a'));
}

TEST(CommandLineTest, StartApplicationFileBesideTheProgram) {
  EXPECT_EQ(OverridePathFor("/opt/tovrel/bin/tovrel"), "/opt/tovrel/bin/ApplicationMenu.xml");
  EXPECT_EQ(ProgramDirectory("/opt/tovrel/bin/tovrel"), "/opt/tovrel/bin/");
  // A program path without a slash names no folder, so both results are empty rather than a path
  // relative to the working directory.
  EXPECT_EQ(OverridePathFor("tovrel"), "");
  EXPECT_EQ(ProgramDirectory("tovrel"), "");
}

}  // namespace
}  // namespace tovrel
