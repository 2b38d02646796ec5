// The grid window on the Qt toolkit offscreen: what it paints, read back
// pixel by pixel, and what real mouse events on it and its scroll bars do.
#include <QApplication>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QWheelEvent>

#include "platform/qt/qt_grid_window.h"
#include "platform/qt/qt_window_system.h"
#include "table/grid_window.h"
#include "tests/platform/qt_app.h"
#include "tests/table/table_app_fixture.h"

namespace tovrel::testing {
namespace {

// Drives the real grid widget in a running application and compares three views of the outcome:
// the rendered picture, the table's record and the events the script collected in "log". SetUp
// starts the application and insists on the tOrders widget, which the helpers then use. Input goes
// through Qt, as mouse events at positions taken from GridCellRect or as actions on the scroll
// bars, while Eval prepares or queries the tables by script. Picture handles pending events before
// rendering, so a change made by Eval reaches the image.
class GridWindowTest : public TableAppTest {
 protected:
  void SetUp() override {
    TableAppTest::SetUp();
    Run();
    ASSERT_NE(Widget("tOrders"), nullptr);
  }

  QWidget* Widget(std::string_view table) const {
    platform::QtWindowSystem* qt = platform::QtWindows();
    return qt ? qt->WidgetOf(Window(table)) : nullptr;
  }

  platform::GridWindow* Grid(std::string_view table = "tOrders") {
    return dynamic_cast<platform::GridWindow*>(Widget(table));
  }

  // The centre of cell (row, column) of tOrders; row -1 is its heading.
  QPoint CellCentre(int64_t row, uint32_t column) {
    std::optional<platform::Rect> cell = GridCellRect(Record("tOrders"), row, column);
    // ASSERT needs a function returning void, so this records the failure and the next line
    // returns the null point, which QTest takes as the middle of the widget.
    EXPECT_TRUE(cell.has_value()) << row << "," << column;
    if (!cell) return {};
    return QPoint(cell->x + cell->width / 2, cell->y + cell->height / 2);
  }

  void Click(int64_t row, uint32_t column) { QTest::mouseClick(Grid(), Qt::LeftButton, {}, CellCentre(row, column)); }

  // A click on one part of a scroll bar of tOrders.
  void ClickBar(platform::ScrollBar which, QStyle::SubControl part) {
    QScrollBar* bar = Grid()->Bar(which);
    ASSERT_NE(bar, nullptr);
    // The style works out where the arrows and page areas lie from this description, so it has to
    // match the bar's range, value and orientation. Fixed pixel positions would depend on the
    // style in use.
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    option.upsideDown = bar->invertedAppearance();
    if (bar->orientation() == Qt::Horizontal) option.state |= QStyle::State_Horizontal;
    QRect area = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, part, bar);
    ASSERT_FALSE(area.isEmpty());
    QTest::mouseClick(bar, Qt::LeftButton, {}, area.center());
  }

  QImage Picture() {
    QApplication::processEvents();
    return Render(Grid());
  }

  std::string Log() const { return Eval("log"); }
};

QColor GridLine() { return QColor(192, 192, 192); }

// Smoothed text has few purely black pixels, hence a threshold. Grid lines at 192 and link blue
// with its 207 fall outside it.
bool IsDark(QRgb pixel) { return qRed(pixel) < 96 && qGreen(pixel) < 96 && qBlue(pixel) < 96; }

// Pixels of colour inside rect.
int Count(const QImage& image, const QRect& rect, const QColor& colour) {
  int count = 0;
  // QRect's bottom and right are the last pixels inside it, so both loops include them.
  for (int y = rect.top(); y <= rect.bottom(); ++y) {
    for (int x = rect.left(); x <= rect.right(); ++x) count += image.pixelColor(x, y) == colour ? 1 : 0;
  }
  return count;
}

int CountDark(const QImage& image, const QRect& rect) {
  int count = 0;
  for (int y = rect.top(); y <= rect.bottom(); ++y) {
    for (int x = rect.left(); x <= rect.right(); ++x) count += IsDark(image.pixel(x, y)) ? 1 : 0;
  }
  return count;
}

TEST_P(GridWindowTest, PaintsTheFrameGridLinesAndHighlight) {
  Eval("tOrders.SetSelectedRow(1)");
  const GridData r = Record("tOrders");
  QImage image = Picture();
  EXPECT_EQ(image.pixelColor(0, 0), GridLine());
  // The frame's left edge runs down beside the cells (its bottom edge is under the scroll bar).
  EXPECT_EQ(image.pixelColor(0, r.dataTop + 5), GridLine());
  EXPECT_EQ(image.pixelColor(5, 0), GridLine());
  // The line under row 0 runs across the cells; the line after column 0 down from the heading.
  int underRow0 = r.dataTop + static_cast<int>(r.rowHeight);
  // The first pixel past the column's width is the line. The same holds for rows, which makes the
  // distance from one row to the next rowHeight + 1.
  int afterColumn0 = r.dataLeft + static_cast<int>(r.columnWidth[0]);
  EXPECT_EQ(image.pixelColor(r.dataLeft + 3, underRow0), GridLine());
  EXPECT_EQ(image.pixelColor(afterColumn0, r.headingArea.y + 2), GridLine());
  EXPECT_EQ(image.pixelColor(afterColumn0, underRow0 + 10), GridLine());
  // Row 1 is filled in the selection colour, inside its one-pixel margin; row 2 is white.
  QColor highlight = Grid()->palette().color(QPalette::Highlight);
  int row1 = underRow0 + 1;
  // The first pixel within the margin. The same point one row pitch lower is white, and so is the
  // margin itself one pixel to the left.
  EXPECT_EQ(image.pixelColor(r.dataLeft + 1, row1 + 1), highlight);
  EXPECT_EQ(image.pixelColor(r.dataLeft + 1, row1 + 1 + static_cast<int>(r.rowHeight) + 1), QColor(Qt::white));
  EXPECT_EQ(image.pixelColor(r.dataLeft, row1 + 1), QColor(Qt::white));
  // The heading strip is in the selection colours too.
  EXPECT_EQ(image.pixelColor(r.dataLeft + 3, r.headingArea.y + 2), highlight);
}

TEST_P(GridWindowTest, LinkCellsUseTheirColoursAndAmpersandsShow) {
  Eval("tOrders.SetCellData(0, 3, 'OPEN'); tOrders.SetCellData(1, 3, 'OPEN'); tOrders.SetSelectedRow(1)");
  Eval("tOrders.SetCellData(2, 0, '&&&')");
  std::optional<platform::Rect> plain = GridCellRect(Record("tOrders"), 0, 3);
  std::optional<platform::Rect> lit = GridCellRect(Record("tOrders"), 1, 3);
  std::optional<platform::Rect> amp = GridCellRect(Record("tOrders"), 2, 0);
  ASSERT_TRUE(plain && lit && amp);
  QImage image = Picture();
  // Keeps clear of the grid lines and the cell's edges, so that the text's own colours are what is
  // counted.
  auto area = [](const platform::Rect& cell) { return QRect(cell.x + 2, cell.y + 1, cell.width - 3, cell.height - 4); };
  EXPECT_GT(Count(image, area(*plain), QColor(0, 0, 207)), 10);
  EXPECT_GT(Count(image, area(*lit), QColor(255, 0, 0)), 10);
  // The highlighted row turns its link red; no blue may be left over from the normal drawing.
  EXPECT_EQ(Count(image, area(*lit), QColor(0, 0, 207)), 0);
  // Three "&" draw three glyphs, none taken as a mnemonic marker.
  EXPECT_GT(CountDark(image, area(*amp)), 3 * 8);
}

TEST_P(GridWindowTest, TheLastColumnIsClipped) {
  // Wide letters in column 4 make its text longer than the room left for it, in all eight rows.
  Eval("for (var r = 0; r < 8; r++) tOrders.SetRowText(r, 'WWW,h,WWWWWWWWWW,WWW,WWWWWWWWWWWWWWWWWWWWWWWW')");
  QScrollBar* bar = Grid()->Bar(platform::ScrollBar::kHorizontal);
  ASSERT_NE(bar, nullptr);
  // One step moves to column 1, which is hidden, so the first column drawn is 2.
  bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  const GridData r = Record("tOrders");
  ASSERT_EQ(r.leftColumn, 1u);  // hidden: columns 2, 3 and 4 show
  QImage image = Picture();
  int xLimit = r.dataLeft + r.dataWidth;
  int yLimit = r.headingArea.y + r.headingArea.height + r.dataHeight;
  // Column 4 runs past the cells' right edge: its text stops before it.
  EXPECT_GT(CountDark(image, QRect(xLimit - 30, r.dataTop, 28, static_cast<int>(r.rowHeight))), 0);
  EXPECT_EQ(CountDark(image, QRect(xLimit - 1, r.dataTop, 1, yLimit - r.dataTop)), 0);
}

// tSmall has no headings and is taller than its three rows: the cells start
// at the top line, and a row that does not fit whole is not drawn at all.
TEST_P(GridWindowTest, OnlyWholeRowsShowAndNoHeadingTakesNoRoom) {
  Eval("for (var r = 0; r < 6; r++) tSmall.SetCellData(r, 0, 'WWWWW')");
  const GridData r = Record("tSmall");
  EXPECT_EQ(r.headingHeight, 0);
  EXPECT_EQ(r.dataTop, 0);
  ASSERT_EQ(ShownRowCount(r), 3u);
  int rowPitch = static_cast<int>(r.rowHeight) + 1;
  int yLimit = r.headingArea.y + r.headingArea.height + r.dataHeight;
  int fourth = 3 * rowPitch;
  // Without room for part of a fourth row the last check would pass on an empty area.
  ASSERT_LT(fourth + 4, yLimit);  // room for part of a fourth row
  QImage image = Render(Grid("tSmall"));
  EXPECT_GT(CountDark(image, QRect(2, 1, 30, static_cast<int>(r.rowHeight) - 2)), 0);
  EXPECT_GT(CountDark(image, QRect(2, 2 * rowPitch, 30, static_cast<int>(r.rowHeight))), 0);
  EXPECT_EQ(CountDark(image, QRect(1, fourth, r.dataWidth, yLimit - fourth)), 0);
}

TEST_P(GridWindowTest, ClickingATextCellHighlightsAndRaisesTheListEvent) {
  Click(2, 0);
  EXPECT_EQ(Log(), "L:tOrders;");
  EXPECT_EQ(Record("tOrders").highlightedRow, 2);
  EXPECT_EQ(Eval("tOrders.GetSelectedRow()"), "2");
  Click(2, 0);  // again: the highlight goes, nothing is raised
  EXPECT_EQ(Log(), "L:tOrders;");
  EXPECT_EQ(Record("tOrders").highlightedRow, -1);
  // The highlight and the selected row are kept apart: clearing the first by a second click leaves
  // the second at 2.
  EXPECT_EQ(Eval("tOrders.GetSelectedRow()"), "2");
}

TEST_P(GridWindowTest, ReleasingOnAnotherRowOrOutsideRaisesNothing) {
  // Pressing already selects the cell and highlights the row; the event waits for the release and
  // is not raised when that lands on another row.
  QTest::mousePress(Grid(), Qt::LeftButton, {}, CellCentre(2, 2));
  QTest::mouseRelease(Grid(), Qt::LeftButton, {}, CellCentre(3, 2));
  EXPECT_EQ(Log(), "");
  EXPECT_EQ(Eval("tOrders.GetSelectedRow() + ',' + tOrders.GetSelectedColumn()"), "2,2");
  EXPECT_EQ(Record("tOrders").highlightedRow, 2);
  // Takes away the highlight left by the first press, so the second one starts afresh.
  Eval("tOrders.ClearRowSelection()");
  QTest::mousePress(Grid(), Qt::LeftButton, {}, CellCentre(1, 0));
  QTest::mouseRelease(Grid(), Qt::LeftButton, {}, QPoint(-4, Grid()->height() + 9));
  EXPECT_EQ(Log(), "");
}

TEST_P(GridWindowTest, ALinkCellRaisesItsColumnsActionAndHighlightsNothing) {
  Click(1, 3);
  EXPECT_EQ(Log(), "A:cOpen;");
  EXPECT_EQ(Record("tOrders").highlightedRow, -1);
  EXPECT_EQ(Eval("tOrders.GetSelectedRow() + ',' + tOrders.GetSelectedColumn()"), "1,3");
}

TEST_P(GridWindowTest, AHeadingClickSelectsItsColumnPastTheHiddenOne) {
  Click(-1, 2);
  EXPECT_EQ(Log(), "C:cItem;");
  // Column numbers count the hidden column 1 as well, so the second heading shown is column 2.
  EXPECT_EQ(Eval("tOrders.GetSelectedColumn()"), "2");
  EXPECT_EQ(Eval("tOrders.GetSelectedRow()"), "-1");
}

TEST_P(GridWindowTest, ScrollBarArrowsMoveByRowsAndComeBack) {
  for (int i = 0; i < 6; ++i) ClickBar(platform::ScrollBar::kVertical, QStyle::SC_ScrollBarAddLine);
  EXPECT_EQ(Record("tOrders").topRow, 6u);
  for (int i = 0; i < 6; ++i) ClickBar(platform::ScrollBar::kVertical, QStyle::SC_ScrollBarSubLine);
  EXPECT_EQ(Record("tOrders").topRow, 0u);
  // A step beyond the top must be held at 0: topRow is unsigned, and 0 - 1 would become
  // 4,294,967,295.
  ClickBar(platform::ScrollBar::kVertical, QStyle::SC_ScrollBarSubLine);  // at the top already
  EXPECT_EQ(Record("tOrders").topRow, 0u);

  const GridData& r = Record("tOrders");
  ClickBar(platform::ScrollBar::kHorizontal, QStyle::SC_ScrollBarAddLine);
  EXPECT_EQ(Record("tOrders").leftColumn, GridColumnAt(r, r.columnWidth[0] + 1));
  EXPECT_NE(Record("tOrders").leftColumn, 0u);
  ClickBar(platform::ScrollBar::kHorizontal, QStyle::SC_ScrollBarSubLine);
  EXPECT_EQ(Record("tOrders").leftColumn, 0u);
}

TEST_P(GridWindowTest, PagesEndsAndTheWheelScrollWhileKeysDoNot) {
  ClickBar(platform::ScrollBar::kVertical, QStyle::SC_ScrollBarAddPage);
  const GridData& r = Record("tOrders");
  int client = platform::Windows().GetClientRect(Window("tOrders")).height;
  // A page is the height left for cells under the heading, turned into a row by GridRowAt instead
  // of a fixed number.
  EXPECT_EQ(Record("tOrders").topRow, GridRowAt(r, client - r.headingHeight));
  QScrollBar* bar = Grid()->Bar(platform::ScrollBar::kVertical);
  bar->triggerAction(QAbstractSlider::SliderToMaximum);
  EXPECT_EQ(Record("tOrders").topRow, 20u);
  // The bar runs in pixels, not rows, so its end is the record's vScrollMax while topRow is 20.
  EXPECT_EQ(bar->value(), r.vScrollMax);
  bar->triggerAction(QAbstractSlider::SliderToMinimum);
  EXPECT_EQ(Record("tOrders").topRow, 0u);

  QPoint centre = Grid()->rect().center();
  // Qt counts 120 for one wheel notch, and a negative value turns towards the user, which scrolls
  // down.
  QWheelEvent wheel(centre, Grid()->mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(Grid(), &wheel);
  EXPECT_EQ(Record("tOrders").topRow, static_cast<uint32_t>(platform::kWheelLinesPerNotch));

  Eval("tOrders.SetSelectedRow(1)");
  Grid()->setFocus();
  // Keys that usually move a list leave the scroll position and the highlight alone and raise no
  // event.
  for (Qt::Key key : {Qt::Key_Down, Qt::Key_PageDown, Qt::Key_End, Qt::Key_Return}) QTest::keyClick(Grid(), key);
  EXPECT_EQ(Record("tOrders").topRow, static_cast<uint32_t>(platform::kWheelLinesPerNotch));
  EXPECT_EQ(Record("tOrders").highlightedRow, 1);
  EXPECT_EQ(Log(), "");
}

TEST_P(GridWindowTest, TwoTablesScrollAndSelectApart) {
  ClickBar(platform::ScrollBar::kVertical, QStyle::SC_ScrollBarAddLine);
  Eval("tSmall.SetCellData(1, 0, 's')");
  QTest::mouseClick(Grid("tSmall"), Qt::LeftButton, {}, [&] {
    std::optional<platform::Rect> cell = GridCellRect(Record("tSmall"), 1, 0);
    return cell ? QPoint(cell->x + 3, cell->y + 3) : QPoint();
  }());
  EXPECT_EQ(Log(), "");  // tSmall has no ListSelectionEvent
  EXPECT_EQ(Record("tSmall").highlightedRow, 1);
  EXPECT_EQ(Record("tSmall").topRow, 0u);
  EXPECT_EQ(Record("tOrders").topRow, 1u);
  EXPECT_EQ(Record("tOrders").highlightedRow, -1);
  // A bar the table does not have comes back as null, so a caller has to check before using it.
  EXPECT_EQ(Grid("tSmall")->Bar(platform::ScrollBar::kVertical), nullptr);
}

// The tests are parameterised by backend but work on Qt widgets, so they are given the Qt one
// alone. Without an instantiation TEST_P tests do not run.
INSTANTIATE_TEST_SUITE_P(Qt, GridWindowTest, ::testing::Values(Backend::kQt), BackendName);

}  // namespace
}  // namespace tovrel::testing
