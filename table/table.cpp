/*
 * Carries out the operations on a table element: sizing and creating its window, storing and
 * reading cells, scrolling, headings and selection. Each operation on a single table's contents
 * first calls LoadGridData and gives up when that returns null. Cell texts then go through the
 * cell store, while row counts, scroll limits and selection are changed directly in the loaded
 * record. A window is optional for these changes: when one is shown it is told about them,
 * otherwise CreateTable later builds it from the record.
 */
#include "table/table.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "documents/dom_tree.h"
#include "forms/component_factory.h"
#include "forms/component_table.h"
#include "forms/instruction_params.h"
#include "table/accessible_elements.h"
#include "table/cell_store.h"
#include "table/grid_data.h"
#include "table/grid_window.h"

namespace tovrel {
namespace {

// The table's window while its frame is shown, else null.
platform::WindowHandle WindowOf(const DomNode* table) { return FindComponentWindow(table); }

// Without a window there is nothing to update, since CreateTable sets the range from vScrollMax
// when it makes one.
void SetVerticalRange(const DomNode* table, const GridData& record) {
  if (platform::WindowHandle window = WindowOf(table)) {
    platform::Windows().SetScrollRange(window, platform::ScrollBar::kVertical, 0, record.vScrollMax,
                                       platform::Redraw::kNow);
  }
}

void InvalidateWindow(const DomNode* table) {
  if (platform::WindowHandle window = WindowOf(table)) {
    platform::Windows().Invalidate(window, platform::Erase::kBackground);
  }
}

// Loads the table and makes row exist, growing the table by row rows when
// it is past the last one. Null when the table cannot load or grow.
GridData* LoadForRow(DomNode* table, int64_t row) {
  GridData* record = LoadGridData(table);
  if (record == nullptr || row < 0 || row > kMaxTableRows) return nullptr;
  // The cast is sound because negative rows were turned away above.
  if (static_cast<uint64_t>(row) < record->rowCount) return record;
  // Growth adds row to the present count, not just the missing rows: with 10 rows, asking for row
  // 12 gives 22. The sum is taken in 64 bits so that it cannot wrap before the limit test.
  uint64_t rows = static_cast<uint64_t>(record->rowCount) + static_cast<uint64_t>(row);
  if (rows > kMaxTableRows || CellStoreGrow(table, static_cast<uint32_t>(row)) != kOk) return nullptr;
  // The record changes after the store has grown, so a failed growth leaves the row count as it
  // was. The scroll limit depends on the count and is worked out again before the window hears of
  // it.
  record->rowCount = static_cast<uint32_t>(rows);
  record->vScrollMax = VerticalScrollMax(*record);
  SetVerticalRange(table, *record);
  return record;
}

// Checks that the later cast to uint32_t loses nothing; it does not compare the column with the
// table's columnCount.
bool InColumnRange(int64_t column) { return column >= 0 && column <= UINT32_MAX; }

// A text as the C string it stands for: up to its first NUL.
std::string_view UpToNul(std::string_view text) { return text.substr(0, text.find('\0')); }

// Goes through the headings as they now stand in the column elements. A column without a colTitle
// adds nothing, so a table with no headings gives 0.
uint32_t LargestHeadingLines(const GridData& record) {
  uint32_t lines = 0;
  for (uint32_t k = 0; k < record.columnCount; ++k) {
    if (const DomNode* title = FindAttribute(record.columnNode[k], "colTitle")) {
      lines = std::max(lines, HeadingLineCount(title->textView()));
    }
  }
  return lines;
}

}  // namespace

int MeasureTable(DomNode* table, int* width, int* height) {
  GridData* record = LoadGridData(table);
  if (record == nullptr) return kFailed;
  // A size already held in the record wins over a calculated one.
  if (record->bounds.width > 0 && record->bounds.height > 0) {
    *width = record->bounds.width;
    *height = record->bounds.height;
    return kOk;
  }
  platform::WindowSystem& windows = platform::Windows();
  // Starts at 2 and adds a 1 pixel gap for every shown column but column 0: columns of 40, 50 and
  // 60 give 2 + 40 + 51 + 61 = 154.
  int64_t w = 2;
  uint32_t shown = 0;
  uint32_t visible = 0;
  for (uint32_t k = 0; k < record->columnCount; ++k) {
    if (!IsColumnVisible(*record, k)) continue;
    ++visible;
    // Visible columns past visibleColumnCount add no width, but they were counted above because
    // they decide whether a horizontal scroll bar needs room.
    if (shown >= record->visibleColumnCount) continue;
    ++shown;
    w += record->columnWidth[k] + (k != 0 ? 1 : 0);
  }
  if (record->rowCount > record->visibleRowCount) w += windows.GetVScrollWidth();
  // Each row takes one pixel more than rowHeight: 5 rows of 16 under a heading of 16 give 5 * 17 +
  // 16 = 101.
  int64_t h = static_cast<int64_t>(record->visibleRowCount) * (record->rowHeight + 1) + record->headingHeight;
  if (visible > record->visibleColumnCount) h += windows.GetHScrollHeight();
  *width = static_cast<int>(std::min<int64_t>(w, INT32_MAX));
  *height = static_cast<int>(std::min<int64_t>(h, INT32_MAX));
  return kOk;
}

int CreateTable(platform::WindowHandle parent, int controlId, DomNode* table, const ComponentBounds& bounds) {
  if (parent == nullptr) return kFailed;
  GridData* record = LoadGridData(table);
  if (record == nullptr) return kFailed;
  // A width of 0 marks a record whose geometry has not been worked out. This must come before the
  // style bits and scroll ranges below, which read the record's scroll fields.
  if (record->bounds.width == 0) ComputeGridGeometry(record, bounds.width, bounds.height);
  // A new window starts at the top left, matching scroll bars that have not moved yet.
  record->topRow = 0;
  record->leftColumn = 0;

  platform::WindowSystem& windows = platform::Windows();
  platform::CreateParams params =
      ControlWindowParams(platform::WindowClass::kGrid, parent, controlId, table, ToRect(bounds));
  params.style |= platform::kStyleTabStop;
  if (record->hasVScroll) params.style |= platform::kStyleVScroll;
  if (record->hasHScroll) params.style |= platform::kStyleHScroll;
  platform::WindowHandle window = windows.CreateWindow(params);
  if (window == nullptr) return kFailed;
  windows.SetScrollRange(window, platform::ScrollBar::kVertical, 0, record->vScrollMax, platform::Redraw::kNow);
  windows.SetScrollRange(window, platform::ScrollBar::kHorizontal, 0, record->hScrollMax, platform::Redraw::kNow);
  // Binding comes last, so a failed creation leaves no window bound to controlId.
  SetComponentWindow(controlId, window);
  return kOk;
}

int PlaceTable(platform::WindowHandle, platform::WindowHandle window, DomNode*, const ComponentBounds& bounds) {
  platform::Windows().MoveWindow(window, ToRect(bounds), true);
  return kOk;
}

int SetTableCell(DomNode* table, int64_t row, int64_t column, std::optional<std::string_view> text) {
  if (LoadForRow(table, row) == nullptr || !InColumnRange(column)) return kFailed;
  uint32_t r = static_cast<uint32_t>(row);
  uint32_t c = static_cast<uint32_t>(column);
  std::string_view value = UpToNul(text.value_or(std::string_view()));
  // An empty value skips the conversion and reaches the store as a null text of length 0.
  if (value.empty()) return CellStoreSet(table, r, c, nullptr, 0);
  // Each character becomes at most two (a line break becomes CR LF).
  std::string converted = ToControlText(value, 2 * value.size() + 1, Escapes::kInterpret);
  return CellStoreSet(table, r, c, converted.data(), converted.size());
}

int SetTableRow(DomNode* table, int64_t row, std::string_view text, char separator) {
  GridData* record = LoadForRow(table, row);
  if (record == nullptr) return kFailed;
  text = UpToNul(text);
  if (text.empty()) return kFailed;
  uint32_t r = static_cast<uint32_t>(row);
  uint32_t columns = record->columnCount;
  size_t start = 0;
  // Stops at the last column or the last piece, whichever comes first. With three columns, "a,b"
  // leaves column 2 untouched, and the fourth piece of "a,b,c,d" is dropped.
  for (uint32_t k = 0; k < columns; ++k) {
    size_t end = text.find(separator, start);
    std::string_view piece = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // The piece after the last separator is stored only when it has text.
    if (end != std::string_view::npos || !piece.empty()) (void)CellStoreSet(table, r, k, piece.data(), piece.size());
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return kOk;
}

int ClearTable(DomNode* table) {
  if (LoadGridData(table) == nullptr) return kFailed;
  int result = CellStoreClear(table);
  // Repaints whatever the store returned; the caller still gets that result.
  InvalidateWindow(table);
  return result;
}

void SetRowVisible(DomNode* table, int64_t row, int64_t mode) {
  GridData* record = LoadGridData(table);
  if (record == nullptr) return;
  // With 9 rows shown and row 20 wanted, mode 1 starts at 20 - 4 = 16 and mode 2 at 20 - 8 = 12,
  // which puts row 20 last.
  if (mode == 1) row -= record->visibleRowCount / 2;
  else if (mode == 2) row -= static_cast<int64_t>(record->visibleRowCount) - 1;
  // The last useful top row: 100 rows with 9 shown give 91. When all rows fit it is 0, so the
  // table stays at the top.
  int64_t last = std::max<int64_t>(0, static_cast<int64_t>(record->rowCount) - record->visibleRowCount);
  row = std::clamp<int64_t>(row, 0, last);
  record->topRow = static_cast<uint32_t>(row);
  if (platform::WindowHandle window = WindowOf(table)) {
    // The scroll bar counts in pixels, not rows, and takes an int, so the 64-bit product is
    // capped.
    int64_t position = std::min<int64_t>(row * record->rowHeight, INT32_MAX);
    platform::Windows().SetScrollPos(window, platform::ScrollBar::kVertical, static_cast<int>(position),
                                     platform::Redraw::kNow);
    platform::Windows().Invalidate(window, platform::Erase::kBackground);
  }
}

void SetColumnHeading(DomNode* table, int64_t column, std::optional<std::string_view> text) {
  GridData* record = LoadGridData(table);
  if (record == nullptr || !text || column < 0 || column >= record->columnCount) return;
  DomNode* element = record->columnNode[static_cast<size_t>(column)];
  if (FindAttribute(element, "colTitle") == nullptr) return;  // replaced, never added
  std::string value(UpToNul(*text));
  if (SetAttribute(element, "colTitle", value.c_str()) != kOk) return;

  uint32_t lines = HeadingLineCount(value);
  bool changed = false;
  if (lines > record->headingLines) {
    // Extra heading lines take the place of rows: going from 1 line to 3 with 10 rows shown leaves
    // 8. The test keeps the unsigned count from wrapping below 0.
    uint32_t fewer = lines - record->headingLines;
    record->visibleRowCount = record->visibleRowCount > fewer ? record->visibleRowCount - fewer : 0;
    record->headingLines = lines;
    changed = true;
  } else if (lines < record->headingLines) {
    // A shorter heading frees space only if no other column still needs the old height. The new
    // text is already in the element, so this search includes it.
    uint32_t largest = LargestHeadingLines(*record);
    if (largest < record->headingLines) {
      // Freed lines become rows again, up to kMaxVisibleRows.
      record->visibleRowCount = std::min(kMaxVisibleRows, record->visibleRowCount + (record->headingLines - largest));
      record->headingLines = largest;
      changed = true;
    }
  }
  if (!changed) return;
  // A heading line is as tall as a row, so 2 lines with a rowHeight of 16 make 32.
  record->headingHeight = static_cast<int32_t>(record->headingLines * record->rowHeight);
  ComputeGridGeometry(record, record->bounds.width, record->bounds.height);
  SetVerticalRange(table, *record);
}

void SetSelectedRow(DomNode* table, int32_t row) {
  GridData* record = LoadGridData(table);
  if (record == nullptr) return;
  record->selectedRow = row;
  record->highlightedRow = row;
  InvalidateWindow(table);
}

// The value -1 stands for no selection in all three fields.
void ClearRowSelection(DomNode* table) {
  GridData* record = LoadGridData(table);
  if (record == nullptr) return;
  record->selectedRow = -1;
  record->highlightedRow = -1;
  record->selectedColumn = -1;
  InvalidateWindow(table);
}

std::string_view GetTableCell(DomNode* table, int64_t row, int64_t column) {
  if (LoadGridData(table) == nullptr || row < 0 || row > UINT32_MAX || !InColumnRange(column)) return {};
  size_t length = 0;
  const char* text = nullptr;
  if (CellStoreGet(table, static_cast<uint32_t>(row), static_cast<uint32_t>(column), &length, &text) != kOk ||
      text == nullptr) {
    return {};
  }
  // The view points at the text the store handed out and is not a copy, so use it before changing
  // the cell.
  return std::string_view(text, length);
}

void SetTableCellFont(DomNode* table, int64_t row, int64_t column, int32_t fontId) {
  if (LoadGridData(table) == nullptr || row < 0 || row > UINT32_MAX || !InColumnRange(column)) return;
  (void)CellStoreSetFont(table, static_cast<uint32_t>(row), static_cast<uint32_t>(column), fontId);
}

int HandleTableInstruction(DomNode* table, std::string_view code, const InstructionParams& params) {
  if (code.empty()) return kFailed;
  if (code == "DI") {
    (void)SetTableCell(table, ParamInt(params, 0, 0), ParamInt(params, 1, 0), params.Param(2));
  } else if (code == "DR") {
    std::optional<std::string_view> separator = params.Param(2);
    // A separator that is missing or not exactly one byte long falls back to a comma.
    char split = separator && separator->size() == 1 ? separator->front() : ',';
    (void)SetTableRow(table, ParamInt(params, 0, 0), params.Param(1).value_or(std::string_view()), split);
  } else if (code == "RA") {
    (void)ClearTable(table);
  }
  return kOk;
}

void ResetTables() {
  // Stored records always hold 0 in their owner slot, so writing the
  // current one back is all the records need.
  StoreCurrentGridData();
  // The current record was written back while its table was still current; forgetting the table
  // first would leave that step nothing to store.
  CellStoreDestroyAll();
  ForgetCurrentTable();
}

bool TablesReferTo(const DomNode* root) {
  // Climbs the parent links, so root itself counts as well as anything below it. A null node gives
  // false, which covers there being no current table.
  auto within = [root](const DomNode* node) {
    for (; node != nullptr; node = GetParent(node)) {
      if (node == root) return true;
    }
    return false;
  };
  if (root == nullptr) return false;
  if (within(GetCurrentTable())) return true;
  for (int i = 0; i < CellStoreCount(); ++i) {
    if (within(CellStoreOwner(i))) return true;
  }
  return false;
}

void StartTables() {
  SetKindRoutines(ElementKind::kTable, {MeasureTable, CreateTable, PlaceTable});
  InstallGridWindowProcedure();
  InstallAccessibleElements();
}

void StopTables() {
  // Saves records and cells first, before the hooks are withdrawn.
  ResetTables();
  RemoveGridWindowProcedure();
  RemoveAccessibleElements();
}

}  // namespace tovrel
