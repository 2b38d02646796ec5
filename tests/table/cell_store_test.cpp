// The grid cell store: texts, growth, the ceiling and "seq_data".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "documents/dom_tree.h"
#include "table/cell_store.h"

namespace tovrel {
namespace {

// Exercises the cell store through its public functions and through the bytes it leaves in a
// table's "seq_data" attribute. A test creates an entry for one of the fixture's tables, writes
// and reads texts by row and column, then saves or destroys the store and looks at the attribute,
// or creates the entry again to load from it. The store is shared by the tables, so its table
// limit, byte count and ceiling span them. Byte images for loading are put together by Record and
// Word and must be stored before CellStoreCreate, which reads them.
class CellStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    document_ = CreateDocument("cells");
    for (int i = 0; i < 30; ++i) {
      tables_.push_back(InsertChild(document_, -1, NodeKind::kElement, "table", ValueType::kContainer, 0, nullptr));
    }
  }

  DomNode* Table(int i = 0) { return tables_[i]; }

  static int Set(DomNode* table, uint32_t row, uint32_t column, const std::string& text) {
    return CellStoreSet(table, row, column, text.c_str(), text.size());
  }
  static std::string Get(DomNode* table, uint32_t row, uint32_t column) {
    size_t length = 0;
    const char* text = nullptr;
    if (CellStoreGet(table, row, column, &length, &text) != 0 || text == nullptr) return "<none>";
    return std::string(text, length);
  }
  static std::vector<char> SeqData(DomNode* table) {
    std::vector<char> bytes;
    if (const DomNode* value = FindAttribute(table, "seq_data"); value && value->valueSize > 0) {
      bytes.assign(value->value(), value->value() + value->valueSize);
    }
    return bytes;
  }
  static void PutSeqData(DomNode* table, const std::vector<char>& bytes) {
    ASSERT_EQ(SetBinaryAttribute(table, "seq_data", bytes.data(), static_cast<uint32_t>(bytes.size())), 0);
  }
  static void Word(std::vector<char>& out, uint32_t n) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(n >> (8 * i)));
  }
  static void Record(std::vector<char>& out, uint32_t row, uint32_t column, const std::string& text) {
    Word(out, row);
    Word(out, column);
    // The stored length counts the closing NUL, so "ab" is written as 3 and its record takes 12 +
    // 3 = 15 bytes.
    Word(out, static_cast<uint32_t>(text.size() + 1));
    out.insert(out.end(), text.begin(), text.end());
    out.push_back('\0');
  }

  DomNode* document_ = nullptr;
  std::vector<DomNode*> tables_;
};

TEST_F(CellStoreTest, OneTextInATwoByTwoTableIsSavedAsFifteenBytes) {
  ASSERT_EQ(CellStoreCreate(Table(), 2, 2), 0);
  ASSERT_EQ(Set(Table(), 0, 1, "ab"), 0);
  ASSERT_EQ(CellStoreSave(Table()), 0);
  const std::vector<char> expected = {0, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 0};
  EXPECT_EQ(SeqData(Table()), expected);
}

TEST_F(CellStoreTest, AnEmptiedCellIsNotSavedAndComesBackWithoutABuffer) {
  ASSERT_EQ(CellStoreCreate(Table(), 2, 2), 0);
  Set(Table(), 1, 1, "abc");
  Set(Table(), 1, 1, "");
  EXPECT_EQ(Get(Table(), 1, 1), "");  // the buffer stays, empty
  // Destroying the store also saves it, so the attribute is written here without a CellStoreSave.
  CellStoreDestroyAll();
  EXPECT_EQ(SeqData(Table()).size(), 0u);
  ASSERT_NE(FindAttribute(Table(), "seq_data"), nullptr);
  ASSERT_EQ(CellStoreCreate(Table(), 2, 2), 0);
  GridCellView cell;
  ASSERT_EQ(CellStoreGetCell(Table(), 1, 1, &cell), 0);
  EXPECT_EQ(cell.capacity, 0u);
  EXPECT_EQ(cell.text, nullptr);
}

TEST_F(CellStoreTest, BuffersOnlyGrow) {
  ASSERT_EQ(CellStoreCreate(Table(), 1, 1), 0);
  Set(Table(), 0, 0, "abcdef");
  size_t used = CellStoreBytesInUse();
  Set(Table(), 0, 0, "ab");
  GridCellView cell;
  CellStoreGetCell(Table(), 0, 0, &cell);
  EXPECT_EQ(cell.capacity, 6u);
  EXPECT_EQ(Get(Table(), 0, 0), "ab");
  EXPECT_EQ(CellStoreBytesInUse(), used);
}

TEST_F(CellStoreTest, GrowingMakesTheNextRowWritable) {
  ASSERT_EQ(CellStoreCreate(Table(), 2, 3), 0);
  Set(Table(), 1, 2, "kept");
  EXPECT_EQ(Set(Table(), 2, 0, "x"), 1);
  EXPECT_EQ(Set(Table(), 0, 3, "x"), 1);
  // The second argument is the number of rows to add, not the new total: 2 + 1 gives 3. Columns
  // stay as they are.
  ASSERT_EQ(CellStoreGrow(Table(), 1), 0);
  EXPECT_EQ(Set(Table(), 2, 0, "x"), 0);
  EXPECT_EQ(Get(Table(), 2, 1), "<none>");
  EXPECT_EQ(Get(Table(), 1, 2), "kept");
  uint32_t rows = 0, columns = 0;
  ASSERT_TRUE(CellStoreSize(Table(), &rows, &columns));
  EXPECT_EQ(rows, 3u);
  EXPECT_EQ(columns, 3u);
}

TEST_F(CellStoreTest, LoadingSkipsRecordsOutsideTheTableAndStopsAtATruncatedOne) {
  std::vector<char> bytes;
  Record(bytes, 0, 0, "first");
  // Row and column are checked separately against 2 x 2. Skipping has to step over the whole
  // record, or "after" further on would not be found.
  Record(bytes, 9, 0, "beyond the rows");
  Record(bytes, 0, 7, "beyond the columns");
  Record(bytes, 1, 1, "after");
  std::vector<char> truncated;
  Record(truncated, 1, 0, "cut short");
  // "cut short" announces 10 bytes with its NUL but only 7 remain, so the record is dropped
  // instead of being loaded in part.
  bytes.insert(bytes.end(), truncated.begin(), truncated.end() - 3);
  PutSeqData(Table(), bytes);
  ASSERT_EQ(CellStoreCreate(Table(), 2, 2), 0);
  EXPECT_EQ(Get(Table(), 0, 0), "first");
  EXPECT_EQ(Get(Table(), 1, 1), "after");
  EXPECT_EQ(Get(Table(), 1, 0), "<none>");
}

// Damaged values from a store file are read safely: what precedes the
// damage loads, nothing past the value is read.
TEST_F(CellStoreTest, DamagedValuesLoadWhatPrecedesTheDamage) {
  struct Case {
    const char* name;
    std::vector<char> tail;
  };
  std::vector<char> lengthPastEnd;
  Word(lengthPastEnd, 1);
  Word(lengthPastEnd, 1);
  // Behind the 17-byte "good" record this text starts at byte 29, and 29 + 0xFFFFFFF0 wraps to 13
  // in 32 bits. A bounds check that adds offset and length in 32 bits would let it through.
  Word(lengthPastEnd, 0xFFFFFFF0u);
  lengthPastEnd.push_back('x');
  std::vector<char> noTerminator;
  Word(noTerminator, 1);
  Word(noTerminator, 1);
  // The length covers the three letters and no NUL. The record is still complete by its length, so
  // the text loads as "abc".
  Word(noTerminator, 3);
  noTerminator.insert(noTerminator.end(), {'a', 'b', 'c'});
  std::vector<char> nulInside;
  Word(nulInside, 1);
  Word(nulInside, 1);
  Word(nulInside, 5);
  nulInside.insert(nulInside.end(), {'a', 0, 'b', 'c', 0});
  const Case cases[] = {
      {"half a head", {1, 0, 0, 0, 1}},
      {"length past the end", lengthPastEnd},
      {"text without its NUL", noTerminator},
      {"NUL inside the text", nulInside},
  };
  const char* const expected[] = {"<none>", "<none>", "abc", "a"};
  for (size_t i = 0; i < std::size(cases); ++i) {
    std::vector<char> bytes;
    Record(bytes, 0, 0, "good");
    bytes.insert(bytes.end(), cases[i].tail.begin(), cases[i].tail.end());
    PutSeqData(Table(i), bytes);
    ASSERT_EQ(CellStoreCreate(Table(i), 2, 2), 0) << cases[i].name;
    EXPECT_EQ(Get(Table(i), 0, 0), "good") << cases[i].name;
    EXPECT_EQ(Get(Table(i), 1, 1), expected[i]) << cases[i].name;
  }
}

TEST_F(CellStoreTest, ALongTextIsSavedWhole) {
  ASSERT_EQ(CellStoreCreate(Table(), 1, 1), 0);
  std::string text(1000, 'q');  // far more than 1 x 1 x 20 bytes
  ASSERT_EQ(Set(Table(), 0, 0, text), 0);
  CellStoreDestroyAll();
  // 12 + 1000 + 1 = 1013 bytes: saving has to size the value from the texts themselves.
  EXPECT_EQ(SeqData(Table()).size(), kSeqDataHeadBytes + text.size() + 1);
  ASSERT_EQ(CellStoreCreate(Table(), 1, 1), 0);
  EXPECT_EQ(Get(Table(), 0, 0), text);
}

TEST_F(CellStoreTest, RecordsAreWrittenRowMajor) {
  ASSERT_EQ(CellStoreCreate(Table(), 2, 2), 0);
  Set(Table(), 1, 0, "c");
  Set(Table(), 0, 1, "b");
  Set(Table(), 1, 1, "d");
  CellStoreSave(Table());
  std::string order;
  std::vector<char> bytes = SeqData(Table());
  ReadSeqData(bytes, [](const SeqDataRecord& record, void* out) {
    *static_cast<std::string*>(out) += std::to_string(record.row) + std::to_string(record.column) +
                                       std::string(record.text) + ";";
  }, &order);
  EXPECT_EQ(order, "01b;10c;11d;");
}

TEST_F(CellStoreTest, TwentyFiveTablesAtMostAndAResetEmptiesTheStore) {
  for (int i = 0; i < kMaxCellStoreTables; ++i) ASSERT_EQ(CellStoreCreate(Table(i), 1, 1), 0) << i;
  // The 26th table is refused without an entry, so finding it gives -1 and writing to it is
  // refused as well.
  EXPECT_EQ(CellStoreCreate(Table(25), 1, 1), 1);
  EXPECT_EQ(CellStoreFind(Table(25)), -1);
  EXPECT_EQ(Set(Table(25), 0, 0, "x"), 1);
  EXPECT_EQ(CellStoreOwner(24), Table(24));
  CellStoreDestroyAll();
  EXPECT_EQ(CellStoreCount(), 0);
  EXPECT_EQ(CellStoreOwner(0), nullptr);
  EXPECT_EQ(CellStoreBytesInUse(), 0u);
}

// The ceiling counts the memory the texts take, not rounded-up blocks: two
// texts of 600,000 characters fit under 2,000,000 bytes, a fourth does not.
TEST_F(CellStoreTest, LargeTextsCountTheirOwnBytesAgainstTheCeiling) {
  ASSERT_EQ(CellStoreCreate(Table(), 2, 2), 0);
  const size_t cells = CellStoreBytesInUse();
  const std::string large(600'000, 'x');
  EXPECT_EQ(Set(Table(), 0, 0, large), 0);
  EXPECT_EQ(Set(Table(), 0, 1, large), 0);
  EXPECT_EQ(Set(Table(), 1, 0, large), 0);
  // 3 x 600,001 = 1,800,003 bytes beyond the cells; a fourth text would bring that to 2,400,004.
  EXPECT_EQ(CellStoreBytesInUse(), cells + 3 * (large.size() + 1));
  EXPECT_EQ(Set(Table(), 1, 1, large), 1);
  EXPECT_EQ(Get(Table(), 0, 1), large);
  // Growing a large text takes exactly what the longer one needs.
  SetCellStoreCeiling(CellStoreBytesInUse() + 10);
  // Ten more characters take exactly the ten bytes left. Counting the old and new buffers together
  // would exceed the ceiling.
  EXPECT_EQ(Set(Table(), 0, 0, large + "0123456789"), 0);
  EXPECT_EQ(Get(Table(), 0, 0).size(), large.size() + 10);
}

// How many cells of one length the default ceiling holds (the README's
// figures): a one-column table of that many rows fills, one row more does not.
TEST_F(CellStoreTest, TheDefaultCeilingHoldsTheCellsTheReadmeSays) {
  // Against 2,000,000 bytes these limits come to 32, 40, 40, 48, 64 and 88 bytes a cell, rounded
  // down to whole cells: 2,000,000 / 48 is 41,666.7, hence 41,666.
  const struct {
    size_t length;
    uint32_t cells;
  } cases[] = {{15, 62'500}, {16, 50'000}, {23, 50'000}, {24, 41'666}, {42, 31'250}, {64, 22'727}};
  int table = 0;
  for (const auto& c : cases) {
    const std::string text(c.length, 'q');
    for (uint32_t rows : {c.cells, c.cells + 1}) {
      // A fresh table for this run, since destroying the store leaves "seq_data" on the previous
      // one, and a new entry there would load from it.
      ASSERT_EQ(CellStoreCreate(Table(table), rows, 1), 0);
      uint32_t stored = 0;
      while (stored < rows && Set(Table(table), stored, 0, text) == 0) ++stored;
      if (rows == c.cells) {
        EXPECT_EQ(stored, rows) << c.length << " characters";
      } else {
        EXPECT_LT(stored, rows) << c.length << " characters, one row more";
      }
      // Emptied first, so that the entry's save writes no texts back.
      CellStoreClear(Table(table));
      CellStoreDestroyAll();
      ++table;
    }
  }
}

TEST_F(CellStoreTest, TheCeilingRefusesNewTextsAndGrowthButKeepsWhatIsStored) {
  ASSERT_EQ(CellStoreCreate(Table(), 4, 2), 0);
  Set(Table(), 0, 0, "stored");
  // Leaves room for one smallest block: "short" with its NUL fits, 21 characters and a NUL do not,
  // and neither does another row of two cells.
  SetCellStoreCeiling(CellStoreBytesInUse() + kSmallestTextBlock);
  EXPECT_EQ(Set(Table(), 0, 1, "this text is too long"), 1);
  EXPECT_EQ(Get(Table(), 0, 1), "<none>");
  EXPECT_EQ(CellStoreGrow(Table(), 1), 1);
  uint32_t rows = 0, columns = 0;
  CellStoreSize(Table(), &rows, &columns);
  EXPECT_EQ(rows, 4u);
  EXPECT_EQ(Set(Table(), 0, 1, "short"), 0);
  EXPECT_EQ(Get(Table(), 0, 0), "stored");
  // 4 + 0xFFFFFFFF wraps to 3 in 32 bits, so a plain 32-bit row sum would look small enough to
  // accept.
  EXPECT_EQ(CellStoreGrow(Table(), 0xFFFFFFFFu), 1);
  EXPECT_EQ(CellStoreCreate(Table(1), 0x7FFFFFFF, 16), 1);
  EXPECT_EQ(CellStoreCount(), 1);
}

}  // namespace
}  // namespace tovrel
