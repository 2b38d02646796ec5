// The GridBag algorithm on plain data: constraints and sizes in, geometry out.
#include "forms/grid_layout.h"

#include <gtest/gtest.h>

#include <vector>

namespace tovrel {
namespace {

// Leaves the spans, weights, insets, padding, anchor and fill at the defaults of GridConstraints,
// so a test sets just the constraint it is about.
GridItem Item(int gridX, int gridY, int width, int height) {
  GridItem item;
  item.constraints.gridX = gridX;
  item.constraints.gridY = gridY;
  item.width = width;
  item.height = height;
  return item;
}

// Runs both passes in the order they depend on each other: ComputeGrid measures columns and rows
// from the items, then the target size goes in, then ArrangeGrid spreads or centres what the
// target has left over.
LayoutInfo Arranged(const std::vector<GridItem>& items, int targetWidth, int targetHeight) {
  LayoutInfo info;
  ComputeGrid(items, &info);
  info.targetWidth = targetWidth;
  info.targetHeight = targetHeight;
  ArrangeGrid(&info, BorderSpace{});
  return info;
}

TEST(GridLayout, WorkedExampleTwoButtonsOneWeighted) {
  GridItem a = Item(0, 0, 40, 19);
  GridItem b = Item(1, 0, 60, 19);
  b.constraints.weightX = 1;
  LayoutInfo info;
  ComputeGrid(std::vector{a, b}, &info);
  EXPECT_EQ(info.columns, 2u);
  EXPECT_EQ(info.rows, 1u);
  EXPECT_EQ(info.columnWidth[0], 40);
  EXPECT_EQ(info.columnWidth[1], 60);
  EXPECT_EQ(info.columnWeight[0], 0.0);
  EXPECT_EQ(info.columnWeight[1], 1.0);
  EXPECT_EQ(info.rowHeight[0], 19);
  EXPECT_EQ(info.preferredWidth, 100);
  EXPECT_EQ(info.preferredHeight, 19);
  EXPECT_EQ(info.computed, 1);

  // The target is 50 wider than the preferred 100, and column 1 holds the sole weight, so it takes
  // everything: 60 + 50 = 110. No row has a weight, so the 11 spare pixels of height are halved
  // instead, and the row starts at 11 / 2 = 5.
  info.targetWidth = 150;
  info.targetHeight = 30;
  ArrangeGrid(&info, BorderSpace{});
  EXPECT_EQ(info.columnWidth[1], 110);
  EXPECT_EQ(info.columnX[0], 0);
  EXPECT_EQ(info.columnX[1], 40);
  EXPECT_EQ(info.rowY[0], 5);
  EXPECT_EQ(CellBounds(a, info), (ComponentBounds{0, 5, 40, 19}));
  // The cell of b is now 110 wide, but without a fill the button keeps its 60 pixels and sits at
  // the cell's left edge.
  EXPECT_EQ(CellBounds(b, info), (ComponentBounds{40, 5, 60, 19}));
}

TEST(GridLayout, DefaultConstraintsAreOneCellAtOriginAnchoredBottomLeft) {
  GridItem item;  // a `<gbc/>` alone
  item.width = 30;
  item.height = 10;
  EXPECT_EQ(item.constraints.anchor, kAnchorBottomLeft);
  // The target equals the item's own size, so arranging adds nothing. The cell is then enlarged by
  // hand to 50 by 20, which leaves 10 pixels above the item and 20 to its right.
  LayoutInfo info = Arranged({item}, 30, 10);
  // A taller cell shows where the default anchor puts it: at the bottom left.
  info.rowHeight[0] = 20;
  info.columnWidth[0] = 50;
  EXPECT_EQ(CellBounds(item, info), (ComponentBounds{0, 10, 30, 10}));
}

TEST(GridLayout, WeightsOneAndThreeSplitFortyPixelsAsTenAndThirty) {
  GridItem left = Item(0, 0, 20, 10);
  GridItem right = Item(1, 0, 20, 10);
  left.constraints.weightX = 1;
  right.constraints.weightX = 3;
  // The preferred width is 40, so 40 pixels are spare for a total weight of 4: the left column
  // gets 10 and ends at 30, the right one gets 30 and ends up 50 wide.
  LayoutInfo info = Arranged({left, right}, 80, 10);
  EXPECT_EQ(info.columnWidth[0], 30);
  EXPECT_EQ(info.columnWidth[1], 50);
  EXPECT_EQ(info.columnX[1], 30);
}

TEST(GridLayout, TruncatedSurplusIsDroppedNotRedistributed) {
  GridItem a = Item(0, 0, 10, 10);
  GridItem b = Item(1, 0, 10, 10);
  GridItem c = Item(2, 0, 10, 10);
  for (GridItem* item : {&a, &b, &c}) item->constraints.weightX = 1;
  LayoutInfo info = Arranged({a, b, c}, 40, 10);  // 10 over three columns: 3 each
  // Each column becomes 10 + 3 = 13 wide, so the sum is 39 and one of the 40 target pixels stays
  // unused.
  EXPECT_EQ(info.columnWidth[0] + info.columnWidth[1] + info.columnWidth[2], 39);
  EXPECT_EQ(info.columnX[0], 0);
}

TEST(GridLayout, SpanningComponentAddsWhatIsMissingToItsLastColumn) {
  GridItem a = Item(0, 0, 30, 10);
  GridItem b = Item(1, 0, 20, 10);
  GridItem wide = Item(0, 1, 90, 10);
  wide.constraints.gridW = 2;
  LayoutInfo info;
  // Neither column has a weight to share by. The wide item needs 90 where 30 + 20 = 50 exist, so
  // the missing 40 all go to column 1, which becomes 60, while column 0 keeps its 30.
  ComputeGrid(std::vector{a, b, wide}, &info);
  EXPECT_EQ(info.columnWidth[0], 30);
  EXPECT_EQ(info.columnWidth[1], 60);
  EXPECT_EQ(info.preferredWidth, 90);
}

TEST(GridLayout, SpanningComponentSpreadsByTheWeightsOfItsColumns) {
  GridItem a = Item(0, 0, 10, 10);
  GridItem b = Item(1, 0, 10, 10);
  a.constraints.weightX = 1;
  b.constraints.weightX = 3;
  GridItem wide = Item(0, 1, 60, 10);
  wide.constraints.gridW = 2;
  LayoutInfo info;
  ComputeGrid(std::vector{a, b, wide}, &info);
  // 40 missing pixels, a quarter to the first column, the rest to the second.
  EXPECT_EQ(info.columnWidth[0], 20);
  EXPECT_EQ(info.columnWidth[1], 40);
}

TEST(GridLayout, SpanningWeightGoesToLastCellWhenColumnsHaveNone) {
  GridItem wide = Item(0, 0, 10, 10);
  wide.constraints.gridW = 3;
  wide.constraints.weightX = 2;
  LayoutInfo info;
  // The three covered columns start with no weight, so there is no proportion by which to divide
  // the item's 2. Column 2, the last one covered, takes the whole weight and also the item's 10
  // pixels.
  ComputeGrid(std::vector{wide}, &info);
  EXPECT_EQ(info.columnWeight[0], 0.0);
  EXPECT_EQ(info.columnWeight[2], 2.0);
  EXPECT_EQ(info.columnWidth[2], 10);
}

TEST(GridLayout, UnweightedGridIsCentredWithTheOddPixelRightAndDown) {
  // The surplus is 27 - 20 = 7 across and 15 - 10 = 5 down. Halving truncates to 3 and 2, which
  // leaves 4 pixels on the right and 3 below.
  LayoutInfo info = Arranged({Item(0, 0, 20, 10)}, 27, 15);
  EXPECT_EQ(info.columnX[0], 3);
  EXPECT_EQ(info.rowY[0], 2);
}

TEST(GridLayout, GridLargerThanContainerStartsAtOriginUnshrunk) {
  // The surplus is negative here, -60 by -140. Halving it would put the origin at -30 and -70, so
  // the expected 0 shows that a shortfall moves nothing.
  LayoutInfo info = Arranged({Item(0, 0, 300, 400)}, 240, 260);
  EXPECT_EQ(info.columnX[0], 0);
  EXPECT_EQ(info.rowY[0], 0);
  EXPECT_EQ(info.columnWidth[0], 300);
  EXPECT_EQ(info.rowHeight[0], 400);
}

TEST(GridLayout, PreferredSizeIsFarthestEdgeFromOwnCellNotSumOfColumns) {
  // Column 0 is widened to 50 by the row-1 item; the 10-wide item in column 1
  // then ends at 60, but the row-0 item of width 20 in column 0 ends at 20.
  GridItem wideFirst = Item(0, 1, 50, 10);
  GridItem narrowSecond = Item(1, 0, 10, 10);
  LayoutInfo info;
  ComputeGrid(std::vector{wideFirst, narrowSecond}, &info);
  EXPECT_EQ(info.preferredWidth, 60);
  // Origins are left for the arrangement.
  EXPECT_EQ(info.columnX[1], 0);
}

TEST(GridLayout, BorderInsetsComeOffOnlyWithHorizontalSurplus) {
  std::vector<GridItem> items{Item(0, 0, 20, 20)};
  LayoutInfo info;
  ComputeGrid(items, &info);
  // The surplus of 6 in each direction is used up by the 6 pixels of border space, so nothing is
  // left to centre and both origins are 0.
  info.targetWidth = 26;
  info.targetHeight = 26;
  ArrangeGrid(&info, BorderSpace{6, 6});
  EXPECT_EQ(info.columnX[0], 0);
  EXPECT_EQ(info.rowY[0], 0);

  // The second case differs in its target width alone. With the vertical 6 not taken off, the 6
  // spare pixels of height are halved to 3; had it come off, the row would start at 0.
  ComputeGrid(items, &info);
  info.targetWidth = 20;  // no horizontal surplus: the vertical insets stay
  info.targetHeight = 26;
  ArrangeGrid(&info, BorderSpace{6, 6});
  EXPECT_EQ(info.rowY[0], 3);
}

// x and y are the expected offset inside the cell; the size is the same 10 by 6 for every anchor.
struct AnchorCase {
  const char* what;
  int anchor;
  int x;
  int y;
};

TEST(GridLayout, AnchorTablePlacesInsideTheCellSurplus) {
  // A 10 x 6 component in a 21 x 13 cell: surplus 11 by 7, halves 5 and 3.
  const AnchorCase cases[] = {
      {"centre", 10, 5, 3},      {"top", 11, 5, 0},        {"top right", 12, 11, 0},
      {"right", 13, 11, 3},      {"bottom right", 14, 11, 7}, {"bottom", 15, 5, 7},
      {"bottom left", 16, 0, 7}, {"left", 17, 0, 3},       {"top left", 18, 0, 0},
      {"unknown acts as bottom right", 99, 11, 7},
  };
  for (const AnchorCase& c : cases) {
    GridItem item = Item(0, 0, 10, 6);
    item.constraints.anchor = c.anchor;
    LayoutInfo info;
    // ComputeGrid makes the cell as large as the item, which leaves an anchor nothing to act on,
    // so the cell is enlarged by hand. ArrangeGrid is not called: the origins stay 0 and the
    // bounds are plain offsets.
    ComputeGrid(std::vector{item}, &info);
    info.columnWidth[0] = 21;
    info.rowHeight[0] = 13;
    EXPECT_EQ(CellBounds(item, info), (ComponentBounds{c.x, c.y, 10, 6})) << c.what;
  }
}

TEST(GridLayout, FillStretchesInsideInsetsAndPaddingAddsToNeed) {
  GridItem item = Item(0, 0, 10, 6);
  item.constraints.leftInset = 2;
  item.constraints.rightInset = 3;
  item.constraints.topInset = 1;
  item.constraints.bottomInset = 4;
  item.constraints.iPadX = 4;
  item.constraints.iPadY = 2;
  LayoutInfo info;
  ComputeGrid(std::vector{item}, &info);
  // The cell must hold size, padding and both insets: 10 + 4 + 2 + 3 = 19 across and 6 + 2 + 1 + 4
  // = 13 down.
  EXPECT_EQ(info.columnWidth[0], 19);
  EXPECT_EQ(info.rowHeight[0], 13);
  // Less its insets the 30 by 20 cell leaves 25 by 15, the size a filled direction takes. An
  // unfilled one keeps the padded 14 or 8, and the bottom anchor moves the top down by 15 - 8 = 7.
  info.columnWidth[0] = 30;
  info.rowHeight[0] = 20;
  struct FillCase {
    int fill;
    ComponentBounds bounds;
  };
  const FillCase cases[] = {
      {0, {2, 1 + 7, 14, 8}},  // none: anchored bottom left, padded size
      {1, {2, 1, 25, 15}},     // both
      {2, {2, 1 + 7, 25, 8}},  // horizontal
      {3, {2, 1, 14, 15}},     // vertical
  };
  for (const FillCase& c : cases) {
    item.constraints.fill = c.fill;
    EXPECT_EQ(CellBounds(item, info), c.bounds) << "fill " << c.fill;
  }
}

struct ClampCase {
  const char* what;
  GridConstraints in;
  int gridX, gridY, gridW, gridH;
};

TEST(GridLayout, ConstraintsOutsideTheGridAreClampedIntoIt) {
  auto make = [](int x, int y, int w, int h) {
    GridConstraints c;
    c.gridX = x;
    c.gridY = y;
    c.gridW = w;
    c.gridH = h;
    return c;
  };
  // The grid has 12 columns and 24 rows, so the last cell is 11, 23. The span is cut against the
  // start cell: from 10, 20 at most 12 - 10 = 2 columns and 24 - 20 = 4 rows remain. A span below
  // 1 becomes 1.
  const ClampCase cases[] = {
      {"valid", make(3, 4, 2, 5), 3, 4, 2, 5},
      {"negative cell", make(-5, -1, 1, 1), 0, 0, 1, 1},
      {"cell past the grid", make(12, 24, 1, 1), 11, 23, 1, 1},
      {"huge cell", make(2147483647, 2147483647, 1, 1), 11, 23, 1, 1},
      {"span past the edge", make(10, 20, 5, 9), 10, 20, 2, 4},
      {"zero and negative span", make(0, 0, 0, -3), 0, 0, 1, 1},
      {"huge span", make(0, 0, 2147483647, 2147483647), 0, 0, 12, 24},
  };
  for (const ClampCase& c : cases) {
    GridConstraints out = ClampConstraints(c.in);
    EXPECT_EQ(out.gridX, c.gridX) << c.what;
    EXPECT_EQ(out.gridY, c.gridY) << c.what;
    EXPECT_EQ(out.gridW, c.gridW) << c.what;
    EXPECT_EQ(out.gridH, c.gridH) << c.what;
  }
  GridConstraints pads;
  pads.iPadX = -7;
  pads.leftInset = 1 << 30;
  pads.weightX = -2;
  GridConstraints out = ClampConstraints(pads);
  EXPECT_EQ(out.iPadX, 0);
  EXPECT_EQ(out.leftInset, kMaxConstraintPixels);
  EXPECT_EQ(out.weightX, 0.0);
}

TEST(GridLayout, ExtremeInputsStayInsideTheGridAndInRange) {
  std::vector<GridItem> items;
  for (int i = 0; i < 60; ++i) {
    // Columns run from -40 to about 59 million and rows from 0 down to -4543. Two widths of 1 <<
    // 30 already add up to more than an int holds.
    GridItem item = Item(i * 1000003 - 40, -i * 77, 1 << 30, -(1 << 30));
    item.constraints.gridW = i - 30;
    item.constraints.gridH = 1 << 30;
    item.constraints.iPadX = 1 << 30;
    item.constraints.weightX = 1e300;
    item.constraints.weightY = i;
    items.push_back(item);
  }
  LayoutInfo info;
  ComputeGrid(items, &info);
  EXPECT_LE(info.columns, 12u);
  EXPECT_LE(info.rows, 24u);
  // A column sum that wrapped around would show up here as a negative width.
  EXPECT_GT(info.preferredWidth, 0);
  info.targetWidth = 240;
  info.targetHeight = 260;
  ArrangeGrid(&info, BorderSpace{});
  for (const GridItem& item : items) {
    // The items still carry their raw constraints, so CellBounds has to bring cells and spans into
    // the grid itself before it indexes the columns and rows.
    ComponentBounds bounds = CellBounds(item, info);
    EXPECT_GE(bounds.width, 0);
  }
}

}  // namespace
}  // namespace tovrel
