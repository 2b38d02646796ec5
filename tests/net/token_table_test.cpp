/*
 * Checks how a body is split at a separator into one shared token table. Tokenize fills the table
 * and returns the count, GetToken and TokenCount read it, and FreeTokens empties it.
 */
#include "net/token_table.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/message_box.h"

namespace tovrel {
namespace {

// Copies the tokens out, since the next Tokenize call refills the table.
std::vector<std::string> Tokens(const std::string& body, std::optional<std::string_view> separator) {
  const uint32_t count = Tokenize(body.data(), static_cast<uint32_t>(body.size()), separator);
  std::vector<std::string> tokens;
  for (uint32_t i = 0; i < count; ++i) tokens.emplace_back(GetToken(i));
  EXPECT_EQ(TokenCount(), count);
  return tokens;
}

struct TokenCase {
  const char* name;
  std::string body;
  std::optional<std::string_view> separator;
  std::vector<std::string> tokens;
};

TEST(TokenTableTest, Table) {
  using V = std::vector<std::string>;
  // A separator at the start gives an empty token, one at the end does not: ",a,,b," makes four.
  // In "aab" the first "a" begins a match for "ab" and the second breaks it without starting a new
  // one, so nothing is split. The zero-byte case passes its length of 7, or the literal would end
  // at the zero.
  const TokenCase cases[] = {
      {"crlf_lines", "a\r\nb\r\n", "\n", V{"a", "b"}},
      {"bare_lf_lines", "one\ntwo", "\n", V{"one", "two"}},
      {"cr_kept_for_other_separators", "a\r,b", ",", V{"a\r", "b"}},
      {"commas_with_empties", ",a,,b,", ",", V{"", "a", "", "b"}},
      {"two_character_separator", "ab::cd", "::", V{"ab", "cd"}},
      {"failed_match_not_retried", "aab", "ab", V{"aab"}},
      {"partial_separator_at_end", "xy:", "::", V{"xy:"}},
      {"separator_at_start", "::a", "::", V{"", "a"}},
      {"long_separator_between_empties", "<>|<>|", "<>|", V{"", ""}},
      {"stops_at_zero_byte", std::string("a,b\0c,d", 7), ",", V{"a", "b"}},
      {"empty_separator_splits_nothing", "a,b", "", V{"a,b"}},
      {"no_separator_text", "a,b", std::nullopt, V{}},
      {"empty_body", "", ",", V{}},
  };
  platform::ClearRecordedMessages();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Tokens(c.body, c.separator), c.tokens);
  }
  EXPECT_TRUE(platform::RecordedMessages().empty());
}

TEST(TokenTableTest, ManyTokensGrowTheTableAndIndexesPastTheEndAreEmpty) {
  std::string body;
  for (int i = 0; i < 1000; ++i) body += std::to_string(i) + ";";
  const auto tokens = Tokens(body, ";");
  ASSERT_EQ(tokens.size(), 1000u);
  EXPECT_EQ(tokens.front(), "0");
  EXPECT_EQ(tokens[577], "577");
  EXPECT_EQ(tokens.back(), "999");
  EXPECT_EQ(GetToken(1000), "");
  // The largest index would wrap to 0 if one were added to it.
  EXPECT_EQ(GetToken(UINT32_MAX), "");
}

TEST(TokenTableTest, TableKeepsItsOwnCopyUntilFreed) {
  std::string body = "left|right";
  ASSERT_EQ(Tokenize(body.data(), static_cast<uint32_t>(body.size()), "|"), 2u);
  // Ten characters over ten: tokens that pointed into the body would now read as x.
  body.assign("xxxxxxxxxx");
  EXPECT_EQ(GetToken(1), "right");
  FreeTokens();
  EXPECT_EQ(TokenCount(), 0u);
  EXPECT_EQ(GetToken(0), "");
}

}  // namespace
}  // namespace tovrel
