// The dump tool reads the layout's stored records as the forms write them.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "forms/layout_records.h"
#include "tools/dump/hidden_records.h"

namespace tovrel {
namespace {

// Encodes layout, border and bounds records with the forms' own encoders and checks the text that
// dump::DecodeHiddenRecord makes of the bytes. The attribute name passed in picks the shape, and
// the size decides whether there is enough to read: a record cut short gives nullopt, a longer one
// is read from its front. Grid figures are listed up to the counts in use, so columnX[5] stays out
// when columns is 2. A figure out of range appears as the value in use, with the stored one in
// brackets.
TEST(DumpRecords, LayoutShowsTheGridInUse) {
  LayoutInfo info;
  info.computed = 1;
  info.preferredWidth = 100;
  info.preferredHeight = 19;
  info.targetWidth = 150;
  info.targetHeight = 30;
  info.columns = 2;
  info.rows = 1;
  info.columnX[1] = 40;
  info.rowY[0] = 5;
  info.columnWidth[0] = 40;
  info.columnWidth[1] = 110;
  info.rowHeight[0] = 19;
  info.columnWeight[1] = 1;
  info.columnX[5] = 999;  // beyond the columns in use: not shown
  auto bytes = EncodeLayoutInfo(info);
  EXPECT_EQ(dump::DecodeHiddenRecord("Layout!", bytes.data(), bytes.size()),
            "computed 1 preferred 100x19 target 150x30 columns 2 rows 1 columnX 0,40 rowY 5 "
            "columnWidth 40,110 rowHeight 19 columnWeight 0,1 rowWeight 0");
  EXPECT_EQ(dump::DecodeHiddenRecord("Layout!", bytes.data(), 615), std::nullopt);
}

TEST(DumpRecords, BorderShowsTypeInsetsAndTitle) {
  BorderInfo info;
  info.borderType = 2;
  info.leftInset = info.topInset = info.rightInset = info.bottomInset = 3;
  info.lineWidth = 3;
  info.borderTitle = "Box";
  auto bytes = EncodeBorderInfo(info);
  EXPECT_EQ(dump::DecodeHiddenRecord("BorderData", bytes.data(), bytes.size()),
            "type 2 insets 3,3,3,3 lineWidth 3 title \"Box\"");
  // 100 bytes are too few for a border record, so the whole decode is refused and no partial text
  // comes back.
  EXPECT_EQ(dump::DecodeHiddenRecord("BorderData", bytes.data(), 100), std::nullopt);
}

template <size_t N>
std::vector<unsigned char> Bytes(const std::array<uint8_t, N>& record, size_t extra = 0) {
  std::vector<unsigned char> bytes(record.begin(), record.end());
  // The filler goes after the N record bytes; 0xee rather than zero makes it show in the text if
  // the decoder reads past the record.
  bytes.resize(N + extra, 0xee);
  return bytes;
}

// Figures a store holds that the forms read otherwise (outside input: a
// damaged or hand-made store) are shown as the forms use them, the stored
// figure beside; a record longer than its shape is read from its first bytes,
// as the forms read it.
TEST(DumpRecords, AFigureTheFormsReadOtherwiseShowsTheStoredOneBeside) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  LayoutInfo layout;
  layout.computed = 1;
  layout.preferredWidth = kMax;
  layout.preferredHeight = 19;
  // One more than the twelve columns a grid can use: the count is read as 12, and each column list
  // in the expected text has twelve entries.
  layout.columns = 13;
  layout.rows = 1;
  layout.columnX[1] = kMax;
  layout.rowHeight[0] = -(1 << 24);  // at the cap: read as it is
  layout.columnWeight[0] = -1;
  layout.columnWeight[1] = std::numeric_limits<double>::quiet_NaN();
  layout.columnWeight[2] = 2e6;
  // Negative zero equals zero in a plain comparison, yet the expected text is 0 (stored -0), so
  // the sign has to count as a difference.
  layout.columnWeight[3] = -0.0;
  layout.columnWeight[4] = 0.5;

  BorderInfo wide;
  wide.borderType = kBorderTypeLine;
  // For a line border the insets follow the line width in use: 5000 is cut to 1000, and the four
  // insets stored as 0 are shown as 1000 too.
  wide.lineWidth = 5000;
  wide.borderTitle = "T";
  BorderInfo other;
  other.borderType = 1;
  other.leftInset = other.topInset = other.rightInset = other.bottomInset = 4;
  other.lineWidth = -3;

  struct Case {
    const char* what;
    const char* name;
    std::vector<unsigned char> bytes;
    const char* expected;
  };
  const Case cases[] = {
      {"bounds past the pixel cap", kBoundsAttribute,
       Bytes(EncodeBounds({kMin, -(1 << 24), (1 << 24) + 1, kMax})),
       "-16777216 (stored -2147483648) -16777216 16777216 (stored 16777217) 16777216 (stored 2147483647)"},
      {"a longer bounds record", kContentBoundsAttribute, Bytes(EncodeBounds({0, 0, 240, 280}), 4), "0 0 240 280"},
      {"counts, pixels and weights of a grid", kLayoutAttribute, Bytes(EncodeLayoutInfo(layout)),
       "computed 1 preferred 16777216 (stored 2147483647)x19 target 0x0 columns 12 (stored 13) rows 1 "
       "columnX 0,16777216 (stored 2147483647),0,0,0,0,0,0,0,0,0,0 rowY 0 "
       "columnWidth 0,0,0,0,0,0,0,0,0,0,0,0 rowHeight -16777216 "
       "columnWeight 0 (stored -1),0 (stored nan),1e+06 (stored 2e+06),0 (stored -0),0.5,0,0,0,0,0,0,0 rowWeight 0"},
      {"a line border too wide, its insets not stored", kBorderAttribute, Bytes(EncodeBorderInfo(wide)),
       "type 2 insets 1000 (stored 0),1000 (stored 0),1000 (stored 0),1000 (stored 0) lineWidth 1000 (stored 5000) "
       "title \"T\""},
      {"a border without a line keeps no insets", kBorderAttribute, Bytes(EncodeBorderInfo(other), 8),
       "type 1 insets 0 (stored 4),0 (stored 4),0 (stored 4),0 (stored 4) lineWidth 0 (stored -3) title \"\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dump::DecodeHiddenRecord(c.name, c.bytes.data(), static_cast<uint32_t>(c.bytes.size())), c.expected)
        << c.what;
  }
}

}  // namespace
}  // namespace tovrel
