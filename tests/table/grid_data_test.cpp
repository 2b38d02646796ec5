// The "!GridData" record: its stored bytes, how it is built from a table
// element, its geometry and the preferred size, on the tests' own cell
// (FakeWindows: 7 x 15 characters, a 17-pixel vertical scroll bar).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "table/cell_store.h"
#include "table/grid_data.h"
#include "table/table.h"
#include "tests/forms/fake_windows.h"

namespace tovrel::testing {
namespace {

// Checks the grid record from three sides: built from a table element's XML, encoded to and
// decoded from its stored bytes, and laid out in pixels. LoadGridData gives the record and keeps
// it in the "!GridData" attribute, which Word reads at fixed offsets. ResetTables drops the loaded
// state, so the next load has to start from the stored bytes. Expected sizes are worked out from
// the two constants here, a character cell of 7 x 15 pixels.
constexpr int kCw = FakeWindows::kCellWidth;
constexpr int kCh = FakeWindows::kCellHeight;

class GridDataTest : public ::testing::Test {
 protected:
  // Runs before forms_ is destroyed, so the tables are let go while the parsed elements still
  // exist.
  void TearDown() override { ResetTables(); }

  DomNode* Table(const char* xml) {
    root_ = forms_.Parse(xml);
    return FindChild(root_, "table");
  }

  // EXPECT_NE does not stop the helper, hence the explicit test. A missing or wrongly sized value
  // gives a marker, so a comparison fails instead of reading past the bytes.
  uint32_t Word(const DomNode* table, size_t offset) {
    const DomNode* stored = FindAttribute(table, kGridDataAttribute);
    EXPECT_NE(stored, nullptr);
    if (stored == nullptr || stored->valueSize != kGridDataBytes) return 0xDEADBEEF;
    uint32_t n = 0;
    std::memcpy(&n, stored->value() + offset, 4);
    return n;
  }

  FormsFixture forms_;
  DomNode* root_ = nullptr;
};

// The raw string keeps the \n in "B\nb" as a backslash and an n, which the heading count takes as
// a line break. The label is not a cell editor and is left out, giving three columns.
constexpr char kThreeColumns[] = R"(<table name="t" initialRowCount="8" visibleRowCount="3" visibleColumnCount="2">
<textCellEditor colTitle="A" columns="4"/>
<hyperlinkCellEditor colTitle="B\nb" columns="0"/>
<label text="not a column"/>
<textCellEditor columns="2"/>
</table>)";

TEST_F(GridDataTest, BuildsFromTheElementAndStoresItsBytesAtTheirOffsets) {
  DomNode* table = Table(kThreeColumns);
  GridData* record = LoadGridData(table);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->columnCount, 3u);
  EXPECT_EQ(record->rowCount, 8u);
  EXPECT_EQ(record->visibleRowCount, 3u);
  EXPECT_EQ(record->visibleColumnCount, 2u);
  EXPECT_EQ(record->headingLines, 2u);
  EXPECT_EQ(record->rowHeight, static_cast<uint32_t>(kCh + 4));
  EXPECT_EQ(record->headingHeight, 2 * (kCh + 4));
  EXPECT_EQ(record->selectedRow, -1);
  EXPECT_EQ(record->highlightedRow, -1);
  // 7 x 4 + 4 = 32 pixels; the next two come to 74 and 18.
  EXPECT_EQ(record->columnWidth[0], static_cast<uint32_t>(kCw * 4 + 4));
  EXPECT_EQ(record->columnWidth[1], static_cast<uint32_t>(kCw * 10 + 4));  // 0 means the default 10
  EXPECT_EQ(record->columnWidth[2], static_cast<uint32_t>(kCw * 2 + 4));
  EXPECT_EQ(record->columnIsLink[1], 1u);
  EXPECT_EQ(record->columnIsLink[2], 0u);
  // Loading also gave the table its cell store entry, here the first.
  EXPECT_EQ(CellStoreFind(table), 0);

  // The attribute was appended as the element's last child, 316 bytes.
  const DomNode* stored = GetLastChild(table);
  ASSERT_EQ(stored->nameView(), kGridDataAttribute);
  ASSERT_EQ(stored->valueSize, kGridDataBytes);
  EXPECT_EQ(Word(table, 0), 0u);    // owner
  EXPECT_EQ(Word(table, 4), 8u);    // rowCount
  EXPECT_EQ(Word(table, 8), 3u);    // columnCount
  EXPECT_EQ(Word(table, 20), 2u);   // headingLines
  EXPECT_EQ(Word(table, 32), 0xFFFFFFFFu);  // selectedRow
  // Sixteen widths run from byte 52 to 116, sixteen link flags from there to 180 and the column
  // nodes from 180 to 244, so slot k lies 4 x k beyond its array's start.
  EXPECT_EQ(Word(table, 52 + 4), static_cast<uint32_t>(kCw * 10 + 4));  // columnWidth[1]
  EXPECT_EQ(Word(table, 116 + 4), 1u);  // columnIsLink[1]
  for (size_t k = 0; k < 16; ++k) EXPECT_EQ(Word(table, 180 + 4 * k), 0u);  // columnNode
  EXPECT_EQ(Word(table, 300), 0u);
  EXPECT_EQ(Word(table, 312), 0u);
}

TEST_F(GridDataTest, EncodingRoundTrips) {
  GridData record;
  record.rowCount = 100'000;
  record.columnCount = 16;
  record.visibleRowCount = 7;
  record.visibleColumnCount = 3;
  record.headingLines = 5;
  record.rowHeight = 19;
  record.headingHeight = 95;
  record.selectedRow = 41;
  record.highlightedRow = -1;
  record.selectedColumn = 15;
  record.topRow = 99'990;
  record.leftColumn = 2;
  for (uint32_t k = 0; k < 16; ++k) {
    record.columnWidth[k] = 10 + k;
    record.columnIsLink[k] = k % 2;
  }
  record.bounds = {0, 0, 230, 140};
  record.headingArea = {1, 1, 211, 95};
  record.dataLeft = 1;
  record.dataTop = 95;
  record.dataWidth = 211;
  record.dataHeight = 26;
  // (100,000 - 7) rows x 19 pixels.
  record.vScrollMax = 1'899'867;
  record.hasVScroll = 1;
  record.hScrollMax = 300;
  record.hasHScroll = 1;
  auto bytes = EncodeGridData(record);
  GridData back;
  ASSERT_TRUE(DecodeGridData(bytes.data(), bytes.size(), &back));
  // Comparing encodings covers the stored bytes at once but misses a field that both directions
  // leave out; the checks below catch that for four of them.
  EXPECT_EQ(EncodeGridData(back), bytes);
  EXPECT_EQ(back.topRow, 99'990u);
  EXPECT_EQ(back.vScrollMax, 1'899'867);
  EXPECT_EQ(back.selectedColumn, 15);
  EXPECT_EQ(back.headingArea.width, 211);
}

TEST_F(GridDataTest, ADamagedStoredRecordIsBuiltAgain) {
  struct Case {
    const char* name;
    size_t offset;  // a word set to value; SIZE_MAX: the value is cut short
    uint32_t value;
  };
  const Case cases[] = {
      {"short", SIZE_MAX, 0},           {"row height 0", 28, 0},          {"17 columns", 8, 17},
      {"rows past 2^31", 4, 0x80000000}, {"huge column width", 52, 0x7FFFFFFF}, {"heading of 6 lines", 20, 6},
      {"negative scroll range", 292, 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    DomNode* table = Table(kThreeColumns);
    GridData* built = LoadGridData(table);
    ASSERT_NE(built, nullptr);
    // Copied before ResetTables, after which built is no longer relied on.
    GridData good = *built;
    // Without this the next LoadGridData could answer from memory and never read the damaged
    // bytes.
    ResetTables();
    const DomNode* stored = FindAttribute(table, kGridDataAttribute);
    std::string bytes(stored->value(), stored->valueSize);
    if (c.offset == SIZE_MAX) bytes.resize(100);
    else std::memcpy(bytes.data() + c.offset, &c.value, 4);
    ASSERT_EQ(SetBinaryAttribute(table, kGridDataAttribute, bytes.data(), static_cast<uint32_t>(bytes.size())), 0);
    GridData* loaded = LoadGridData(table);
    ASSERT_NE(loaded, nullptr) << c.name;
    EXPECT_EQ(EncodeGridData(*loaded), EncodeGridData(good)) << c.name;
    // Even the value cut to 100 bytes is back at full length: the rebuilt record is stored again,
    // not just held in memory.
    EXPECT_EQ(FindAttribute(table, kGridDataAttribute)->valueSize, kGridDataBytes) << c.name;
    ResetTables();
  }
}

TEST_F(GridDataTest, CountsTakeDefaultsAndOnlySixteenColumnsCount) {
  std::string xml = R"(<table initialRowCount="-5" visibleRowCount="-1">)";
  for (int k = 0; k < 20; ++k) xml += "<textCellEditor colTitle=\"c" + std::to_string(k) + "\"/>";
  xml += "</table>";
  DomNode* table = Table(xml.c_str());
  GridData* record = LoadGridData(table);
  ASSERT_NE(record, nullptr);
  // Negative counts fall back to 25 rows and 5 shown; with no visible column count given, all 16
  // columns kept are shown.
  EXPECT_EQ(record->rowCount, 25u);
  EXPECT_EQ(record->visibleRowCount, 5u);
  EXPECT_EQ(record->columnCount, 16u);
  EXPECT_EQ(record->visibleColumnCount, 16u);
  EXPECT_EQ(SetTableCell(table, 0, 15, "last"), 0);
  EXPECT_EQ(SetTableCell(table, 0, 16, "beyond"), 1);
  EXPECT_EQ(GetTableCell(table, 0, 15), "last");
}

TEST_F(GridDataTest, HeadingLines) {
  struct Case {
    const char* text;
    uint32_t lines;
  };
  // Doubled backslashes put a literal backslash and n in the text. Two breaks make three lines, a
  // lone trailing backslash makes none, and seven lines are held to five.
  const Case cases[] = {{"", 1}, {"a", 1}, {"a\\nb", 2}, {"a\\", 1}, {"\\n\\n", 3}, {"a\\nb\\nc\\nd\\ne\\nf\\ng", 5}};
  for (const Case& c : cases) EXPECT_EQ(HeadingLineCount(c.text), c.lines) << c.text;
}

TEST_F(GridDataTest, GeometryAndPreferredSize) {
  DomNode* table = Table(kThreeColumns);
  int width = 0;
  int height = 0;
  ASSERT_EQ(MeasureTable(table, &width, &height), 0);
  GridData* record = LoadGridData(table);
  int w0 = kCw * 4 + 4;
  int w1 = kCw * 10 + 4;
  int w2 = kCw * 2 + 4;
  int rowHeight = kCh + 4;
  // Two of three columns shown, a vertical bar (8 rows, 3 shown); no horizontal bar height here.
  EXPECT_EQ(width, w0 + w1 + 1 + 2 + FakeWindows::kScrollWidth);
  EXPECT_EQ(height, 3 * (rowHeight + 1) + 2 * rowHeight);

  ComputeGridGeometry(record, width, height);
  EXPECT_EQ(record->hasVScroll, 1u);
  // Five rows out of view x 19 = 95; sideways the range is the 18 pixels of the one column left
  // out.
  EXPECT_EQ(record->vScrollMax, 5 * rowHeight);
  EXPECT_EQ(record->hasHScroll, 1u);
  EXPECT_EQ(record->hScrollMax, w2);
  EXPECT_EQ(record->dataWidth, width - 2 - FakeWindows::kScrollWidth);
  EXPECT_EQ(record->headingArea.width, width - 2 - FakeWindows::kScrollWidth);
  EXPECT_EQ(record->dataTop, 2 * rowHeight);
  EXPECT_EQ(record->dataHeight, height - 2 * rowHeight - 2);
  // Written back at once, and measured from the stored bounds from then on.
  EXPECT_EQ(Word(table, 244 + 8), static_cast<uint32_t>(width));
  int again = 0;
  ASSERT_EQ(MeasureTable(table, &again, &height), 0);
  EXPECT_EQ(again, width);
}

}  // namespace
}  // namespace tovrel::testing
