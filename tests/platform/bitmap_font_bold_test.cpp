// The bold face made from the device's bitmap-only font file. How it draws is
// checked with pixels in the window-system tests; here, what it reads.
#include "platform/bitmap_font_bold.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/qt/qt_window_system.h"

namespace tovrel::platform {
namespace {

std::string DeviceFontBytes() {
  std::ifstream in(kDeviceFontFile, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

uint32_t U32At(const std::string& bytes, size_t at) {
  return uint32_t{static_cast<uint8_t>(bytes[at])} << 24 | uint32_t{static_cast<uint8_t>(bytes[at + 1])} << 16 |
         uint32_t{static_cast<uint8_t>(bytes[at + 2])} << 8 | static_cast<uint8_t>(bytes[at + 3]);
}

TEST(BitmapFontBold, TheDeviceFaceGetsABoldThatReadsAgain) {
  const std::string font = DeviceFontBytes();
  if (font.empty()) GTEST_SKIP() << kDeviceFontFile << " is not installed";
  std::optional<std::string> bold = MakeBoldBitmapFont(font);
  ASSERT_TRUE(bold.has_value());
  // Every glyph is one column wider, so the bitmaps grow; the whole file sums
  // to the magic number its head table promises.
  EXPECT_GT(bold->size(), font.size());
  uint32_t sum = 0;
  for (size_t i = 0; i + 4 <= bold->size(); i += 4) sum += U32At(*bold, i);
  EXPECT_EQ(bold->size() % 4, 0u);
  EXPECT_EQ(sum, 0xB1B0AFBAu);
  EXPECT_NE(bold->find(std::string("\0B\0o\0l\0d", 8)), std::string::npos);  // its style name
  // What it writes, it reads: emboldening the bold again works too.
  std::optional<std::string> bolder = MakeBoldBitmapFont(*bold);
  ASSERT_TRUE(bolder.has_value());
  EXPECT_GT(bolder->size(), bold->size());
}

TEST(BitmapFontBold, DamagedOrForeignFilesGiveNothing) {
  const std::string font = DeviceFontBytes();
  if (font.empty()) GTEST_SKIP() << kDeviceFontFile << " is not installed";
  EXPECT_FALSE(MakeBoldBitmapFont("").has_value());
  EXPECT_FALSE(MakeBoldBitmapFont(std::string(12, '\0')).has_value());
  EXPECT_FALSE(MakeBoldBitmapFont("not a font at all, just some text").has_value());
  // Cut anywhere, the file loses a table or part of one.
  for (size_t cut = 0; cut < font.size(); cut += 331) {
    EXPECT_FALSE(MakeBoldBitmapFont(std::string_view(font).substr(0, cut)).has_value()) << cut;
  }
  // A table that claims to reach past the end of the file.
  std::string bytes = font;
  bytes[12 + 12] = '\x7f';
  EXPECT_FALSE(MakeBoldBitmapFont(bytes).has_value());
  // Random bytes over the bitmap tables never read outside the file (the
  // sanitizers watch); most such files are refused.
  uint32_t seed = 12345;
  for (int round = 0; round < 200; ++round) {
    std::string noisy = font;
    for (int k = 0; k < 40; ++k) {
      seed = seed * 1103515245 + 12345;
      noisy[(seed >> 8) % noisy.size()] = static_cast<char>(seed >> 24);
    }
    (void)MakeBoldBitmapFont(noisy);
  }
}

}  // namespace
}  // namespace tovrel::platform
