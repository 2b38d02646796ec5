// The 6-bit text form of picture bytes and its inverse.
#include "media/image_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace tovrel {
namespace {

// One row for either direction: the encoding table turns bytes into text, while the decoding table
// keeps the characters to read in bytes and the expected result in text.
struct TextCase {
  const char* what;
  std::string bytes;
  std::string text;
};

// The group 12 34 56 splits into the values 4, 35, 17 and 22; adding 32 to each gives $, C, 1 and
// 6.
TEST(EncodeImageData, GivesTheCharactersOfEachSixBits) {
  const TextCase cases[] = {
      {"nothing", "", ""},
      {"three zero bytes", std::string(3, '\0'), "    "},
      {"one byte 0xFF drops the filler character", "\xFF", "_P "},
      {"two bytes", "\xFF\xFF", "__\\"},
      {"three bytes 0xFF", "\xFF\xFF\xFF", "____"},
      {"bit order across a group", "\x12\x34\x56", "$C16"},
      {"four bytes: one group and three characters", "\x12\x34\x56\x80", "$C16@  "},
  };
  for (const TextCase& c : cases) EXPECT_EQ(EncodeImageData(c.bytes), c.text) << c.what;
}

TEST(EncodeImageData, LengthFollowsTheOutputArea) {
  for (size_t n = 0; n <= 12; ++n) {
    // A leftover of one or two bytes takes three characters either way: 4 bytes give 4 + 3 = 7,
    // and so do 5.
    size_t wanted = n % 3 == 0 ? 4 * n / 3 : 4 * (n / 3) + 3;
    EXPECT_EQ(EncodeImageData(std::string(n, 'x')).size(), wanted) << n << " bytes";
  }
}

TEST(DecodeImageData, InvertsEncodeImageData) {
  // The fixed seed gives the same bytes on each run, so a failing length can be repeated.
  std::mt19937 random(7);
  for (size_t n = 0; n <= 40; ++n) {
    std::string bytes(n, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    std::vector<char> decoded = DecodeImageData(EncodeImageData(bytes));
    std::string expected = bytes;
    // A text of 4k + 3 characters stands for 3k + 1 or 3k + 2 bytes alike.
    if (n % 3 == 1) expected += '\0';
    EXPECT_EQ(std::string(decoded.begin(), decoded.end()), expected) << n << " bytes";
  }
}

// A character counts as its code minus 32, modulo 64: 0x9F gives 127, whose low six bits are 63,
// as for an underscore.
TEST(DecodeImageData, ReadsOnlyTheLowSixBitsOfEachCharacter) {
  const TextCase cases[] = {
      {"a lone last character gives no byte", "A", ""},
      {"two characters give one byte", "_P", "\xFF"},
      {"a backquote counts as a space", "````", std::string(3, '\0')},
      {"characters above the alphabet wrap", "\x9F\x9F\x9F\x9F", "\xFF\xFF\xFF"},
  };
  for (const TextCase& c : cases) {
    std::vector<char> decoded = DecodeImageData(c.bytes);
    EXPECT_EQ(std::string(decoded.begin(), decoded.end()), c.text) << c.what;
  }
}

}  // namespace
}  // namespace tovrel
