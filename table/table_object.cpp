// The `table` script object. Each method reads and checks its arguments
// first and only then takes the element bound to `this`, so nothing a
// conversion could run sits between finding the node and using it. Row,
// column and font arguments must be finite numbers (truncated toward zero);
// an argument of another kind leaves the table unchanged.
#include <cmath>
#include <optional>
#include <string>

#include "documents/dom_tree.h"
#include "forms/component_table.h"
#include "forms/control_objects.h"
#include "script/host_call.h"
#include "script/host_registry.h"
#include "table/grid_data.h"
#include "table/table.h"

namespace tovrel {
namespace {

// Numbers beyond this are no row, column or font of any table.
constexpr double kLargestArgument = 9'007'199'254'740'992.0;  // 2^53

std::optional<int64_t> IntegerArgument(const HostCall& call, int index) {
  if (call.ArgType(index) != ScriptType::kNumber) return std::nullopt;
  double number = call.ArgNumber(index);
  // The bound must be tested before the cast, because converting a double that int64_t cannot hold
  // is undefined behaviour. NaN and infinity stop at isfinite.
  if (!std::isfinite(number) || std::fabs(number) >= kLargestArgument) return std::nullopt;
  return static_cast<int64_t>(std::trunc(number));
}

std::optional<int32_t> Int32Argument(const HostCall& call, int index) {
  std::optional<int64_t> value = IntegerArgument(call, index);
  // The fraction is already gone, so 2147483647.9 passes as 2147483647 while 2147483648 is refused
  // instead of being narrowed to another number.
  if (!value || *value < INT32_MIN || *value > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(*value);
}

// Only a bad row or column, or a missing table, stops this call. A third argument without scalar
// text travels on as nullopt, which SetTableCell can tell from an empty string.
void SetCellData(HostCall& call) {
  std::optional<int64_t> row = IntegerArgument(call, 0);
  std::optional<int64_t> column = IntegerArgument(call, 1);
  std::optional<std::string> text = call.ArgScalarText(2);
  DomNode* table = GetHostRecord(call);
  if (table == nullptr || !row || !column) return;
  (void)SetTableCell(table, *row, *column, text ? std::optional<std::string_view>(*text) : std::nullopt);
}

void SetRowText(HostCall& call) {
  std::optional<int64_t> row = IntegerArgument(call, 0);
  // Unlike in SetCellData, an argument without scalar text becomes an empty string here, and
  // SetTableRow is still called.
  std::string text = call.ArgScalarText(1).value_or(std::string());
  char separator = ',';
  if (call.ArgCount() == 3 && call.ArgIsText(2)) {
    std::string given = call.ArgText(2);
    // The separator must be exactly one char long: ";" is used, while "" and ";;" leave the comma
    // in place, as does a third argument that is not text.
    if (given.size() == 1) separator = given[0];
  }
  DomNode* table = GetHostRecord(call);
  if (table == nullptr || !row) return;
  (void)SetTableRow(table, *row, text, separator);
}

void GetCellData(HostCall& call) {
  std::optional<int64_t> row = IntegerArgument(call, 0);
  std::optional<int64_t> column = IntegerArgument(call, 1);
  DomNode* table = GetHostRecord(call);
  if (table == nullptr || !row || !column) {
    call.ReturnText("");
    return;
  }
  call.ReturnText(GetTableCell(table, *row, *column));
}

void RemoveAllItems(HostCall& call) {
  if (DomNode* table = GetHostRecord(call)) (void)ClearTable(table);
}

void Repaint(HostCall& call) {
  DomNode* table = GetHostRecord(call);
  if (table == nullptr) return;
  if (platform::WindowHandle window = FindComponentWindow(table)) {
    platform::Windows().Invalidate(window, platform::Erase::kBackground);
  }
}

void GetSelectedRow(HostCall& call) {
  DomNode* table = GetHostRecord(call);
  GridData* record = table ? LoadGridData(table) : nullptr;
  // -1 covers both a table without a selected row and a record that could not be had.
  call.ReturnNumber(record ? record->selectedRow : -1);
}

void GetSelectedColumn(HostCall& call) {
  DomNode* table = GetHostRecord(call);
  GridData* record = table ? LoadGridData(table) : nullptr;
  call.ReturnNumber(record ? record->selectedColumn : -1);
}

void SetSelectedRowMethod(HostCall& call) {
  // A row beyond 32 bits drops the call; a negative one is passed on to SetSelectedRow.
  std::optional<int32_t> row = Int32Argument(call, 0);
  DomNode* table = GetHostRecord(call);
  if (table != nullptr && row) SetSelectedRow(table, *row);
}

void ClearRowSelectionMethod(HostCall& call) {
  if (DomNode* table = GetHostRecord(call)) ClearRowSelection(table);
}

void SetRowVisibleMethod(HostCall& call) {
  std::optional<int64_t> row = IntegerArgument(call, 0);
  // Leaving the mode out means 0, but a mode that is given and is no usable number drops the call:
  // arguments (4) use mode 0, (4, "1") change nothing.
  std::optional<int64_t> mode = call.ArgCount() >= 2 ? IntegerArgument(call, 1) : std::optional<int64_t>(0);
  DomNode* table = GetHostRecord(call);
  if (table != nullptr && row && mode) SetRowVisible(table, *row, *mode);
}

void SetColumnHeadingMethod(HostCall& call) {
  std::optional<int64_t> column = IntegerArgument(call, 0);
  std::optional<std::string> text = call.ArgScalarText(1);
  DomNode* table = GetHostRecord(call);
  // Missing text stops the call here, where SetCellData passes nullopt on and SetRowText falls
  // back to an empty string.
  if (table == nullptr || !column || !text) return;
  SetColumnHeading(table, *column, *text);
}

void SetCellFontID(HostCall& call) {
  std::optional<int64_t> row = IntegerArgument(call, 0);
  std::optional<int64_t> column = IntegerArgument(call, 1);
  std::optional<int32_t> font = Int32Argument(call, 2);
  DomNode* table = GetHostRecord(call);
  if (table != nullptr && row && column && font) SetTableCellFont(table, *row, *column, *font);
}

// The two numbers are the fewest and the most arguments a method takes. SetRowText and
// SetRowVisible, which accept a range, look at ArgCount before reading the optional argument; the
// other bodies in this file read their indexes without asking, so a changed count needs a matching
// change in the body.
constexpr HostMethod kTableMethods[] = {
    {"SetCellData", SetCellData, 3, 3, "nothing"},
    {"SetRowText", SetRowText, 2, 3, "nothing"},
    {"GetCellData", GetCellData, 2, 2, "string: the cell's text, \"\" for none"},
    {"RemoveAllItems", RemoveAllItems, 0, 0, "nothing"},
    {"Repaint", Repaint, 0, 0, "nothing"},
    {"GetSelectedRow", GetSelectedRow, 0, 0, "number: the selected row, -1 for none"},
    {"SetSelectedRow", SetSelectedRowMethod, 1, 1, "nothing"},
    {"GetSelectedColumn", GetSelectedColumn, 0, 0, "number: the selected column, -1 for none"},
    {"ClearRowSelection", ClearRowSelectionMethod, 0, 0, "nothing"},
    {"SetRowVisible", SetRowVisibleMethod, 1, 2, "nothing"},
    {"SetColumnHeading", SetColumnHeadingMethod, 2, 2, "nothing"},
    {"SetVisible", ComponentSetVisible, 1, 1, "nothing"},
    {"SetCellFontID", SetCellFontID, 3, 3, "nothing"},
};

}  // namespace

const HostTable& TableClassTable() {
  static constexpr HostTable table{"table", HostObjectKind::kClass, kTableMethods};
  return table;
}

}  // namespace tovrel
