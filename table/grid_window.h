// The grid window's procedure: what a TVRGrid window does when it paints,
// scrolls, and sees the left button go down and up.
//
// The window keeps no state of its own. Each handler finds the window's
// table through the component table, makes it current (LoadGridData) and
// works on its record and cells; a window without a loadable table ignores
// the message. The toolkit's window calls these through the window seam's
// grid hooks, which InstallGridWindowProcedure sets.
#pragma once

#include <cstdint>
#include <optional>

#include "documents/forward.h"
#include "platform/window_system.h"

namespace tovrel {

struct GridData;

constexpr platform::Color kGridLineColor = platform::Rgb(192, 192, 192);
constexpr platform::Color kLinkColor = platform::Rgb(0, 0, 207);
constexpr platform::Color kHighlightedLinkColor = platform::Rgb(255, 0, 0);
// Heading texts are copied into a buffer of this many bytes.
constexpr size_t kHeadingTextCapacity = 256;

// Draws the frame, the headings and the whole rows that fit.
void PaintGridRecord(const GridData& record, platform::PaintSurface& surface);

// The row at vertical scroll position p, and the column at horizontal position p.
uint32_t GridRowAt(const GridData& record, int64_t p);
uint32_t GridColumnAt(const GridData& record, int64_t p);

struct GridHit {
  int64_t row = 0;      // -1 for the heading; rowCount below the last row
  uint32_t column = 0;  // columnCount right of the last column
};
// The cell under client point (x, y); none left of the cells.
std::optional<GridHit> HitTestGrid(const GridData& record, int x, int y);
// Rows the window shows at once from topRow (whole rows only).
uint32_t ShownRowCount(const GridData& record);
// The client rectangle of cell (row, column) (row -1: the column's heading),
// whose centre a click on the cell hits; none when that cell is not shown.
std::optional<platform::Rect> GridCellRect(const GridData& record, int64_t row, uint32_t column);

// The window procedure's handlers.
void PaintGridWindow(platform::WindowHandle window, platform::PaintSurface& surface);
void ScrollGridWindow(platform::WindowHandle window, platform::ScrollBar bar, platform::ScrollRequest request,
                      int trackPosition);
void GridButtonDown(platform::WindowHandle window, int x, int y);
void GridButtonUp(platform::WindowHandle window, int x, int y);
// What a press and release on cell (row, column) does (row -1: the column's
// heading), wherever the table is scrolled; nothing for a cell it lacks.
void ClickGridCell(platform::WindowHandle window, int64_t row, uint32_t column);

// The table element of a grid window; null for any other window.
DomNode* GridTableOf(platform::WindowHandle window);

// Sets and clears the window seam's grid hooks.
void InstallGridWindowProcedure();
void RemoveGridWindowProcedure();

}  // namespace tovrel
