// The grid cell store: the cell texts of every table of the running
// application, outside the document tree.
//
// Up to 25 tables, each a row-major array of cells whose text buffers only
// grow. All cell arrays and text buffers count against one ceiling (the
// private heap of the device), so a table that outgrows it refuses new texts
// and growth while every text already stored stays readable. Resetting the
// store writes each table's texts into its element's binary "seq_data"
// attribute, from which a new entry for the same table reads them back.
#pragma once

#include <cstddef>
#include <cstdint>

#include "table/seq_data.h"

#include "documents/forward.h"

namespace tovrel {

constexpr int kMaxCellStoreTables = 25;
constexpr size_t kDefaultCellStoreCeiling = 2'000'000;

// A copy of a cell as the grid window draws it.
struct GridCellView {
  int32_t fontId = 0;
  uint32_t capacity = 0;
  const char* text = nullptr;  // null when the cell has no buffer
};

// The store's ceiling on the bytes of its cell arrays and text buffers;
// 0 restores the default. Applies to allocations made from then on.
void SetCellStoreCeiling(size_t bytes);
size_t GetCellStoreCeiling();
// Bytes of cell arrays and text buffers in use now. A text buffer counts
// the block it takes: its capacity plus 1, rounded up to a multiple of 8 of
// at least kSmallestTextBlock bytes up to 256 bytes, to a power of two up to
// 16 KiB, exact above.
constexpr size_t kSmallestTextBlock = 16;
size_t CellStoreBytesInUse();

// The index of table's entry, -1 when it has none.
int CellStoreFind(const DomNode* table);
// Appends an entry of rows x columns empty cells and reads "seq_data" into
// it. 1 when 25 entries are in use or the cells cannot be allocated.
int CellStoreCreate(DomNode* table, uint32_t rows, uint32_t columns);
// Stores text (null or "" empties the cell). 1 outside the table or when the
// buffer cannot be allocated (the cell then has no buffer).
int CellStoreSet(const DomNode* table, uint32_t row, uint32_t column, const char* text, size_t length);
// *text is the cell's buffer (null for a cell without one), *length its
// character count. 1 outside the table.
int CellStoreGet(const DomNode* table, uint32_t row, uint32_t column, size_t* length, const char** text);
// A copy of the cell; 1 outside the table.
int CellStoreGetCell(const DomNode* table, uint32_t row, uint32_t column, GridCellView* cell);
// Sets the cell's font number; 1 outside the table.
int CellStoreSetFont(const DomNode* table, uint32_t row, uint32_t column, int32_t fontId);
// Adds addRows empty rows. 1 when the ceiling or the row count refuses them;
// the entry is then exactly as it was.
int CellStoreGrow(const DomNode* table, uint32_t addRows);
// Empties every text, keeping the buffers.
int CellStoreClear(const DomNode* table);
// Writes the non-empty texts into table's "seq_data" (row-major records).
int CellStoreSave(DomNode* table);
// Reads table's "seq_data" back into its cells; records outside the table
// are skipped, a record reaching past the value ends the reading.
int CellStoreLoad(DomNode* table);
// Saves every entry in order, then releases all cells; count becomes 0.
void CellStoreDestroyAll();
// Entries in use.
int CellStoreCount();
// The table of entry index; null past the entries.
DomNode* CellStoreOwner(int index);
// Rows and columns of table's entry; false when it has none.
bool CellStoreSize(const DomNode* table, uint32_t* rows, uint32_t* columns);

}  // namespace tovrel
