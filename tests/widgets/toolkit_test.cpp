// The toolkit's measures without a window system: the fallback text cell,
// the font numbers and the content area.
#include <gtest/gtest.h>

#include "platform/window_system.h"
#include "widgets/toolkit.h"

namespace tovrel {
namespace {

TEST(CharCellTest, WithoutWindowsEveryFontGetsTheFallbackCell) {
  for (int number : {0, 1, 5, 12}) {
    EXPECT_EQ(GetCharCell(number), (CharCell{kFallbackCellWidth, kFallbackCellHeight})) << number;
  }
}

TEST(ToolkitTest, FontNumbersWithAFont) {
  for (int number = -1; number <= 12; ++number) {
    EXPECT_EQ(HasFont(number), number >= 0 && number <= 3) << number;
  }
}

TEST(ToolkitTest, ContentAreaGivesWidthAndHeight) {
  SetContentArea({0, 0, 240, 260});
  EXPECT_EQ(GetContentWidth(), 240);
  EXPECT_EQ(GetContentHeight(), 260);
  SetContentArea({10, 20, 15, 22});
  EXPECT_EQ(GetContentWidth(), 5);
  EXPECT_EQ(GetContentHeight(), 2);
}

}  // namespace
}  // namespace tovrel
