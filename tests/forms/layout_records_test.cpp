// The stored bytes of "Layout!", "CompBounds!" and "BorderData".
#include "forms/layout_records.h"

#include <gtest/gtest.h>

#include <cstring>

namespace tovrel {
namespace {

// Puts the word together byte by byte, so the result does not depend on the host's byte order. The
// top byte is cast first because shifting a value of 0x80 or more by 24 does not fit a signed int.
// The caller must leave four readable bytes at offset.
uint32_t U32At(const uint8_t* bytes, size_t offset) {
  return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
         static_cast<uint32_t>(bytes[offset + 3]) << 24;
}

// Gives the arrays different number ranges, so a value stored in the wrong array or slot is
// noticed. The negative columnX values test the sign, and steps of 0.25 are exact in binary, so
// weights can be compared for equality.
LayoutInfo SampleLayout() {
  LayoutInfo info;
  info.computed = 1;
  info.preferredWidth = 100;
  info.preferredHeight = 19;
  info.targetWidth = 240;
  info.targetHeight = 260;
  info.columns = 12;
  info.rows = 24;
  for (int i = 0; i < kMaxGridColumns; ++i) {
    info.columnX[i] = -i;
    info.columnWidth[i] = 1000 + i;
    info.columnWeight[i] = i * 0.25;
  }
  for (int j = 0; j < kMaxGridRows; ++j) {
    info.rowY[j] = 7 * j;
    info.rowHeight[j] = 2000 + j;
    info.rowWeight[j] = j;
  }
  return info;
}

TEST(LayoutRecords, LayoutInfoHasItsFieldsAtTheirOffsetsLittleEndian) {
  LayoutInfo info = SampleLayout();
  auto bytes = EncodeLayoutInfo(info);
  ASSERT_EQ(bytes.size(), 616u);
  struct Field {
    size_t offset;
    uint32_t value;
  };
  // The offsets follow from the array sizes: nine words take 36 bytes, 12 columnX end at 84, 24
  // rowY at 180, 12 columnWidth at 228 and 24 rowHeight at 324. A zero word then puts the weights
  // at 328, a multiple of 8; 12 doubles end at 424 and 24 more at 616.
  const Field fields[] = {
      {0, 1},       {4, 100},           {8, 19},          {12, 240},        {16, 260},
      {20, 0},      {24, 0},            {28, 12},         {32, 24},         {36 + 4 * 11, uint32_t(-11)},
      {84 + 4 * 23, 7 * 23}, {180, 1000}, {180 + 4 * 11, 1011}, {228 + 4 * 23, 2023}, {324, 0},
  };
  for (const Field& f : fields) EXPECT_EQ(U32At(bytes.data(), f.offset), f.value) << f.offset;
  double weight = 0;
  std::memcpy(&weight, bytes.data() + 328 + 8 * 3, 8);  // the build host is little-endian
  EXPECT_EQ(weight, 0.75);
  std::memcpy(&weight, bytes.data() + 424 + 8 * 23, 8);
  EXPECT_EQ(weight, 23.0);
}

TEST(LayoutRecords, LayoutInfoRoundTripsAndRejectsShortRecords) {
  LayoutInfo info = SampleLayout();
  auto bytes = EncodeLayoutInfo(info);
  LayoutInfo back;
  ASSERT_TRUE(DecodeLayoutInfo(bytes.data(), bytes.size(), &back));
  // Comparing the encoded bytes again checks all stored fields at once.
  EXPECT_EQ(EncodeLayoutInfo(back), bytes);
  EXPECT_FALSE(DecodeLayoutInfo(bytes.data(), 615, &back));
  EXPECT_FALSE(DecodeLayoutInfo(bytes.data(), 0, &back));
}

TEST(LayoutRecords, StoredLayoutWithCountsPastTheGridIsCutToTheGrid) {
  auto bytes = EncodeLayoutInfo(SampleLayout());
  // The column count becomes 0x7f0000ff. Decoding still succeeds but cuts both counts, so loops
  // that run up to columns or rows stay inside the arrays.
  bytes[28] = 0xff;  // columns 0x...ff
  bytes[31] = 0x7f;
  bytes[32] = 200;   // rows
  LayoutInfo back;
  ASSERT_TRUE(DecodeLayoutInfo(bytes.data(), bytes.size(), &back));
  EXPECT_EQ(back.columns, 12u);
  EXPECT_EQ(back.rows, 24u);
}

TEST(LayoutRecords, BoundsAreFourSignedWords) {
  ComponentBounds bounds{-3, 5, 240, 2147483647};
  auto bytes = EncodeBounds(bounds);
  EXPECT_EQ(U32At(bytes.data(), 0), uint32_t(-3));
  // The encoder writes the full value; the cap is applied on reading.
  EXPECT_EQ(U32At(bytes.data(), 12), 2147483647u);
  ComponentBounds back;
  ASSERT_TRUE(DecodeBounds(bytes.data(), 16, &back));
  // Read back within the range the layout can add up.
  EXPECT_EQ(back, (ComponentBounds{-3, 5, 240, 1 << 24}));
  EXPECT_FALSE(DecodeBounds(bytes.data(), 15, &back));
}

TEST(LayoutRecords, BorderInfoKeepsTitlesBelowEightyCharacters) {
  BorderInfo info;
  info.borderType = 2;
  info.leftInset = info.topInset = info.rightInset = info.bottomInset = 3;
  info.lineWidth = 3;
  info.ownerRef = 0;
  // The longest title that fits: 79 characters and a NUL fill the 80 bytes from offset 28 to 107.
  info.borderTitle = std::string(79, 't');
  auto bytes = EncodeBorderInfo(info);
  ASSERT_EQ(bytes.size(), 108u);
  EXPECT_EQ(U32At(bytes.data(), 0), 2u);
  EXPECT_EQ(U32At(bytes.data(), 20), 3u);
  EXPECT_EQ(bytes[28], 't');
  EXPECT_EQ(bytes[107], 0);
  BorderInfo back;
  ASSERT_TRUE(DecodeBorderInfo(bytes.data(), bytes.size(), &back));
  EXPECT_EQ(back.borderTitle, info.borderTitle);
  EXPECT_EQ(back.lineWidth, 3);

  // With 80 characters there is no room for the NUL, and the title comes back empty instead of cut
  // to 79.
  info.borderTitle = std::string(80, 't');
  bytes = EncodeBorderInfo(info);
  ASSERT_TRUE(DecodeBorderInfo(bytes.data(), bytes.size(), &back));
  EXPECT_EQ(back.borderTitle, "");

  // The decoder must not search for the end of the title beyond the record, so a title without a
  // NUL reads as empty.
  std::memset(bytes.data() + 28, 'x', 80);  // no NUL inside the title's bytes
  ASSERT_TRUE(DecodeBorderInfo(bytes.data(), bytes.size(), &back));
  EXPECT_EQ(back.borderTitle, "");
  EXPECT_FALSE(DecodeBorderInfo(bytes.data(), 107, &back));
}

}  // namespace
}  // namespace tovrel
