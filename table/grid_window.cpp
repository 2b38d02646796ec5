/*
 * Paints a table's grid, scrolls it and turns mouse presses into selection changes and form
 * events. Each window event finds the table of its window and makes its record current, then works
 * on that shared record; the texts come from the cell store by way of the record's owner.
 * Scrolling turns pixel positions into a top row or left column, and painting and hit testing both
 * start from those two. A press stores the selected row and the highlight, and the release that
 * follows reads them to decide which event to raise. Painting, hit testing and cell rectangles
 * repeat the same layout, one grid line after each visible column and between rows, so a change to
 * it must be made in each.
 */
#include "table/grid_window.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "documents/dom_tree.h"
#include "forms/component_table.h"
#include "forms/element_kind.h"
#include "forms/forms_environment.h"
#include "table/cell_store.h"
#include "table/grid_data.h"
#include "widgets/toolkit.h"

namespace tovrel {
namespace {

using platform::Color;
using platform::PaintSurface;
using platform::Rect;
using platform::ScrollBar;
using platform::ScrollRequest;

enum class Highlight { kNo, kYes };
enum class Link { kNo, kYes };

// One cell of text: highlighted cells fill their background first.
void DrawCellText(PaintSurface& surface, int x, int y, int w, int h, std::string_view text, bool hasText,
                  int32_t fontId, Highlight highlight, Link link) {
  if (!hasText && highlight == Highlight::kNo) return;
  // The fill stays one pixel inside the cell on each side.
  if (highlight == Highlight::kYes) surface.FillRect(Rect{x + 1, y + 1, w - 2, h - 2}, surface.HighlightColor());
  if (!hasText) return;
  int font = fontId;
  Color color = surface.TextColor();
  if (link == Link::kYes) {
    // A link has just two looks, so any font number other than 0 gives the bold underlined one.
    font = fontId == 0 ? kUnderlineFont : kBoldUnderlineFont;
    color = highlight == Highlight::kYes ? kHighlightedLinkColor : kLinkColor;
  } else if (highlight == Highlight::kYes) {
    color = surface.HighlightTextColor();
  }
  surface.DrawText(Rect{x + 2, y + 1, w - 3, h - 4}, text, font, color);
}

void DrawCell(const GridData& r, PaintSurface& surface, uint32_t row, uint32_t k, int x, int y, int w) {
  // The view starts with a null text, and a null or empty text draws nothing except the background
  // of a highlighted row.
  GridCellView cell;
  (void)CellStoreGetCell(r.owner, row, k, &cell);
  bool hasText = cell.text != nullptr && cell.text[0] != '\0';
  // The sign is tested before the cast, since -1, for no highlight, would become row 4294967295.
  Highlight highlight = r.highlightedRow >= 0 && static_cast<uint32_t>(r.highlightedRow) == row ? Highlight::kYes
                                                                                                  : Highlight::kNo;
  DrawCellText(surface, x, y, w, static_cast<int>(r.rowHeight), hasText ? cell.text : "", hasText, cell.fontId,
               highlight, r.columnIsLink[k] ? Link::kYes : Link::kNo);
}

// The lines of a heading text, split at backslash + "n", at most five, the
// text cut to the heading buffer.
std::vector<std::string_view> HeadingLines(std::string_view text) {
  text = text.substr(0, std::min(text.size(), kHeadingTextCapacity - 1));
  std::vector<std::string_view> lines;
  size_t start = 0;
  // Stops after four splits, so a fifth line keeps any further pairs as plain text: six parts a to
  // f give a, b, c, d and "e\nf".
  while (lines.size() + 1 < static_cast<size_t>(kMaxHeadingLines)) {
    size_t pair = text.find("\\n", start);
    if (pair == std::string_view::npos) break;
    lines.push_back(text.substr(start, pair - start));
    start = pair + 2;
  }
  // Runs in all cases, so the result has at least one line; a text ending in a pair yields an
  // empty last one.
  lines.push_back(text.substr(start));
  return lines;
}

void DrawHeading(const GridData& r, PaintSurface& surface, uint32_t k, int x, int y, int w) {
  // columnNode[k] is not null here, because PaintHeadings skips the columns IsColumnVisible
  // refuses.
  const DomNode* title = FindAttribute(r.columnNode[k], "colTitle");
  if (title == nullptr) return;
  // Bottom-aligned: a heading of fewer lines leaves the first slots empty.
  std::vector<std::string_view> lines;
  if (!title->textView().empty()) lines = HeadingLines(title->textView());
  size_t slots = r.headingLines;
  // With 3 slots and a single line, first is 2: slots 0 and 1 stay empty and the line stands at
  // the bottom.
  size_t first = slots > lines.size() ? slots - lines.size() : 0;
  // Takes off the 4 pixels that BuildGridData added to the character height.
  int charHeight = static_cast<int>(r.rowHeight) - 4;
  for (size_t s = 0; s < slots; ++s) {
    std::string_view line = s >= first && s - first < lines.size() ? lines[s - first] : std::string_view();
    // Slots lie charHeight + 1 apart: with rows of 20 pixels they start at y + 1, y + 18 and y +
    // 35. Passing the highlight fills the background of empty slots too.
    DrawCellText(surface, x + 1, y + 1 + static_cast<int>(s) * (charHeight + 1), w - 2,
                 static_cast<int>(r.rowHeight) - 2, line, !line.empty(), 0, Highlight::kYes, Link::kNo);
  }
}

void PaintHeadings(const GridData& r, PaintSurface& surface) {
  int64_t x = r.headingArea.x;
  int64_t limit = static_cast<int64_t>(r.headingArea.x) + r.headingArea.width;
  for (uint32_t k = r.leftColumn; k < r.columnCount; ++k) {
    if (!IsColumnVisible(r, k)) continue;
    int64_t w = r.columnWidth[k];
    // The column that crosses the right edge is narrowed to the room left.
    if (x + w > limit) w = limit - x;
    DrawHeading(r, surface, k, static_cast<int>(x), r.headingArea.y, static_cast<int>(w));
    // The extra pixel is the vertical grid line, stepped over in PaintCells too, so headings stay
    // above their columns.
    x += r.columnWidth[k] + 1;
    if (x > limit) break;
  }
}

// The lower edge for rows. A window 200 high with a 20 pixel heading and no horizontal bar has
// dataHeight 178, so the limit is 1 + 20 + 178 = 199.
int64_t RowLimit(const GridData& r) {
  return static_cast<int64_t>(r.headingArea.y) + r.headingArea.height + r.dataHeight;
}

// Goes column by column. The first visible column also draws the horizontal lines, across the full
// data width, so later columns must step down by the same amounts without drawing them again.
void PaintCells(const GridData& r, PaintSurface& surface) {
  int64_t x = r.dataLeft;
  int64_t xLimit = static_cast<int64_t>(r.dataLeft) + r.dataWidth;
  int64_t yLimit = RowLimit(r);
  bool first = true;
  for (uint32_t k = r.leftColumn; k < r.columnCount; ++k) {
    if (!IsColumnVisible(r, k)) continue;
    int64_t y = r.dataTop;
    for (uint32_t row = r.topRow; row < r.rowCount; ++row) {
      // With rows of 20, dataTop 20 and a limit of 199, rows start at 20, 41 and so on to 167; the
      // next would end at 208. That makes 8 rows, the number ShownRowCount computes.
      if (y + r.rowHeight > yLimit) break;  // only whole rows
      int64_t w = std::min<int64_t>(r.columnWidth[k], xLimit - x);
      if (w > 0) DrawCell(r, surface, row, k, static_cast<int>(x), static_cast<int>(y), static_cast<int>(w));
      if (first) {
        // A row that ends exactly at the limit gets no line below it.
        if (y + r.rowHeight == yLimit) break;
        y += r.rowHeight;
        surface.DrawLine(static_cast<int>(x), static_cast<int>(y), static_cast<int>(xLimit), static_cast<int>(y),
                         kGridLineColor);
        y += 1;
      } else {
        // The same step as in the first column, row height plus line, which keeps the rows level.
        y += r.rowHeight + 1;
      }
    }
    first = false;
    if (x >= xLimit) break;
    x += r.columnWidth[k];
    // Starts at the heading area, so one line separates both the headings and the cells.
    surface.DrawLine(static_cast<int>(x), r.headingArea.y, static_cast<int>(x), static_cast<int>(yLimit),
                     kGridLineColor);
    x += 1;
  }
}

// Has a side effect: the window's table becomes the current one, and the previous table's record
// is written back.
GridData* LoadWindowTable(platform::WindowHandle window) {
  DomNode* table = GridTableOf(window);
  return table ? LoadGridData(table) : nullptr;
}

void InvalidateFrom(platform::WindowHandle window, int top) {
  Rect rc = platform::Windows().GetClientRect(window);
  // The height shrinks by as much as the top moves down: a client area 200 high from 0 with top 20
  // becomes 180 high.
  rc.height -= top - rc.y;
  rc.y = top;
  platform::Windows().InvalidateRect(window, rc, platform::Erase::kBackground);
}

// The scroll position is in pixels at rowHeight per row, without the grid lines, while the picture
// moves by rowHeight + 1 per row. The top row is therefore derived from the position, not from the
// distance moved.
void ScrollVertically(platform::WindowHandle window, GridData& r, ScrollRequest request, int track) {
  platform::WindowSystem& windows = platform::Windows();
  int pos = 0;
  if (!windows.GetScrollPos(window, ScrollBar::kVertical, &pos)) pos = 0;
  Rect rc = windows.GetClientRect(window);
  int bottom = rc.y + rc.height;
  int rowHeight = static_cast<int>(r.rowHeight);
  // Callers go on with the returned position rather than the one they asked for. The clamp comes
  // before the narrowing to int, so a large sum cannot wrap.
  auto set = [&](int64_t p) {
    return windows.SetScrollPos(window, ScrollBar::kVertical, static_cast<int>(std::clamp<int64_t>(p, 0, INT32_MAX)),
                                platform::Redraw::kNow);
  };
  switch (request) {
    case ScrollRequest::kLineUp: {
      if (pos <= 0 || r.topRow == 0) return;
      pos = set(std::max(0, pos - rowHeight));
      // The moved area begins below the headings, which stay where they are.
      Rect moved{rc.x, r.headingHeight, rc.width, bottom - r.headingHeight};
      windows.ScrollWindow(window, 0, rowHeight + 1, moved);
      // Only the strip uncovered at the top needs painting, one row and its line.
      windows.InvalidateRect(window, Rect{rc.x, r.headingHeight, rc.width, rowHeight + 1},
                             platform::Erase::kBackground);
      r.topRow = GridRowAt(r, pos);
      return;
    }
    case ScrollRequest::kLineDown: {
      if (pos >= r.vScrollMax) return;
      int moved = set(static_cast<int64_t>(pos) + rowHeight);
      // When the bar did not move, shifting the picture would put it out of step with topRow.
      if (moved == pos) return;
      Rect area{rc.x, r.headingHeight, rc.width, bottom - r.headingHeight};
      windows.ScrollWindow(window, 0, -(rowHeight + 1), area);
      // One pixel more than the distance scrolled: the area's last pixel row moves from bottom - 1
      // to exactly this line and has to be painted again.
      int top = bottom - (rowHeight + 2);
      windows.InvalidateRect(window, Rect{rc.x, top, rc.width, bottom - top}, platform::Erase::kBackground);
      r.topRow = GridRowAt(r, moved);
      return;
    }
    case ScrollRequest::kPageUp:
      if (pos <= 0) return;
      pos = set(std::max<int64_t>(0, static_cast<int64_t>(pos) - (bottom - rowHeight)));
      r.topRow = GridRowAt(r, pos);
      InvalidateFrom(window, r.headingHeight);
      return;
    case ScrollRequest::kPageDown:
      if (pos >= r.vScrollMax) return;
      pos = set(std::min<int64_t>(r.vScrollMax, static_cast<int64_t>(pos) + (bottom - r.headingHeight)));
      r.topRow = GridRowAt(r, pos);
      InvalidateFrom(window, r.headingHeight);
      return;
    case ScrollRequest::kThumbPosition:
    case ScrollRequest::kThumbTrack: {
      pos = set(track);
      uint32_t row = GridRowAt(r, pos);
      // Dragging within one row repaints nothing, because only whole rows are shown.
      if (row == r.topRow) return;
      r.topRow = row;
      InvalidateFrom(window, r.headingHeight);
      return;
    }
    case ScrollRequest::kTop:
      if (pos <= 0) return;
      set(0);
      r.topRow = 0;
      windows.Invalidate(window, platform::Erase::kBackground);
      return;
    case ScrollRequest::kBottom:
      if (pos >= r.vScrollMax) return;
      set(r.vScrollMax);
      // 25 rows with 5 visible at 20 pixels have a maximum of 400, so the top row becomes 400 / 20
      // = 20 and the last five rows follow.
      r.topRow = GridRowAt(r, r.vScrollMax);
      windows.Invalidate(window, platform::Erase::kBackground);
      return;
    case ScrollRequest::kEndScroll:
      return;
  }
}

// Steps differ with the column widths, so the column at the present position is looked up first.
// Each change repaints the whole window, since the headings move along with the cells.
void ScrollHorizontally(platform::WindowHandle window, GridData& r, ScrollRequest request, int track) {
  platform::WindowSystem& windows = platform::Windows();
  int pos = 0;
  if (!windows.GetScrollPos(window, ScrollBar::kHorizontal, &pos)) pos = 0;
  uint32_t k = GridColumnAt(r, pos);
  int right = windows.GetClientRect(window).width;
  auto set = [&](int64_t p) {
    return windows.SetScrollPos(window, ScrollBar::kHorizontal, static_cast<int>(std::clamp<int64_t>(p, 0, INT32_MAX)),
                                platform::Redraw::kNow);
  };
  int moved = pos;
  switch (request) {
    case ScrollRequest::kLineUp:
      // The test for k == 0 protects the index k - 1 below.
      if (pos < 1 || k == 0) return;
      moved = set(std::max<int64_t>(0, static_cast<int64_t>(pos) - (r.columnWidth[k - 1] + 1)));
      break;
    case ScrollRequest::kLineDown:
      if (pos >= r.hScrollMax) return;
      // One step is the width of the column at the position plus its grid line.
      moved = set(static_cast<int64_t>(pos) + r.columnWidth[k] + 1);
      if (moved == pos) return;
      break;
    case ScrollRequest::kPageUp:
      if (pos < 1) return;
      moved = set(std::max<int64_t>(0, static_cast<int64_t>(pos) - right));
      break;
    case ScrollRequest::kPageDown:
      if (pos >= r.hScrollMax) return;
      moved = set(std::min<int64_t>(r.hScrollMax, static_cast<int64_t>(pos) + right - 1));
      break;
    case ScrollRequest::kThumbPosition:
    case ScrollRequest::kThumbTrack: {
      uint32_t column = GridColumnAt(r, set(track));
      // A drag that stays on the same column repaints nothing.
      if (column == r.leftColumn) return;
      r.leftColumn = column;
      windows.Invalidate(window, platform::Erase::kBackground);
      return;
    }
    case ScrollRequest::kTop:
      if (pos <= 0) return;
      set(0);
      r.leftColumn = 0;
      windows.Invalidate(window, platform::Erase::kBackground);
      return;
    case ScrollRequest::kBottom:
      if (pos >= r.hScrollMax) return;
      set(r.hScrollMax);
      r.leftColumn = GridColumnAt(r, r.hScrollMax);
      windows.Invalidate(window, platform::Erase::kBackground);
      return;
    case ScrollRequest::kEndScroll:
      return;
  }
  // The line and page steps meet here; the other requests have already returned.
  r.leftColumn = GridColumnAt(r, moved);
  windows.Invalidate(window, platform::Erase::kBackground);
}

// The band of row r in the hit test: a grid line above every row but row 0.
int64_t RowBand(const GridData& r, uint32_t row) { return static_cast<int64_t>(r.rowHeight) + (row > 0 ? 1 : 0); }

}  // namespace

// Needs a record whose geometry is computed and whose owner is set, because DrawCell looks the
// texts up by owner.
void PaintGridRecord(const GridData& r, PaintSurface& surface) {
  int right = r.bounds.width - 1;
  int bottom = r.bounds.height - 1;
  // The closed outline, each corner included.
  surface.DrawLine(0, 0, right, 0, kGridLineColor);
  surface.DrawLine(right, 0, right, bottom, kGridLineColor);
  surface.DrawLine(right, bottom, 0, bottom, kGridLineColor);
  surface.DrawLine(0, bottom, 0, 0, kGridLineColor);
  PaintHeadings(r, surface);
  PaintCells(r, surface);
}

uint32_t GridRowAt(const GridData& r, int64_t p) {
  // With no rows, rowCount - 1 would wrap around to the largest unsigned number.
  if (p < 0 || r.rowHeight == 0 || r.rowCount == 0) return 0;
  // Rounds down and stops at the last row: position 45 with rows of 20 pixels is row 2.
  return static_cast<uint32_t>(std::min<int64_t>(p / r.rowHeight, r.rowCount - 1));
}

// Rounds up to the next column start, unlike GridRowAt. With columns of 84 pixels, position 0 is
// column 0, 1 to 85 are column 1 and 86 is column 2. So a scroll maximum of 84, which leaves out
// the grid line, still reaches column 1.
uint32_t GridColumnAt(const GridData& r, int64_t p) {
  if (p < 0) return 0;
  uint32_t i = 0;
  int64_t sum = 0;
  // The second condition stops at the last column and also ends the loop at 0 for a record without
  // columns.
  while (sum < p && i + 1 < r.columnCount) {
    if (IsColumnVisible(r, i)) sum += r.columnWidth[i] + 1;
    ++i;
  }
  return i;
}

// Gives nothing for a point left of the data. Otherwise the row is -1 in the headings and rowCount
// below the last row, and the column is columnCount right of the last one, so callers must test
// the column before using it as an index.
std::optional<GridHit> HitTestGrid(const GridData& r, int x, int y) {
  int64_t dx = static_cast<int64_t>(x) - r.dataLeft;
  int64_t dy = static_cast<int64_t>(y) - r.dataTop;
  if (dx < 0) return std::nullopt;
  GridHit hit;
  hit.column = r.columnCount;
  int64_t end = 0;
  for (uint32_t k = r.leftColumn; k < r.columnCount; ++k) {
    if (!IsColumnVisible(r, k)) continue;
    // The grid line belongs to the column on its left: with a width of 84, offset 84 is still the
    // first column and 85 the next.
    end += r.columnWidth[k] + 1;
    if (end > dx) {
      hit.column = k;
      break;
    }
  }
  if (dy < 0) {
    hit.row = -1;
    return hit;
  }
  hit.row = r.rowCount;
  end = 0;
  for (uint32_t row = r.topRow; row < r.rowCount; ++row) {
    // With rows of 20, row 0 covers offsets 0 to 19 and row 1 covers 20 to 40, its upper line
    // included.
    end += RowBand(r, row);
    if (end > dy) {
      hit.row = row;
      break;
    }
  }
  return hit;
}

// Counts the rows PaintCells draws without walking them: with a limit of 199, dataTop 20 and rows
// of 20, room is 159 and 159 / 21 + 1 = 8.
uint32_t ShownRowCount(const GridData& r) {
  int64_t yLimit = RowLimit(r);
  int64_t room = yLimit - r.dataTop - r.rowHeight;
  // Testing topRow here keeps the unsigned subtraction below from wrapping.
  if (room < 0 || r.topRow >= r.rowCount) return 0;
  int64_t fit = room / (static_cast<int64_t>(r.rowHeight) + 1) + 1;
  return static_cast<uint32_t>(std::min<int64_t>(fit, r.rowCount - r.topRow));
}

// Uses the bands of the hit test, so a point inside a data cell's rectangle leads HitTestGrid back
// to the same cell. Nothing is returned for a cell that is hidden, scrolled away or beyond the
// last whole row.
std::optional<Rect> GridCellRect(const GridData& r, int64_t row, uint32_t column) {
  if (column >= r.columnCount || column < r.leftColumn || !IsColumnVisible(r, column)) return std::nullopt;
  int64_t x = r.dataLeft;
  for (uint32_t k = r.leftColumn; k < column; ++k) {
    if (IsColumnVisible(r, k)) x += r.columnWidth[k] + 1;
  }
  // Cut at the right edge as in PaintCells; a column that starts at or past that edge has no
  // rectangle.
  int64_t width = std::min<int64_t>(r.columnWidth[column], static_cast<int64_t>(r.dataLeft) + r.dataWidth - x);
  if (width <= 0) return std::nullopt;
  if (row < 0) {
    if (r.headingHeight <= 0) return std::nullopt;
    return Rect{static_cast<int>(x), r.headingArea.y, static_cast<int>(width), r.headingHeight - r.headingArea.y};
  }
  if (row < r.topRow || row - r.topRow >= ShownRowCount(r)) return std::nullopt;
  int64_t top = 0;
  for (uint32_t k = r.topRow; k < row; ++k) top += RowBand(r, k);
  // The lead is the line above the row, 1 for any row but 0. With topRow 0, dataTop 20 and rows of
  // 20, row 2 starts at 20 + 41 + 1 = 62, where PaintCells draws it.
  int64_t lead = RowBand(r, static_cast<uint32_t>(row)) - r.rowHeight;
  return Rect{static_cast<int>(x), static_cast<int>(r.dataTop + top + lead), static_cast<int>(width),
              static_cast<int>(r.rowHeight)};
}

DomNode* GridTableOf(platform::WindowHandle window) {
  DomNode* node = window ? FindComponentNode(window) : nullptr;
  return GetElementKind(node) == ElementKind::kTable ? node : nullptr;
}

void PaintGridWindow(platform::WindowHandle window, PaintSurface& surface) {
  if (GridData* record = LoadWindowTable(window)) PaintGridRecord(*record, surface);
}

// Changes the current record alone; the new position reaches the element with the next write-back.
void ScrollGridWindow(platform::WindowHandle window, ScrollBar bar, ScrollRequest request, int trackPosition) {
  GridData* record = LoadWindowTable(window);
  if (record == nullptr) return;
  if (bar == ScrollBar::kVertical) ScrollVertically(window, *record, request, trackPosition);
  else ScrollHorizontally(window, *record, request, trackPosition);
}

namespace {

// Leaves in the record what ReleaseCell needs, so it must run first. A press on a heading changes
// the selected column but neither the row nor the highlight.
void PressCell(platform::WindowHandle window, GridData* r, const GridHit& hit) {
  r->selectedColumn = static_cast<int32_t>(hit.column);
  if (hit.row < 0) return;  // a heading: nothing is repainted
  int32_t row = static_cast<int32_t>(std::min<int64_t>(hit.row, INT32_MAX));
  r->selectedRow = row;
  // The column may equal columnCount, so it is tested before it indexes the array. A press in a
  // link column clears the highlight instead of moving it.
  bool link = hit.column < r->columnCount && r->columnIsLink[hit.column] == 1;
  // A second press on the highlighted row takes the highlight away.
  r->highlightedRow = link || r->highlightedRow == row ? -1 : row;
  InvalidateFrom(window, static_cast<int>(r->rowHeight));
}

// Raising an event is the last step on each path, so nothing of the record is read after it.
void ReleaseCell(GridData* r, const GridHit& hit) {
  DomNode* table = r->owner;
  DomNode* column = hit.column < r->columnCount ? r->columnNode[hit.column] : nullptr;
  if (hit.row < 0) {
    FormsRaiseEvent(table, "ColumnSelectionEvent", column);
    return;
  }
  // A button released on another row than it was pressed on raises nothing.
  if (hit.row != r->selectedRow) return;
  bool link = hit.column < r->columnCount && r->columnIsLink[hit.column] == 1;
  if (link) {
    FormsRaiseEvent(column, "ActionEvent", column);
  } else if (r->highlightedRow != -1) {
    FormsRaiseEvent(table, "ListSelectionEvent", table);
  }
}

}  // namespace

void GridButtonDown(platform::WindowHandle window, int x, int y) {
  GridData* r = LoadWindowTable(window);
  if (r == nullptr) return;
  if (std::optional<GridHit> hit = HitTestGrid(*r, x, y)) PressCell(window, r, *hit);
}

// Loads the table again instead of relying on the press: if another table became current in
// between, the selection was written back with the record and is read from there.
void GridButtonUp(platform::WindowHandle window, int x, int y) {
  GridData* r = LoadWindowTable(window);
  if (r == nullptr) return;
  if (std::optional<GridHit> hit = HitTestGrid(*r, x, y)) ReleaseCell(r, *hit);
}

// Does a press and a release at one cell without a point on the screen, so the cell need not be
// scrolled into view. Row -1 means the heading. Unlike the mouse path it refuses positions outside
// the rows and columns.
void ClickGridCell(platform::WindowHandle window, int64_t row, uint32_t column) {
  GridData* r = LoadWindowTable(window);
  if (r == nullptr || row < -1 || row >= static_cast<int64_t>(r->rowCount) || column >= r->columnCount ||
      !IsColumnVisible(*r, column)) {
    return;
  }
  const GridHit hit{row, column};
  // The press sets selectedRow, which the release compares with the same hit; in the other order
  // the release would judge by the previous selection.
  PressCell(window, r, hit);
  ReleaseCell(r, hit);
}

void InstallGridWindowProcedure() {
  platform::WindowEvents& events = platform::Events();
  events.gridPaint = PaintGridWindow;
  events.gridScroll = ScrollGridWindow;
  events.gridButtonDown = GridButtonDown;
  events.gridButtonUp = GridButtonUp;
}

// Clears the same four handlers that InstallGridWindowProcedure sets; a handler added there has to
// be cleared here too.
void RemoveGridWindowProcedure() {
  platform::WindowEvents& events = platform::Events();
  events.gridPaint = nullptr;
  events.gridScroll = nullptr;
  events.gridButtonDown = nullptr;
  events.gridButtonUp = nullptr;
}

}  // namespace tovrel
