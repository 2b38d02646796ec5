// The dump tool reads the layout's stored records as the forms write them.
#include <gtest/gtest.h>

#include "forms/layout_records.h"
#include "tools/dump/hidden_records.h"

namespace tovrel {
namespace {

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
  EXPECT_EQ(dump::DecodeHiddenRecord("BorderData", bytes.data(), 100), std::nullopt);
}

}  // namespace
}  // namespace tovrel
