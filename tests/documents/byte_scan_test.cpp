#include "documents/byte_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tovrel::scan {
namespace {

// Each scanner against the plain byte-by-byte rule it stands for: every byte
// value but NUL placed at every position of buffers long enough to take the
// short, the 16-byte and the tail paths, with the buffer ending right after
// the NUL that ends the text.
TEST(ByteScan, EveryScannerAgreesWithItsRule) {
  using Scanner = char* (*)(char*, char*);
  const struct {
    const char* name;
    Scanner scan;
    bool (*stops)(char);
    char filler;  // a byte the run goes through
  } scanners[] = {
      {"value stop", FindValueStop, [](char c) { return c == '"' || c == '&'; }, 'v'},
      {"name end", FindNameEnd, [](char c) { return c == ' ' || c == '>' || c == '/'; }, 'n'},
      {"alnum", SkipAlnum, [](char c) { return !IsAlnum(c); }, 'a'},
      {"spaces", SkipSpaces, [](char c) { return c != ' '; }, ' '},
      {"less", FindLess, [](char c) { return c == '<'; }, 'x'},
  };
  for (const auto& s : scanners) {
    SCOPED_TRACE(s.name);
    for (int length : {1, 15, 16, 17, 31, 32, 33, 40, 49}) {
      for (int position = 0; position < length; ++position) {
        for (int byte = 1; byte < 256; ++byte) {
          // The text and its NUL, and nothing after it, so that a read past them shows.
          std::vector<char> buffer(static_cast<size_t>(length), s.filler);
          buffer[static_cast<size_t>(position)] = static_cast<char>(byte);
          buffer.push_back(0);
          char* begin = buffer.data();
          char* end = begin + length;
          char* expected = s.stops(static_cast<char>(byte)) ? begin + position : end;
          ASSERT_EQ(s.scan(begin, end), expected) << "length " << length << " position " << position << " byte " << byte;
        }
      }
    }
    char empty = 0;
    EXPECT_EQ(s.scan(&empty, &empty), &empty);
  }
}

TEST(ByteScan, LineFeedsAreCountedOnlyBeforeTheLess) {
  const struct {
    std::string text;
    size_t less;  // position of the first "<", or the length when none
    int lines;
  } cases[] = {
      {"", 0, 0},
      {"\n\n<\n", 2, 2},
      {std::string(15, '\n') + "<", 15, 15},
      {std::string(16, '\n') + "<\n\n", 16, 16},
      {"abc\ndef\nghi\njkl\nmno\npqr\n<stu\nvwx\n", 24, 6},
      {std::string(40, '\n'), 40, 40},
      {"   \n" + std::string(30, ' ') + "\n" + std::string(3, ' ') + "<", 38, 2},
  };
  for (const auto& c : cases) {
    std::vector<char> buffer(c.text.begin(), c.text.end());
    buffer.push_back(0);
    int lines = 0;
    char* found = FindLessCountingLines(buffer.data(), buffer.data() + buffer.size() - 1, &lines);
    EXPECT_EQ(static_cast<size_t>(found - buffer.data()), c.less) << c.text;
    EXPECT_EQ(lines, c.lines) << c.text;
  }
}

TEST(ByteScan, CountBits16) {
  for (unsigned x : {0u, 1u, 0x8000u, 0xffffu, 0x5555u, 0x1234u}) {
    EXPECT_EQ(CountBits16(x), __builtin_popcount(x)) << x;
  }
}

}  // namespace
}  // namespace tovrel::scan
