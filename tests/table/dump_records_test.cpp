// tovrel-dump's lines for a table's "!GridData" and "seq_data".
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "table/cell_store.h"
#include "table/grid_data.h"
#include "tools/dump/hidden_records.h"

namespace tovrel {
namespace {

// Checks how a stored record is put into words for the dump. The first two tests encode a
// GridData, pass the bytes to Decode and compare the line, or spoil the bytes and expect no line
// at all; the last does the same for cell texts encoded as "seq_data". A refused "!GridData" gives
// nullopt, whereas a cut "seq_data" still gives the records before the cut.
std::optional<std::string> Decode(std::string_view name, const std::vector<char>& bytes) {
  return dump::DecodeHiddenRecord(name, reinterpret_cast<const unsigned char*>(bytes.data()),
                                  static_cast<uint32_t>(bytes.size()));
}

TEST(DumpTableRecords, GridDataShowsCountsStateAndTheColumnsInUse) {
  GridData record;
  record.rowCount = 30;
  record.columnCount = 2;
  record.visibleRowCount = 5;
  record.visibleColumnCount = 2;
  record.headingLines = 1;
  record.headingHeight = 17;
  record.rowHeight = 17;
  record.selectedRow = 4;
  record.topRow = 3;
  record.columnWidth[0] = 28;
  record.columnWidth[1] = 34;
  record.columnIsLink[1] = 1;
  record.bounds = {0, 0, 81, 107};
  record.headingArea = {1, 1, 63, 17};
  record.dataLeft = 1;
  record.dataTop = 17;
  record.dataWidth = 63;
  record.dataHeight = 88;
  // The 25 rows out of view times 17 pixels.
  record.vScrollMax = 425;
  record.hasVScroll = 1;
  auto stored = EncodeGridData(record);
  std::vector<char> bytes(stored.begin(), stored.end());
  EXPECT_EQ(Decode("!GridData", bytes),
            "rows 30 columns 2 visible 5x2 headingLines 1 headingHeight 17 rowHeight 17 selected 4 highlighted -1 "
            "column -1 top 3 left 0 columnWidth 28,34 link 0,1 bounds 0,0,81,107 heading 1,1,63,17 "
            "data 1,17,63,88 vScroll 425 (bar) hScroll 0");
  // One byte short of the full length is enough for a refusal.
  bytes.pop_back();
  EXPECT_EQ(Decode("!GridData", bytes), std::nullopt);
}

// The dump shows a record as the table reads it: bytes the table would
// refuse (and build again from the element) are shown as bytes alone.
TEST(DumpTableRecords, GridDataTheTableRefusesIsNotDecoded) {
  GridData good;
  good.rowHeight = 17;
  const auto stored = EncodeGridData(good);
  // The undamaged bytes must decode, or the refusals below would prove nothing about the word that
  // was changed.
  ASSERT_NE(Decode("!GridData", std::vector<char>(stored.begin(), stored.end())), std::nullopt);
  struct Damage {
    const char* what;
    size_t offset;
    uint32_t value;
  } damages[] = {
      {"more columns than a table has", 8, kMaxTableColumns + 1},
      {"a row height of 0", 28, 0},
      {"a link flag other than 0 or 1", 116, 2},
      {"a negative scroll range", 292, 0xFFFF'FFFF},
  };
  for (const Damage& damage : damages) {
    std::vector<char> bytes(stored.begin(), stored.end());
    // Words are stored low byte first, so a column count of 17 is written as 17, 0, 0, 0.
    for (int i = 0; i < 4; ++i) bytes[damage.offset + i] = static_cast<char>((damage.value >> (8 * i)) & 0xFF);
    EXPECT_EQ(Decode("!GridData", bytes), std::nullopt) << damage.what;
  }
}

TEST(DumpTableRecords, SeqDataListsEachCellAndACutRecord) {
  std::vector<GridCell> cells(4);
  char first[] = "ab";
  char second[] = "x\r\n\"y\"";
  auto put = [&cells](size_t i, char* text) {
    cells[i].capacity = static_cast<uint32_t>(std::strlen(text));
    cells[i].text = text;
  };
  // With two columns, index 1 is cell 0,1 and index 2 is cell 1,0; cells 0 and 3 have no text and
  // are not listed.
  put(1, first);
  put(2, second);
  std::vector<char> bytes = EncodeSeqData(cells, 2);
  EXPECT_EQ(Decode("seq_data", bytes), "2 cells: 0,1 \"ab\"; 1,0 \"x\\r\\n\\\"y\\\"\"");
  // The first record takes 12 + 3 = 15 bytes. The second then lacks its last two bytes, so it is
  // reported by its starting offset, 15.
  bytes.resize(bytes.size() - 2);
  EXPECT_EQ(Decode("seq_data", bytes), "1 cell: 0,1 \"ab\"; cut at byte 15");
  EXPECT_EQ(Decode("seq_data", {}), "0 cells");
}

}  // namespace
}  // namespace tovrel
