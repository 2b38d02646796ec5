/*
 * Checks the conversions between Unicode and the eight-bit text of three code pages, first byte by
 * byte against known pairs, then as whole strings through UTF-8 and back. A conversion called
 * without a page uses the device's page, which is a global setting, so the test that changes it
 * also puts it back.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/code_page.h"

namespace tovrel::platform {
namespace {

// One pair that must hold in both directions: the byte gives the character, and the character
// gives the byte.
struct Mapping {
  CodePage page;
  unsigned char byte;
  char32_t character;
};

// The upper halves where the pages differ from ISO-8859-1, and the bytes a
// page leaves undefined, which stand for the control character of their number.
constexpr Mapping kMappings[] = {
    {CodePage::kWestern, 0x80, U'€'},     {CodePage::kWestern, 0x82, U'‚'},
    {CodePage::kWestern, 0x85, U'…'},     {CodePage::kWestern, 0x8A, U'Š'},
    {CodePage::kWestern, 0x8C, U'Œ'},     {CodePage::kWestern, 0x91, U'‘'},
    {CodePage::kWestern, 0x92, U'’'},     {CodePage::kWestern, 0x93, U'“'},
    {CodePage::kWestern, 0x94, U'”'},     {CodePage::kWestern, 0x96, U'–'},
    {CodePage::kWestern, 0x97, U'—'},     {CodePage::kWestern, 0x99, U'™'},
    {CodePage::kWestern, 0x9F, U'Ÿ'},     {CodePage::kWestern, 0xA0, U'\u00A0'},
    {CodePage::kWestern, 0xE9, U'é'},     {CodePage::kWestern, 0xFF, U'ÿ'},
    {CodePage::kWestern, 0x81, U'\u0081'}, {CodePage::kWestern, 0x8D, U'\u008D'},
    {CodePage::kWestern, 0x8F, U'\u008F'}, {CodePage::kWestern, 0x90, U'\u0090'},
    {CodePage::kWestern, 0x9D, U'\u009D'},
    {CodePage::kCentralEuropean, 0x80, U'€'}, {CodePage::kCentralEuropean, 0x8A, U'Š'},
    {CodePage::kCentralEuropean, 0x9A, U'š'}, {CodePage::kCentralEuropean, 0xA5, U'Ą'},
    {CodePage::kCentralEuropean, 0xB9, U'ą'}, {CodePage::kCentralEuropean, 0xE8, U'č'},
    {CodePage::kCentralEuropean, 0xF8, U'ř'}, {CodePage::kCentralEuropean, 0x81, U'\u0081'},
    {CodePage::kCyrillic, 0x88, U'€'},    {CodePage::kCyrillic, 0xA8, U'Ё'},
    {CodePage::kCyrillic, 0xC0, U'А'},    {CodePage::kCyrillic, 0xFF, U'я'},
    {CodePage::kCyrillic, 0x98, U'\u0098'},
};

TEST(CodePageTest, BytesBecomeTheirPagesCharactersAndBack) {
  for (const Mapping& m : kMappings) {
    SCOPED_TRACE(std::to_string(static_cast<int>(m.page)) + " byte " + std::to_string(m.byte));
    EXPECT_EQ(ByteToCharacter(m.byte, m.page), m.character);
    // Where char is signed, byte 0x80 would compare as -128 and not as 128 without the cast.
    EXPECT_EQ(static_cast<unsigned char>(CharacterToByte(m.character, m.page)), m.byte);
  }
}

TEST(CodePageTest, EveryByteSurvivesTheRoundTripInEveryPage) {
  for (CodePage page : {CodePage::kCentralEuropean, CodePage::kCyrillic, CodePage::kWestern}) {
    std::string all;
    // The counter is an int because an unsigned char could never reach 256. Byte 0 is included, so
    // the conversions must go by length and not stop at a zero.
    for (int byte = 0; byte < 256; ++byte) all.push_back(static_cast<char>(byte));
    const std::string utf8 = EightBitToUtf8(all, page);
    EXPECT_TRUE(IsUtf8(utf8));
    EXPECT_EQ(Utf8ToEightBit(utf8, page), all) << static_cast<int>(page);
  }
}

TEST(CodePageTest, CharactersAPageLacksBecomeAQuestionMark) {
  struct Case {
    CodePage page;
    const char* utf8;
    const char* bytes;
  };
  // One question mark stands for a whole character, not for each of its bytes: the second case has
  // 2 + 3 + 4 = 9 bytes and gives three marks. The euro sign is byte 0x80 in two of the pages but
  // 0x88 in the Cyrillic one.
  const Case cases[] = {
      {CodePage::kWestern, "a€“q”é", "a\x80\x93q\x94\xE9"},
      {CodePage::kWestern, "Ж中😀", "???"},
      {CodePage::kCyrillic, "é€Ж", "?\x88\xC6"},
      {CodePage::kCentralEuropean, "čé€Ж", "\xE8\xE9\x80?"},
      // Bytes that begin no well-formed sequence stand for themselves.
      {CodePage::kWestern, "caf\xE9 \xC3", "caf\xE9 \xC3"},
      {CodePage::kWestern, "\xED\xA0\x80", "\xED\xA0\x80"},  // a surrogate's encoding
      {CodePage::kWestern, "\xC0\xAF", "\xC0\xAF"},          // overlong
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(Utf8ToEightBit(c.utf8, c.page), c.bytes);
  }
  // 0xE9 opens a three-byte sequence, but the text ends right after it.
  EXPECT_FALSE(IsUtf8("caf\xE9"));
  EXPECT_EQ(EightBitToUtf8("a\x80\x93q\x94\xE9", CodePage::kWestern), "a€“q”é");
}

TEST(CodePageTest, OnlyTheReadersPagesAreKnownAndTheWesternOneIsTheDefault) {
  EXPECT_EQ(DeviceCodePage(), CodePage::kWestern);
  EXPECT_EQ(CodePageNumbered(1250), CodePage::kCentralEuropean);
  EXPECT_EQ(CodePageNumbered(1251), CodePage::kCyrillic);
  EXPECT_EQ(CodePageNumbered(1252), CodePage::kWestern);
  for (int number : {0, 437, 1253, 65001}) EXPECT_EQ(CodePageNumbered(number), std::nullopt) << number;
  SetDeviceCodePage(CodePage::kCyrillic);
  EXPECT_EQ(EightBitToUtf8("\xC0"), "А");
  // Restores the default for the tests that follow. The check above is an EXPECT, so this line
  // runs even if it fails.
  SetDeviceCodePage(kDefaultCodePage);
  EXPECT_EQ(EightBitToUtf8("\xC0"), "À");
}

}  // namespace
}  // namespace tovrel::platform
