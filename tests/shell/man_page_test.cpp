#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "shell/command_line.h"

namespace tovrel {
namespace {

std::set<std::string> Options(const std::string& text, const std::regex& pattern) {
  std::set<std::string> found;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it) {
    found.insert((*it)[1]);
  }
  return found;
}

// The manual page documents exactly the options --help lists.
TEST(ManPageTest, ListsTheOptionsOfTheHelpText) {
  std::ifstream in(TOVREL_SOURCE_DIR "/docs/tovrel.1");
  ASSERT_TRUE(in) << "docs/tovrel.1 is missing";
  std::ostringstream page;
  page << in.rdbuf();
  const std::set<std::string> help = Options(UsageText("tovrel"), std::regex(R"(\n  --([a-z-]+))"));
  const std::set<std::string> manual = Options(page.str(), std::regex(R"(\n\.TP\n\\fB\\-\\-((?:[a-z]|\\-)+)\\fR)"));
  std::set<std::string> unescaped;
  for (std::string option : manual) {
    std::string plain;
    for (size_t i = 0; i < option.size(); ++i) {
      if (option[i] != '\\') plain += option[i];
    }
    unescaped.insert(plain);
  }
  EXPECT_FALSE(help.empty());
  EXPECT_EQ(unescaped, help);
}

}  // namespace
}  // namespace tovrel
