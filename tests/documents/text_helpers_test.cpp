/*
 * Pins the exact output of the text helpers: the conversion of document text into the text a
 * control shows, the doubling of ampersands, and a copy cut to its buffer. The conversion has two
 * forms, one filling a caller's buffer and one returning a string, and each table row must give
 * the same text through both.
 */
#include <gtest/gtest.h>

#include <string>

#include "documents/dom_tree.h"

namespace tovrel {
namespace {

TEST(TextHelpers, ToControlText) {
  const struct {
    const char* label;
    std::string in;
    Escapes escapes;
    // Counts the ending NUL, so 4 leaves room for three characters of "abcdef".
    size_t capacity;
    std::string out;
  } cases[] = {
      {"line feed", "a\nb", Escapes::kInterpret, 64, "a\r\nb"},
      {"carriage return swallows its line feed", "a\r\nb\rc", Escapes::kInterpret, 64, "a\r\nb\r\nc"},
      {"field and record separators", "a\x1c" "b\x1d" "c", Escapes::kInterpret, 64, "a\r\nb|c"},
      {"backslash n", "a\\nb", Escapes::kInterpret, 64, "a\r\nb"},
      {"backslash n raw", "a\\nb", Escapes::kRaw, 64, "a\\nb"},
      {"doubled backslash", "a\\\\b", Escapes::kInterpret, 64, "a\\b"},
      {"other escape dropped", "a\\tb\\\"c", Escapes::kInterpret, 64, "abc"},
      {"trailing backslash ends", "ab\\", Escapes::kInterpret, 64, "ab"},
      {"trailing backslash raw", "ab\\", Escapes::kRaw, 64, "ab\\"},
      {"stops at capacity", "abcdef", Escapes::kInterpret, 4, "abc"},
      {"line end cut by capacity", "ab\ncd", Escapes::kInterpret, 4, "ab\r"},
      {"NUL ends the text", std::string("ab\0cd", 5), Escapes::kInterpret, 64, "ab"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Starts full of Z with no NUL inside, so a conversion that forgot its terminator would read
    // back with extra characters.
    std::string buffer(c.capacity, 'Z');
    ASSERT_EQ(ToControlText(c.in, buffer.data(), c.capacity, c.escapes), kOk);
    EXPECT_EQ(std::string(buffer.c_str()), c.out);
    EXPECT_EQ(ToControlText(c.in, c.capacity, c.escapes), c.out);
  }
  char buffer[4] = "xyz";
  // Empty text is a failure here, not an empty result, and so is a buffer without room for the
  // NUL.
  EXPECT_EQ(ToControlText("", buffer, sizeof buffer, Escapes::kInterpret), kFailed);
  EXPECT_EQ(ToControlText("abc", buffer, 0, Escapes::kInterpret), kFailed);
}

TEST(TextHelpers, DoubleAmpersandsAndCopyBounded) {
  EXPECT_EQ(DoubleAmpersands("Save & Exit &&"), "Save && Exit &&&&");
  EXPECT_EQ(DoubleAmpersands(""), "");

  char buffer[5] = "xxxx";
  CopyBounded("abcdefg", buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "abcd");
  CopyBounded(nullptr, buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "");
  CopyBounded("ab", buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "ab");
  // A capacity of one holds the NUL alone.
  CopyBounded("ab", buffer, 1);
  EXPECT_STREQ(buffer, "");
}

}  // namespace
}  // namespace tovrel
