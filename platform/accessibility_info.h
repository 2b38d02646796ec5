// What the accessibility interfaces of the toolkit need to know about the
// elements behind the windows, answered by the core.
//
// The windows show texts and pixels only; a screen reader also wants the
// element's name for a picture, a border's title, and a table's rows,
// columns, headings and cells. The core installs these answers (forms and
// table do, when the runtime starts); empty members answer "nothing known".
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/window_system.h"

namespace tovrel::platform {

// A table as a screen reader sees it: the columns shown (hidden ones left
// out), every row, the highlighted row, and the rows in view.
struct AccessibleGrid {
  uint32_t rowCount = 0;
  std::vector<uint32_t> columns;  // the table's column numbers, in display order
  std::vector<bool> linkColumn;   // per entry of columns
  bool hasHeadings = false;
  int32_t highlightedRow = -1;
  uint32_t topRow = 0;
  uint32_t shownRowCount = 0;
};

struct AccessibilityHooks {
  // The `name` attribute of the window's element; "" when none.
  std::function<std::string(WindowHandle window)> elementName;
  // The `borderTitle` of the panel a border window frames; "" when none.
  std::function<std::string(WindowHandle border)> borderTitle;
  // A grid window's table; false for any other window.
  std::function<bool(WindowHandle grid, AccessibleGrid* grid_out)> describeGrid;
  // The heading of the table's column (its lines joined by a space).
  std::function<std::string(WindowHandle grid, uint32_t column)> gridHeading;
  std::function<std::string(WindowHandle grid, uint32_t row, uint32_t column)> gridCellText;
  // The client rectangle of a cell (row -1: the heading) while it is shown.
  std::function<std::optional<Rect>(WindowHandle grid, int64_t row, uint32_t column)> gridCellRect;
  // What pressing and releasing the button on the cell does (row -1: the
  // heading), also for a row scrolled out of view.
  std::function<void(WindowHandle grid, int64_t row, uint32_t column)> gridClick;
};

AccessibilityHooks& Accessibility();

}  // namespace tovrel::platform
