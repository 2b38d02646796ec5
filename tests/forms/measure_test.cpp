// The preferred size of every kind, from the test's own character cell.
#include "forms/component_factory.h"

#include <gtest/gtest.h>

#include <string>

#include "fake_windows.h"
#include "forms/container_layout.h"
#include "forms/layout_records.h"

namespace tovrel {
namespace {

using testing::FakeWindows;
using testing::FormsFixture;

// Expected sizes are written in terms of the fake's metrics, so they follow when its character
// cell changes.
constexpr int Cw = FakeWindows::kCellWidth;
constexpr int Ch = FakeWindows::kCellHeight;
constexpr int Bw = FakeWindows::kBoldCellWidth;
constexpr int Sw = FakeWindows::kScrollWidth;

struct MeasureCase {
  const char* what;
  const char* element;  // one element named "x"
  int width;
  int height;
};

// Several rows pin a threshold. A button is at least 6 characters wide, so "OK" gives 6 * Cw + 6
// and "Download" 8 * Cw + 6. A combo box adds 22 pixels from 10 columns up and 28 at 9. The
// presence of verticalScrollBarPolicy is what adds the scroll bar's width, since both "0" and "x"
// do so. A hyperlink takes the larger of its columns and its text.
const MeasureCase kCases[] = {
    {"text field default columns", R"(<textfield name="x"/>)", 10 * Cw, Ch + 6},
    {"text field columns", R"(<textfield name="x" columns="4"/>)", 4 * Cw, Ch + 6},
    {"password field", R"(<passwordfield name="x" columns="8"/>)", 8 * Cw, Ch + 6},
    {"text area defaults", R"(<textarea name="x"/>)", 32 * Cw, 5 * (Ch + 1) + 6},
    {"text area with scroll policy 0", R"(<textarea name="x" columns="20" rows="3" verticalScrollBarPolicy="0"/>)",
     20 * Cw + Sw, 3 * (Ch + 1) + 6},
    {"text pane defaults", R"(<textpane name="x"/>)", 32 * Cw, 1 * (Ch + 1) + 4},
    {"text pane with scroll policy", R"(<textpane name="x" rows="4" verticalScrollBarPolicy="x"/>)",
     32 * Cw + Sw, 4 * (Ch + 1) + 4},
    {"label text", R"(<label name="x" text="Name:"/>)", 5 * Cw + 2, Ch + 6},
    {"label with ampersand measured as stored", R"(<label name="x" text="A&amp;B"/>)", 3 * Cw + 2, Ch + 6},
    {"label without text", R"(<label name="x"/>)", 40, Ch + 6},
    {"button short label", R"(<button name="x" label="OK"/>)", 6 * Cw + 6, Ch + 6},
    {"button long label", R"(<button name="x" label="Download"/>)", 8 * Cw + 6, Ch + 6},
    {"button without label", R"(<button name="x"/>)", 6 * Cw + 6, Ch + 6},
    {"check box", R"(<checkbox name="x" label="Save"/>)", 4 * Cw + 20, Ch + 6},
    {"check box without label", R"(<checkbox name="x"/>)", 40, Ch + 6},
    {"combo box default 12 columns", R"(<combobox name="x"/>)", 12 * Cw + 22, Ch + 7},
    {"combo box 10 columns", R"(<combobox name="x" columns="10"/>)", 10 * Cw + 22, Ch + 7},
    {"combo box 9 columns", R"(<combobox name="x" columns="9"/>)", 9 * Cw + 28, Ch + 7},
    {"non-numeric columns read as 0", R"(<textfield name="x" columns="wide"/>)", 0, Ch + 6},
    {"hyperlink columns wider than text", R"(<hyperlink name="x" text="ab"/>)", 10 * Cw, Ch + 6},
    {"hyperlink text wider than columns", R"(<hyperlink name="x" columns="1" text="abc"/>)", 3 * Cw + 2, Ch + 6},
    {"image of its declared size", R"(<image name="x" width="64" height="30"/>)", 64, 30},
    {"image without a size", R"(<image name="x"/>)", 25, 25},
    {"image with one side missing", R"(<image name="x" width="64"/>)", 25, 25},
    {"image with a side not above 0", R"(<image name="x" width="64" height="0"/>)", 25, 25},
    {"menu bar", R"(<menubar name="x"/>)", 0, 0},
    {"unlisted kind", R"(<gadget name="x"/>)", 50, 20},
    {"empty panel", R"(<panel name="x"/>)", 0, 0},
};

TEST(MeasureComponent, EveryKindFromItsAttributes) {
  for (const MeasureCase& c : kCases) {
    // Every case has its own fixture and document, so the shared name "x" finds that case's
    // element.
    FormsFixture fixture;
    std::string xml = std::string("<app>") + c.element + "</app>";
    DomNode* root = fixture.Parse(xml.c_str());
    // Zero is a valid result, for the menu bar and the empty panel, so -1 is what reveals a size
    // that was never written.
    int width = -1;
    int height = -1;
    EXPECT_EQ(MeasureComponent(FindElementByName(root, "x"), &width, &height), kOk) << c.what;
    EXPECT_EQ(width, c.width) << c.what;
    EXPECT_EQ(height, c.height) << c.what;
  }
}

TEST(MeasureComponent, ImageWithoutAUsableSizeKeepsTwentyFiveByTwentyFive) {
  FormsFixture fixture;
  DomNode* root = fixture.Parse(
      R"(<app><image name="bad" width="-4" height="30"/><image name="good" width="64" height="30"/></app>)");
  // Measured for the side effect alone: an unusable size is replaced in the element's attributes,
  // which are read back below.
  for (const char* name : {"bad", "good"}) {
    int width = 0;
    int height = 0;
    MeasureComponent(FindElementByName(root, name), &width, &height);
  }
  auto read = [root](const char* element, const char* attribute) {
    std::string value;
    GetAttribute(FindElementByName(root, element), attribute, value, 20);
    return value;
  };
  EXPECT_EQ(read("bad", "width"), "25");
  // The height of 30 was usable by itself, but one bad side replaces both.
  EXPECT_EQ(read("bad", "height"), "25");
  EXPECT_EQ(read("good", "width"), "64");  // a usable size is left as written
  EXPECT_EQ(read("good", "height"), "30");
}

TEST(MeasureComponent, BoldLabelsMeasureLabelsAndCheckBoxesInTheBoldFont) {
  FormsFixture fixture;
  FormsEnvironment environment;
  // The fonts are chosen through this callback, so the environment has to be in place before
  // anything is measured.
  environment.boldLabels = [] { return true; };
  SetFormsEnvironment(environment);
  DomNode* root = fixture.Parse(
      R"(<app><label name="l" text="abc"/><checkbox name="c" label="abc"/><button name="b" label="abcdefgh"/></app>)");
  int width = 0;
  int height = 0;
  MeasureComponent(FindElementByName(root, "l"), &width, &height);
  EXPECT_EQ(width, 3 * Bw + 2);
  MeasureComponent(FindElementByName(root, "c"), &width, &height);
  EXPECT_EQ(width, 3 * Bw + 20);
  // Eight characters exceed the six-character minimum of a button, so this width really depends on
  // the label's font.
  MeasureComponent(FindElementByName(root, "b"), &width, &height);
  EXPECT_EQ(width, 8 * Cw + 6);  // buttons keep font 0
}

TEST(MeasureComponent, PanelIsItsGridPlusLineBorderAndStoresItsLayout) {
  FormsFixture fixture;
  DomNode* root = fixture.Parse(R"(<app><panel name="p">
      <property name="border"><border borderType="2" lineWidth="3" borderTitle="Box"/></property>
      <label name="a" text="ab"><gbc gridX="0"/></label>
      <label name="b" text="abcd"><gbc gridX="1"/></label>
    </panel></app>)");
  DomNode* panel = FindElementByName(root, "p");
  int width = 0;
  int height = 0;
  ASSERT_EQ(MeasureComponent(panel, &width, &height), kOk);
  // The labels lie side by side, so their widths add up. The line border of 3 pixels counts on
  // both sides, which adds 6 to the width and, below, 6 to the height of the single row.
  EXPECT_EQ(width, (2 * Cw + 2) + (4 * Cw + 2) + 6);
  EXPECT_EQ(height, Ch + 6 + 6);
  LayoutInfo info;
  ASSERT_EQ(LoadLayout(panel, &info), kOk);
  // The stored layout describes the grid alone: (2 * Cw + 2) + (4 * Cw + 2) = 6 * Cw + 4, without
  // the 6 pixels of border that the returned width includes.
  EXPECT_EQ(info.preferredWidth, 6 * Cw + 4);
  EXPECT_EQ(info.columns, 2u);
  // Measuring also leaves the border's encoded record on the panel, as a child node of fixed size.
  const DomNode* border = FindChild(panel, kBorderAttribute);
  ASSERT_NE(border, nullptr);
  EXPECT_EQ(border->valueSize, kBorderInfoSize);
}

TEST(MeasureComponent, HugeAndNegativeSizesAreCapped) {
  FormsFixture fixture;
  // The column count does not fit in 32 bits, so the check on it is just that the width stays
  // positive. Negative counts act as 0: the text area keeps its 6 extra pixels of height, and the
  // combo box, being below 10 columns, keeps 0 * Cw + 28 = 28.
  DomNode* root = fixture.Parse(
      R"(<app><textarea name="x" columns="99999999999" rows="-5"/><combobox name="y" columns="-3"/></app>)");
  int width = 0;
  int height = 0;
  MeasureComponent(FindElementByName(root, "x"), &width, &height);
  EXPECT_GT(width, 0);
  EXPECT_EQ(height, 6);
  MeasureComponent(FindElementByName(root, "y"), &width, &height);
  EXPECT_EQ(width, 28);
}

}  // namespace
}  // namespace tovrel
