// The table script object and the table host instructions, driven from the
// application's script on both window systems.
#include <string>
#include <vector>

#include "forms/instruction_params.h"
#include "table/table.h"
#include "tests/table/table_app_fixture.h"

namespace tovrel::testing {
namespace {

using TableObjectTest = TableAppTest;

// Row 30 lies past the last of 25 rows, so the table grows by the row number, to 25 + 30 = 55 rows
// and not to 31. The scroll range follows in pixels: (55 - 5 shown) * rowHeight.
TEST_P(TableObjectTest, WritingPastTheLastRowGrowsByTheRowNumberAndWidensTheScrollRange) {
  Run();
  ASSERT_EQ(Record("tOrders").rowCount, 25u);
  Eval("tOrders.SetCellData(30, 0, 'x')");
  const GridData& record = Record("tOrders");
  EXPECT_EQ(record.rowCount, 55u);
  EXPECT_EQ(record.vScrollMax, static_cast<int32_t>((55 - 5) * record.rowHeight));
  EXPECT_EQ(Cell("tOrders", 30, 0), "x");
  EXPECT_EQ(Cell("tOrders", 54, 0), "");
  if (OnQt()) {
    int position = 0;
    ASSERT_TRUE(platform::Windows().GetScrollPos(Window("tOrders"), platform::ScrollBar::kVertical, &position));
    // Asking for 1 << 30, far past the end, gives back the position the window settled on, which
    // shows that its own range grew together with the record's.
    EXPECT_EQ(platform::Windows().SetScrollPos(Window("tOrders"), platform::ScrollBar::kVertical, 1 << 30,
                                               platform::Redraw::kLater),
              record.vScrollMax);
  }
}

// The raw C++ string hands \\n to the script, whose literal makes it a backslash and an n.
// SetCellData turns that pair into CR LF; SetRowText stores the two characters.
TEST_P(TableObjectTest, CellDataTurnsBackslashNIntoALineBreakRowTextKeepsIt) {
  Run();
  Eval(R"(tOrders.SetCellData(0, 0, 'a\\nb'))");
  EXPECT_EQ(Cell("tOrders", 0, 0), "a\r\nb");
  Eval(R"(tOrders.SetRowText(1, 'a\\nb'))");
  EXPECT_EQ(Cell("tOrders", 1, 0), "a\\nb");
}

// "keep" marks a cell the call did not write. An empty piece between separators overwrites its
// cell, but nothing is written after a closing separator: 'a,,c,' fills columns 0 to 2 and leaves
// column 3.
TEST_P(TableObjectTest, RowTextSplitsAtItsSeparator) {
  Run();
  struct Case {
    const char* call;
    std::vector<std::string> cells;  // columns 0 to 3 of row 2 afterwards
  };
  // 'x;y' holds no ';;' and stays one piece. The number 7 is no text, so the split uses the comma.
  // An empty text writes no cell, not even column 0.
  const Case cases[] = {
      {"tOrders.SetRowText(2, 'a,,c,')", {"a", "", "c", "keep"}},
      {"tOrders.SetRowText(2, 'x;y', ';')", {"x", "y", "keep", "keep"}},
      {"tOrders.SetRowText(2, 'x;y', ';;')", {"x;y", "keep", "keep", "keep"}},
      {"tOrders.SetRowText(2, 'p,q', 7)", {"p", "q", "keep", "keep"}},
      {"tOrders.SetRowText(2, '')", {"keep", "keep", "keep", "keep"}},
  };
  for (const Case& c : cases) {
    // Refilled before each case, so that texts of the case before cannot pass for a result.
    Eval("for (var k = 0; k < 4; k++) tOrders.SetCellData(2, k, 'keep')");
    Eval(c.call);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(Cell("tOrders", 2, k), c.cells[k]) << c.call << " column " << k;
  }
}

// Growth depends on the row number, not on there being a piece to write: 25 + 40 = 65 rows.
TEST_P(TableObjectTest, EmptyRowTextStillGrowsTheTable) {
  Run();
  Eval("tOrders.SetRowText(40, '')");
  EXPECT_EQ(Record("tOrders").rowCount, 65u);
  EXPECT_EQ(Cell("tOrders", 40, 0), "");
}

// Numbers are cut to whole ones, so (1.9, 2.2) reads cell (1, 2). The string '1' is not converted,
// and an index outside the table reads as an empty text instead of failing.
TEST_P(TableObjectTest, GetCellDataWantsNumbers) {
  Run();
  Eval("tOrders.SetCellData(1, 2, 'here')");
  EXPECT_EQ(Cell("tOrders", 1, 2), "here");
  EXPECT_EQ(Eval("tOrders.GetCellData('1', 2)"), "");
  EXPECT_EQ(Eval("tOrders.GetCellData(1.9, 2.2)"), "here");
  EXPECT_EQ(Eval("tOrders.GetCellData(1, 99)"), "");
  EXPECT_EQ(Eval("tOrders.GetCellData(-1, 2)"), "");
}

// With 25 rows and 5 shown the top row runs from 0 to 20. Mode 2 puts the row at the bottom (24 -
// 4 = 20, 9 - 4 = 5), mode 1 in the middle (12 - 2 = 10). Without a mode it goes to the top, so
// 100 is cut to 20 and -7 to 0.
TEST_P(TableObjectTest, RowVisibleModesClampToTheRows) {
  Run();
  struct Case {
    const char* call;
    uint32_t top;
  };
  const Case cases[] = {
      {"tOrders.SetRowVisible(0, 1)", 0},   {"tOrders.SetRowVisible(24, 2)", 20},
      {"tOrders.SetRowVisible(100)", 20},   {"tOrders.SetRowVisible(12, 1)", 10},
      {"tOrders.SetRowVisible(-7)", 0},     {"tOrders.SetRowVisible(9, 2)", 5},
  };
  for (const Case& c : cases) {
    Eval(c.call);
    EXPECT_EQ(Record("tOrders").topRow, c.top) << c.call;
    if (OnQt()) {
      // The window scrolls in pixels, the record in rows. No top row gives -1, so a position left
      // unread shows as a mismatch.
      int position = -1;
      platform::Windows().GetScrollPos(Window("tOrders"), platform::ScrollBar::kVertical, &position);
      EXPECT_EQ(position, static_cast<int>(c.top * Record("tOrders").rowHeight)) << c.call;
    }
  }
}

TEST_P(TableObjectTest, ATallerHeadingShowsOneRowFewerInTheSameWindow) {
  Run();
  // A copy, since Record returns a reference and the next script call changes the record behind
  // it.
  GridData before = Record("tOrders");
  Eval(R"(tOrders.SetColumnHeading(2, 'Item\\nname'))");
  const GridData& after = Record("tOrders");
  EXPECT_EQ(after.visibleRowCount, before.visibleRowCount - 1);
  EXPECT_EQ(after.headingLines, 2u);
  // The second heading line takes one row's height, and the rows give it up, 5 down to 4, so the
  // bounds can stay as they were.
  EXPECT_EQ(after.headingHeight, before.headingHeight + static_cast<int32_t>(before.rowHeight));
  EXPECT_EQ(after.bounds.width, before.bounds.width);
  EXPECT_EQ(after.bounds.height, before.bounds.height);
  // With a window the range was computed before and grows by a row; without
  // one it is computed now for the first time.
  int32_t expected = OnQt() ? before.vScrollMax + static_cast<int32_t>(before.rowHeight)
                            : static_cast<int32_t>((25 - after.visibleRowCount) * after.rowHeight);
  // Without a window this is 25 - 4 = 21 rows of scrolling.
  EXPECT_EQ(after.vScrollMax, expected);
  std::string title;
  // The element keeps the heading as the script gave it, with backslash and n, although the
  // heading is laid out in two lines.
  GetAttribute(Element("cItem"), "colTitle", title, 64);
  EXPECT_EQ(title, "Item\\nname");

  // Back to one line everywhere: the row comes back.
  Eval("tOrders.SetColumnHeading(2, 'Item')");
  EXPECT_EQ(Record("tOrders").visibleRowCount, before.visibleRowCount);
  EXPECT_EQ(Record("tOrders").headingHeight, before.headingHeight);
}

// cNote has no colTitle and SetColumnHeading creates none, so even a two-line text leaves heading
// and rows alone. Columns 16 and -1 lie outside the five columns and are ignored.
TEST_P(TableObjectTest, AHeadingIsReplacedNeverAdded) {
  Run();
  GridData before = Record("tOrders");
  Eval(R"(tOrders.SetColumnHeading(4, 'Note\\nmore'))");
  EXPECT_EQ(FindAttribute(Element("cNote"), "colTitle"), nullptr);
  EXPECT_EQ(Record("tOrders").headingLines, before.headingLines);
  Eval("tOrders.SetColumnHeading(16, 'x')");
  Eval("tOrders.SetColumnHeading(-1, 'x')");
  EXPECT_EQ(Record("tOrders").visibleRowCount, before.visibleRowCount);
}

// Both tables are changed before either is read back, so a shared record would show: tOrders would
// answer 1 instead of 4.
TEST_P(TableObjectTest, TwoTablesKeepTheirOwnRecords) {
  Run();
  Eval("tOrders.SetSelectedRow(4); tOrders.SetRowVisible(10)");
  Eval("tSmall.SetSelectedRow(1); tSmall.SetCellData(0, 0, 'small')");
  EXPECT_EQ(Eval("tOrders.GetSelectedRow()"), "4");
  EXPECT_EQ(Record("tOrders").topRow, 10u);
  EXPECT_EQ(Eval("tSmall.GetSelectedRow()"), "1");
  EXPECT_EQ(Record("tSmall").topRow, 0u);
  EXPECT_EQ(Cell("tOrders", 0, 0), "");
  Eval("tOrders.ClearRowSelection()");
  EXPECT_EQ(Eval("tOrders.GetSelectedRow() + ',' + tOrders.GetSelectedColumn()"), "-1,-1");
  EXPECT_EQ(Eval("tSmall.GetSelectedRow()"), "1");
}

// Closing empties the cell store and leaves the texts in the element's seq_data attribute, from
// which the next start of the same document fills the cells. The font is not carried over and
// reads 0 again.
TEST_P(TableObjectTest, ClosingKeepsTextsThroughSeqDataButNotFonts) {
  Run();
  Eval("tOrders.SetCellData(3, 2, 'kept'); tOrders.SetCellFontID(3, 2, 1); tOrders.SetSelectedRow(3)");
  GridCellView cell;
  ASSERT_EQ(CellStoreGetCell(Element("tOrders"), 3, 2, &cell), 0);
  EXPECT_EQ(cell.fontId, 1);
  ASSERT_EQ(CloseApplication(GetCurrentAppName()), 0);
  EXPECT_EQ(CellStoreCount(), 0);
  ASSERT_NE(FindAttribute(Element("tOrders"), "seq_data"), nullptr);

  ASSERT_EQ(InvokeApplication(FindDocument("Grid"), "Grid"), 0);
  ShowFrame("fMain");
  EXPECT_EQ(Cell("tOrders", 3, 2), "kept");
  ASSERT_EQ(CellStoreGetCell(Element("tOrders"), 3, 2, &cell), 0);
  EXPECT_EQ(cell.fontId, 0);
  EXPECT_EQ(Eval("tOrders.GetSelectedRow()"), "3");  // the selection lives in the record
}

TEST_P(TableObjectTest, ClearingEmptiesTextsButKeepsRowsAndSelection) {
  Run();
  // The write to row 30 makes 55 rows first, so a clearing that put the count back to 25 would be
  // noticed.
  Eval("tOrders.SetCellData(30, 1, 'x'); tOrders.SetSelectedRow(2); tOrders.RemoveAllItems()");
  EXPECT_EQ(Cell("tOrders", 30, 1), "");
  EXPECT_EQ(Record("tOrders").rowCount, 55u);
  EXPECT_EQ(Eval("tOrders.GetSelectedRow()"), "2");
}

// Every method with arguments no table can use: the table stays as it was and
// no call reaches the engine's error handler. Counts outside a method's
// bounds are refused by the binding with a script error the script can catch.
TEST_P(TableObjectTest, BadArgumentsLeaveTheTableUnchanged) {
  Run();
  Eval("tOrders.SetCellData(0, 0, 'before')");
  // Some of these would hit cell (0, 0) if converted loosely: '0' is one, and 4294967296 is 2^32,
  // whose low 32 bits are 0. Hence the check of the text there. 2147483648 is one more than a
  // signed 32-bit number holds, and adding the row count to 2147483647 would overflow one.
  const char* const calls[] = {
      "tOrders.SetCellData(-1, 0, 'x')",
      "tOrders.SetCellData(0, -1, 'x')",
      "tOrders.SetCellData('0', 0, 'x')",
      "tOrders.SetCellData(NaN, 0, 'x')",
      "tOrders.SetCellData(Infinity, 0, 'x')",
      "tOrders.SetCellData(2147483648, 0, 'x')",
      "tOrders.SetCellData(4294967296, 0, 'x')",
      "tOrders.SetCellData(1e300, 0, 'x')",
      "tOrders.SetCellData({}, 0, 'x')",
      "tOrders.SetRowText(-3, 'x,y')",
      "tOrders.SetRowText(2147483647, 'x,y')",
      "tOrders.SetRowText(null, 'x')",
      "tOrders.SetSelectedRow('2')",
      "tOrders.SetSelectedRow(3e9)",
      "tOrders.SetRowVisible('3')",
      "tOrders.SetRowVisible(3, 'x')",
      "tOrders.SetColumnHeading('0', 'x')",
      "tOrders.SetColumnHeading(0, null)",
      "tOrders.SetCellFontID(0, 0, 'bold')",
      "tOrders.SetCellFontID(0, 0, 1e20)",
      "tOrders.SetCellFontID(-1, 0, 2)",
  };
  for (const char* call : calls) {
    // 'ran' is the value of the last expression, so Eval returns it unless the call threw.
    EXPECT_EQ(Eval(std::string("try { ") + call + "; 'ran' } catch (e) { 'threw' }"), "ran") << call;
    EXPECT_EQ(Cell("tOrders", 0, 0), "before") << call;
    EXPECT_EQ(Record("tOrders").rowCount, 25u) << call;
    EXPECT_EQ(Record("tOrders").topRow, 0u) << call;
    EXPECT_EQ(Eval("tOrders.GetSelectedRow()"), "-1") << call;
  }
  const char* const miscounted[] = {
      "tOrders.SetCellData(0, 0)",      "tOrders.SetCellData(0, 0, 'x', 1)", "tOrders.SetRowText(0)",
      "tOrders.SetRowText(0, 'a', ',', 1)", "tOrders.GetCellData(0)",      "tOrders.RemoveAllItems(1)",
      "tOrders.SetSelectedRow()",       "tOrders.SetRowVisible()",         "tOrders.SetColumnHeading(0)",
      "tOrders.SetCellFontID(0, 0)",    "tOrders.SetVisible()",
  };
  for (const char* call : miscounted) {
    EXPECT_EQ(Eval(std::string("try { ") + call + "; 'ran' } catch (e) { 'threw' }"), "threw") << call;
    EXPECT_EQ(Cell("tOrders", 0, 0), "before") << call;
  }
  EXPECT_TRUE(platform::RecordedMessages().empty());
}

TEST_P(TableObjectTest, HostInstructionsWriteRowsAndCellsAndClear) {
  Run();
  // The first field equals the number of parameters after the code: 3 for DI|1|2|one, 2 for
  // DR|5|c,d. Without its separator parameter DR splits at the comma. DI turns backslash and n
  // into CR LF, as SetCellData does.
  Eval(R"(sys.ProcessInstructions("3|012|tOrders|DI|1|2|one\\nline\n3|012|tOrders|DR|4|a;b|;\n2|01|tOrders|DR|5|c,d\n"))");
  EXPECT_EQ(Cell("tOrders", 1, 2), "one\r\nline");
  EXPECT_EQ(Cell("tOrders", 4, 0), "a");
  EXPECT_EQ(Cell("tOrders", 4, 1), "b");
  EXPECT_EQ(Cell("tOrders", 5, 1), "d");
  // The two bad rows, one negative and one past 32 bits, do not stop the batch: the RA behind them
  // still clears the cells.
  Eval(R"(sys.ProcessInstructions("3|012|tOrders|DI|-4|0|no\n3|012|tOrders|DI|99999999999|0|no\n0|tOrders|RA\n"))");
  EXPECT_EQ(Cell("tOrders", 1, 2), "");
  EXPECT_EQ(Cell("tOrders", 4, 0), "");
  EXPECT_EQ(Record("tOrders").rowCount, 25u);
}

TEST_P(TableObjectTest, InstructionCodes) {
  Run();
  // Answers as an instruction without parameters would: each request finds nothing.
  struct NoParams : InstructionParams {
    std::optional<std::string_view> Param(int) const override { return std::nullopt; }
  } none;
  DomNode* table = Element("tOrders");
  EXPECT_EQ(HandleTableInstruction(table, "", none), 1);
  // The unknown "ZZ" returns 0 like the known codes; of the codes tried here just the empty one
  // gives 1.
  for (const char* code : {"DI", "DR", "RA", "ZZ"}) EXPECT_EQ(HandleTableInstruction(table, code, none), 0) << code;
  // "DI" without parameters empties cell (0, 0).
  EXPECT_EQ(Cell("tOrders", 0, 0), "");
}

TEST_P(TableObjectTest, ATwentySixthTableGetsNoCells) {
  std::string app = R"(<?xml version="1.0"?><app name="Grid" initTasklist="init"><frame name="fMain">)";
  for (int i = 0; i < 26; ++i) {
    app += "<table name=\"t" + std::to_string(i) + "\" initialRowCount=\"2\"><textCellEditor/></table>";
  }
  app += "</frame><frame name=\"fOther\"/><script>function init() {}</script></app>";
  DomNode* document = nullptr;
  ASSERT_EQ(ParseApplication("Grid", app, &document), 0);
  ASSERT_EQ(InvokeApplication(document, "Grid"), 0);
  // The writes run from t0 to t25, so t25 is the table that finds the store's places taken.
  for (int i = 0; i < 26; ++i) Eval("t" + std::to_string(i) + ".SetCellData(1, 0, 'cell " + std::to_string(i) + "')");
  EXPECT_EQ(CellStoreCount(), kMaxCellStoreTables);
  EXPECT_EQ(Cell("t24", 1, 0), "cell 24");
  EXPECT_EQ(Cell("t25", 1, 0), "");
  // Without cells the table still has its record and answers for its selection.
  EXPECT_EQ(Eval("t25.GetSelectedRow()"), "-1");
}

TEST_P(TableObjectTest, TheCeilingReachedMidFillKeepsWhatWasWritten) {
  Run();
  // Set from the bytes in use, so 4000 are left whatever the fixture has stored already.
  SetCellStoreCeiling(CellStoreBytesInUse() + 4000);
  // Unhindered, the count would double at rows 25, 50, 100 and 200 and end at 200 + 200 = 400. A
  // count below 400 therefore proves a refused growth.
  Eval("for (var r = 0; r < 400; r++) tOrders.SetRowText(r, 'row ' + r + ',abcdefghij,klmnopqrst')");
  const GridData& record = Record("tOrders");
  EXPECT_LT(record.rowCount, 400u);  // growth was refused at some point
  EXPECT_EQ(Cell("tOrders", 0, 0), "row 0");
  EXPECT_EQ(Cell("tOrders", 0, 2), "klmnopqrst");
  EXPECT_LE(CellStoreBytesInUse(), GetCellStoreCeiling());
  // No cell holds part of a text: each is whole or empty.
  for (uint32_t r = 0; r < record.rowCount; ++r) {
    std::string text = Cell("tOrders", static_cast<int>(r), 1);
    EXPECT_TRUE(text.empty() || text == "abcdefghij") << r << ": " << text;
  }
  EXPECT_EQ(CloseApplication(GetCurrentAppName()), 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, TableObjectTest, ::testing::ValuesIn(Backends()), BackendName);

}  // namespace
}  // namespace tovrel::testing
