// The per-table record "!GridData": dimensions, geometry, selection and
// scroll state of one table, kept as a 316-byte binary attribute of its
// element and therefore part of the stored document format.
//
// Exactly one record is current: a process-wide copy of one table's record
// with that table's element. LoadGridData makes a table current, writing the
// previous one back into its own element first; every table operation and
// the grid window work on the current copy.
//
// Limits the document leaves open: only the first kMaxTableColumns column
// elements are columns (later ones are ignored, as other children are);
// negative or missing row counts take their defaults, and counts are capped
// so that no computed size or scroll range can overflow.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tovrel {

struct DomNode;

constexpr std::string_view kGridDataAttribute = "!GridData";
constexpr size_t kGridDataBytes = 316;
constexpr int kMaxTableColumns = 16;
constexpr int kDefaultInitialRows = 25;
constexpr int kDefaultVisibleRows = 5;
constexpr int kDefaultColumnCells = 10;
// Heading texts are split into at most this many lines.
constexpr int kMaxHeadingLines = 5;
// A table never holds more rows than a signed 32-bit row number can name.
constexpr uint32_t kMaxTableRows = 0x7FFF'FFFF;
// Rows and columns shown at once, and a column's width in cells, are capped
// here: far beyond any screen, small enough that sizes stay in range.
constexpr uint32_t kMaxVisibleRows = 10'000;
constexpr int kMaxColumnCells = 10'000;

// The column element names.
constexpr std::string_view kTextColumnName = "textCellEditor";
constexpr std::string_view kLinkColumnName = "hyperlinkCellEditor";

struct GridRect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// The record, field for field; "signed" fields use -1 for none.
struct GridData {
  DomNode* owner = nullptr;  // stored as 0
  uint32_t rowCount = 0;
  uint32_t columnCount = 0;
  uint32_t visibleRowCount = 0;
  uint32_t visibleColumnCount = 0;
  uint32_t headingLines = 0;
  int32_t headingHeight = 0;
  uint32_t rowHeight = 0;
  int32_t selectedRow = -1;
  int32_t highlightedRow = -1;
  int32_t selectedColumn = -1;
  uint32_t topRow = 0;
  uint32_t leftColumn = 0;
  std::array<uint32_t, kMaxTableColumns> columnWidth{};
  std::array<uint32_t, kMaxTableColumns> columnIsLink{};
  std::array<DomNode*, kMaxTableColumns> columnNode{};  // stored as 0, re-resolved on load
  GridRect bounds;
  GridRect headingArea;
  int32_t dataLeft = 0;
  int32_t dataTop = 0;
  int32_t dataWidth = 0;
  int32_t dataHeight = 0;
  int32_t vScrollMax = 0;
  uint32_t hasVScroll = 0;
  int32_t hScrollMax = 0;
  uint32_t hasHScroll = 0;
};

// The 316 stored bytes of record (references written as 0).
std::array<char, kGridDataBytes> EncodeGridData(const GridData& record);
// Reads a stored record; false when bytes is not 316 bytes long or holds
// values no table can have (it is then rebuilt from the element).
bool DecodeGridData(const char* bytes, size_t size, GridData* record);

// Lines of a heading text: 1 + the backslash-"n" pairs, at most kMaxHeadingLines.
uint32_t HeadingLineCount(std::string_view text);
// Column element k of table (the k-th text or link column child); null past them.
DomNode* FindColumnElement(const DomNode* table, uint32_t k);
// True for a column whose `isVisible` is not false.
bool IsColumnVisible(const GridData& record, uint32_t k);

// A fresh record for table from its attributes and columns; also creates its
// cell store entry (a failure there leaves the table without cells).
GridData BuildGridData(DomNode* table);
// Geometry for a window of width x height (see the grid window); writes
// the record back into its element at once.
void ComputeGridGeometry(GridData* record, int width, int height);
// Makes table current and returns its record; null on failure.
GridData* LoadGridData(DomNode* table);
// The current table, null when none.
DomNode* GetCurrentTable();
// Writes the current record into its element's "!GridData".
void StoreCurrentGridData();
// Forgets the current table without writing it back.
void ForgetCurrentTable();

// The largest vertical scroll position of record: (rows - visible) x rowHeight,
// at least 0 and at most INT32_MAX.
int32_t VerticalScrollMax(const GridData& record);

}  // namespace tovrel
