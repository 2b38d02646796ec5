/*
 * Answers accessibility queries about elements, borders and tables by filling the platform's table
 * of hooks with functions from this side. Each answer starts from a window handle, finds the
 * document node or grid data behind it, and copies out what was asked. The grid is looked up again
 * on every query, so no pointer to it is kept between calls. A window with nothing suitable behind
 * it gives an empty string, false or nullopt.
 */
#include "table/accessible_elements.h"

#include <string>
#include <string_view>

#include "documents/dom_tree.h"
#include "forms/component_table.h"
#include "forms/layout_records.h"
#include "platform/accessibility_info.h"
#include "table/cell_store.h"
#include "table/grid_data.h"
#include "table/grid_window.h"

namespace tovrel {
namespace {

// Names are shown, not looked up: a long one is read whole.
constexpr size_t kShownNameCapacity = 256;

std::string ElementName(platform::WindowHandle window) {
  const DomNode* node = window ? FindComponentNode(window) : nullptr;
  std::string name;
  if (node == nullptr || node->kind != NodeKind::kElement) return name;
  // Clearing on failure keeps whatever a failed read left behind from being read out as a name.
  if (GetAttribute(node, "name", name, kShownNameCapacity) != kOk) name.clear();
  return name;
}

std::string BorderTitle(platform::WindowHandle border) {
  // A border window's component is its panel's "BorderData" record.
  const DomNode* node = border ? FindComponentNode(border) : nullptr;
  BorderInfo info;
  if (node == nullptr || node->kind != NodeKind::kAttribute || !DecodeBorderInfo(node->value(), node->valueSize, &info)) {
    return {};
  }
  return info.borderTitle;
}

// Null when the window has no table or the table's data cannot be loaded; the callers test for
// this one case.
GridData* GridOf(platform::WindowHandle grid) {
  DomNode* table = GridTableOf(grid);
  return table ? LoadGridData(table) : nullptr;
}

bool DescribeGrid(platform::WindowHandle window, platform::AccessibleGrid* out) {
  const GridData* r = GridOf(window);
  if (r == nullptr) return false;
  *out = platform::AccessibleGrid{};
  out->rowCount = r->rowCount;
  // The list holds the table's own column numbers, not positions on screen: with column 1 of three
  // hidden it is 0, 2. linkColumn grows in step, so equal positions in both lists mean the same
  // column.
  for (uint32_t k = 0; k < r->columnCount; ++k) {
    if (!IsColumnVisible(*r, k)) continue;
    out->columns.push_back(k);
    out->linkColumn.push_back(r->columnIsLink[k] == 1);
  }
  out->hasHeadings = r->headingHeight > 0;
  out->highlightedRow = r->highlightedRow;
  out->topRow = r->topRow;
  out->shownRowCount = ShownRowCount(*r);
  return true;
}

std::string GridHeading(platform::WindowHandle window, uint32_t column) {
  const GridData* r = GridOf(window);
  if (r == nullptr || column >= r->columnCount) return {};
  const DomNode* title = FindAttribute(r->columnNode[column], "colTitle");
  if (title == nullptr) return {};
  // Heading lines are separated by backslash + "n"; read as one line.
  std::string_view text = title->textView().substr(0, kHeadingTextCapacity - 1);
  std::string heading;
  for (size_t i = 0; i < text.size(); ++i) {
    // A title stored as Unit\nprice, with a real backslash, is read as "Unit price". A backslash
    // at the very end, perhaps left by the length cut, stays as it is.
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
      heading += ' ';
      ++i;
    } else {
      heading += text[i];
    }
  }
  return heading;
}

std::string GridCellText(platform::WindowHandle window, uint32_t row, uint32_t column) {
  const GridData* r = GridOf(window);
  GridCellView cell;
  // A cell that has no text buffer yet has null text, which must not reach the std::string made on
  // return.
  if (r == nullptr || CellStoreGetCell(r->owner, row, column, &cell) != kOk || cell.text == nullptr) return {};
  return cell.text;
}

std::optional<platform::Rect> GridCellBounds(platform::WindowHandle window, int64_t row, uint32_t column) {
  const GridData* r = GridOf(window);
  if (r == nullptr) return std::nullopt;
  return GridCellRect(*r, row, column);
}

}  // namespace

void InstallAccessibleElements() {
  platform::AccessibilityHooks& hooks = platform::Accessibility();
  hooks.elementName = ElementName;
  hooks.borderTitle = BorderTitle;
  hooks.describeGrid = DescribeGrid;
  hooks.gridHeading = GridHeading;
  hooks.gridCellText = GridCellText;
  hooks.gridCellRect = GridCellBounds;
  hooks.gridClick = ClickGridCell;
}

// Assigning a fresh object resets the whole table of hooks, not just the entries set above.
void RemoveAccessibleElements() { platform::Accessibility() = platform::AccessibilityHooks{}; }

}  // namespace tovrel
