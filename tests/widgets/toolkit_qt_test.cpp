// The toolkit's measures on the Qt toolkit: the text cell measured in the
// fonts and the scroll bars' extent from the style.
#include <gtest/gtest.h>

#include <QStyle>

#include "platform/qt/qt_window_system.h"
#include "tests/platform/qt_app.h"
#include "widgets/toolkit.h"

namespace tovrel {
namespace {

TEST(CharCellTest, MeasuresPInTheFontAndKeepsTheFontZeroCell) {
  testing::TestApp();
  ResetCharCellCache();
  CharCell zero;
  CharCell bold;
  {
    platform::QtWindowSystem system(platform::DesktopAccess::kRecordOnly);
    ASSERT_TRUE(system.MeasureText(0, "p", &zero.width, &zero.height));
    ASSERT_TRUE(system.MeasureText(1, "p", &bold.width, &bold.height));
    EXPECT_EQ(GetCharCell(0), zero);
    EXPECT_EQ(GetCharCell(1), bold);
    // A number without a font fails to measure and falls back to font 0.
    EXPECT_EQ(GetCharCell(5), zero);
    EXPECT_EQ(GetCharCell(10), zero);
  }
  // Kept for the run: no longer measurable, still the measured cell.
  EXPECT_EQ(GetCharCell(0), zero);
  EXPECT_EQ(GetCharCell(1), zero);
  ResetCharCellCache();
}

TEST(ToolkitTest, ScrollBarMetricsComeFromTheStyle) {
  testing::TestApp();
  EXPECT_EQ(GetVScrollWidth(), 0);
  platform::QtWindowSystem system(platform::DesktopAccess::kRecordOnly);
  int extent = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  EXPECT_GT(extent, 0);
  EXPECT_EQ(GetVScrollWidth(), extent);
  EXPECT_EQ(GetHScrollHeight(), extent);
}

}  // namespace
}  // namespace tovrel
