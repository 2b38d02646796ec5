/*
 * Builds a table's grid record from its element and column children, works out its geometry, and
 * swaps records in and out of the one shared current copy. LoadGridData is the way in: it writes
 * the previous table's record back, then decodes the stored attribute or falls back to
 * BuildGridData, and both paths look for a cell store entry and create a missing one.
 * ComputeGridGeometry fills in the sizes that depend on the window. The pointer LoadGridData
 * returns is to the shared copy, so after a load of another table it shows that table's record.
 */
#include "table/grid_data.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "documents/dom_tree.h"
#include "platform/window_system.h"
#include "table/cell_store.h"
#include "table/table_state.h"
#include "widgets/toolkit.h"

namespace tovrel {
namespace {

bool IsColumnElement(const DomNode* node) {
  if (node == nullptr || node->kind != NodeKind::kElement) return false;
  return node->nameView() == kTextColumnName || node->nameView() == kLinkColumnName;
}

// A count attribute: its default when missing, 0 or negative, then capped.
uint32_t CountAttribute(const DomNode* table, std::string_view name, uint32_t fallback, uint32_t cap) {
  // Zero and negative values leave before the cast to unsigned, where -1 would become 4294967295
  // and come out as the cap.
  int value = GetIntAttribute(table, name);
  if (value <= 0) return fallback;
  return std::min(static_cast<uint32_t>(value), cap);
}

void WriteBack(const GridData& record, DomNode* table) {
  std::array<char, kGridDataBytes> bytes = EncodeGridData(record);
  (void)SetBinaryAttribute(table, kGridDataAttribute, bytes.data(), kGridDataBytes);
}

void ResolveColumns(GridData* record, const DomNode* table) {
  // Slots past columnCount stay null, and so does a slot whose column element is gone;
  // LoadGridData trims the count by those nulls.
  record->columnNode.fill(nullptr);
  for (uint32_t k = 0; k < record->columnCount; ++k) record->columnNode[k] = FindColumnElement(table, k);
}

}  // namespace

uint32_t HeadingLineCount(std::string_view text) {
  uint32_t lines = 1;
  // The bound i + 1 < size keeps the look at the next character inside the text and ends the loop
  // at once for an empty text, which counts as one line.
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == '\\' && text[i + 1] == 'n') {
      ++lines;
      ++i;
    }
  }
  return std::min<uint32_t>(lines, kMaxHeadingLines);
}

DomNode* FindColumnElement(const DomNode* table, uint32_t k) {
  uint32_t index = 0;
  for (DomNode* child = GetFirstChild(table); child; child = GetNextSibling(child)) {
    // Must skip the same children as BuildGridData, or index k would name different columns in a
    // fresh and in a reloaded record.
    if (!IsColumnElement(child)) continue;
    if (index == k) return child;
    ++index;
  }
  return nullptr;
}

bool IsColumnVisible(const GridData& record, uint32_t k) {
  if (k >= record.columnCount || k >= kMaxTableColumns) return false;
  const DomNode* column = record.columnNode[k];
  // A column without an element counts as hidden, so code that has passed this test may use
  // columnNode[k].
  if (column == nullptr) return false;
  // Only an explicit other value hides a column.
  char value[kNumberValueCapacity];
  if (GetAttribute(column, "isVisible", value, sizeof value) != kOk) return true;
  return GetBoolAttribute(column, "isVisible");
}

GridData BuildGridData(DomNode* table) {
  CharCell cell = GetCharCell(0);
  GridData r;
  r.owner = table;
  uint32_t headingLines = 0;
  for (DomNode* child = GetFirstChild(table); child && r.columnCount < kMaxTableColumns;
       child = GetNextSibling(child)) {
    if (!IsColumnElement(child)) continue;
    // k counts column elements, not children; the loop condition keeps it below 16 and so inside
    // the arrays.
    uint32_t k = r.columnCount++;
    r.columnNode[k] = child;
    if (const DomNode* title = FindAttribute(child, "colTitle")) {
      headingLines = std::max(headingLines, HeadingLineCount(title->textView()));
    }
    int columns = GetIntAttribute(child, "columns");
    if (columns <= 0) columns = kDefaultColumnCells;
    columns = std::min(columns, kMaxColumnCells);
    // With a character cell 8 pixels wide, a column of 10 cells takes 8 x 10 + 4 = 84 pixels.
    r.columnWidth[k] = static_cast<uint32_t>(cell.width * columns + 4);
    r.columnIsLink[k] = child->nameView() == kLinkColumnName ? 1 : 0;
  }
  r.rowCount = CountAttribute(table, "initialRowCount", kDefaultInitialRows, kMaxTableRows);
  r.visibleRowCount = CountAttribute(table, "visibleRowCount", kDefaultVisibleRows, kMaxVisibleRows);
  // Without the attribute all columns count as shown, so ComputeGridGeometry finds none hidden and
  // sets no horizontal scroll bar.
  r.visibleColumnCount = CountAttribute(table, "visibleColumnCount", r.columnCount, kMaxTableColumns);
  r.headingLines = headingLines;
  // At least 1, because DecodeGridData refuses a row height of 0. It also refuses a headingHeight
  // other than headingLines x rowHeight, so the two must change together.
  r.rowHeight = static_cast<uint32_t>(std::max(1, cell.height + 4));
  r.headingHeight = static_cast<int32_t>(headingLines * r.rowHeight);
  // An existing entry keeps its texts; creating without this check would append a second entry for
  // the same table.
  if (CellStoreFind(table) < 0) (void)CellStoreCreate(table, r.rowCount, r.columnCount);
  return r;
}

int32_t VerticalScrollMax(const GridData& r) {
  if (r.rowCount <= r.visibleRowCount) return 0;
  // The early return keeps the unsigned difference from wrapping. 25 rows with 5 visible at 20
  // pixels give 20 x 20 = 400.
  int64_t pixels = static_cast<int64_t>(r.rowCount - r.visibleRowCount) * r.rowHeight;
  return static_cast<int32_t>(std::min<int64_t>(pixels, INT32_MAX));
}

void ComputeGridGeometry(GridData* r, int width, int height) {
  r->bounds = {0, 0, width, height};
  r->headingArea = {1, 1, width - 2, r->headingHeight};
  r->dataLeft = 1;
  r->dataTop = r->headingHeight;
  r->dataWidth = width - 2;
  r->dataHeight = height - r->headingHeight - 2;
  platform::WindowSystem& windows = platform::Windows();
  if (r->rowCount > r->visibleRowCount) {
    r->hasVScroll = 1;
    int bar = windows.GetVScrollWidth();
    r->dataWidth -= bar;
    // The headings give up the same width as the data, so both end at the same right edge.
    r->headingArea.width -= bar;
    r->vScrollMax = VerticalScrollMax(*r);
  } else {
    r->hasVScroll = 0;
  }
  uint32_t visible = 0;
  int64_t hidden = 0;
  for (uint32_t k = 0; k < r->columnCount; ++k) {
    if (!IsColumnVisible(*r, k)) continue;
    // Sums the widths of the visible columns beyond the shown number: four columns of 84 pixels
    // with three shown give 84.
    if (++visible > r->visibleColumnCount) hidden += r->columnWidth[k];
  }
  if (visible > r->visibleColumnCount) {
    r->hasHScroll = 1;
    r->dataHeight -= windows.GetHScrollHeight();
    r->hScrollMax = static_cast<int32_t>(std::min<int64_t>(hidden, INT32_MAX));
  } else {
    r->hasHScroll = 0;
  }
  r->leftColumn = 0;
  if (r->owner != nullptr) WriteBack(*r, r->owner);
}

GridData* LoadGridData(DomNode* table) {
  if (table == nullptr || table->kind != NodeKind::kElement) return nullptr;
  if (TablePart().currentTable == table) return &TablePart().currentRecord;
  if (TablePart().currentTable != nullptr) WriteBack(TablePart().currentRecord, TablePart().currentTable);
  // Cleared before anything below can fail, so a failed load leaves no table current instead of
  // the previous one.
  TablePart().currentTable = nullptr;

  GridData record;
  const DomNode* stored = FindAttribute(table, kGridDataAttribute);
  // Decoding comes last because it needs a present, binary value; its size check also rejects a
  // value of another length.
  bool usable = stored != nullptr && stored->valueType == ValueType::kBinary &&
                DecodeGridData(stored->value(), stored->valueSize, &record);
  if (usable) {
    // The stored column count never exceeds the column elements there are.
    ResolveColumns(&record, table);
    while (record.columnCount > 0 && record.columnNode[record.columnCount - 1] == nullptr) --record.columnCount;
    if (CellStoreFind(table) < 0) (void)CellStoreCreate(table, record.rowCount, record.columnCount);
  } else {
    // Missing, or damaged in a store file: built again from the element.
    record = BuildGridData(table);
    std::array<char, kGridDataBytes> bytes = EncodeGridData(record);
    if (SetBinaryAttribute(table, kGridDataAttribute, bytes.data(), kGridDataBytes) != kOk) return nullptr;
  }
  // A decoded record has a null owner, since the reference is stored as 0.
  record.owner = table;
  TablePart().currentRecord = record;
  TablePart().currentTable = table;
  return &TablePart().currentRecord;
}

DomNode* GetCurrentTable() { return TablePart().currentTable; }

void StoreCurrentGridData() {
  if (TablePart().currentTable != nullptr) WriteBack(TablePart().currentRecord, TablePart().currentTable);
}

// Changes made to the record since its last write-back are lost.
void ForgetCurrentTable() {
  TablePart().currentTable = nullptr;
  TablePart().currentRecord = GridData{};
}

}  // namespace tovrel
