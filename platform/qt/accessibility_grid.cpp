// TVRGrid as a table: the shown columns with their headings, every row of
// cells with their texts, link cells as links, the highlighted row as the
// selection, and the rows in view as the cells not off screen. Pressing a
// cell does what a click on it does, also on a row scrolled out of view.
#include <QAccessibleWidget>

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/accessibility_info.h"
#include "platform/qt/accessibility.h"
#include "platform/qt/accessibility_internal.h"
#include "platform/qt/qt_grid_window.h"
#include "platform/qt/qt_window_system.h"

namespace tovrel::platform {
namespace {

// Asks the installed hook for a fresh snapshot on every call, so callers see the grid as it is
// now. Without a grid or a hook, or when the hook returns false, the result is a default
// AccessibleGrid, whatever the hook had already written.
AccessibleGrid Describe(const QWidget* grid) {
  AccessibleGrid description;
  const auto& describe = Accessibility().describeGrid;
  if (!grid || !describe || !describe(QtWindowSystem::HandleOf(grid), &description)) return AccessibleGrid{};
  return description;
}

// The display index of the table's column k; -1 when it is not shown.
int DisplayColumn(const AccessibleGrid& grid, uint32_t k) {
  // With the columns {4, 0, 2}, table column 0 has display index 1 and table column 3 gives -1.
  auto it = std::find(grid.columns.begin(), grid.columns.end(), k);
  return it == grid.columns.end() ? -1 : static_cast<int>(it - grid.columns.begin());
}

// A heading (row -1) counts as shown at any scroll position. With topRow 10 and shownRowCount 5,
// rows 10 to 14 are in view; the sum is taken in 64 bits so that it cannot wrap.
bool Shown(const AccessibleGrid& grid, int64_t row) {
  return row < 0 || (row >= grid.topRow && row < static_cast<int64_t>(grid.topRow) + grid.shownRowCount);
}

QAccessibleInterface* GridInterface(GridWindow* grid) { return QAccessible::queryAccessibleInterface(grid); }

// One cell or heading, identified by the table's row and column numbers and not by its place on
// the screen. It keeps no text or state of its own but asks the hooks when queried, so it can
// outlast its row, column or window and then reports itself invalid.
class GridCellAccessible : public LeafAccessible,
                           public QAccessibleTableCellInterface,
                           public QAccessibleActionInterface {
 public:
  // row -1 is the heading of the table's column k.
  GridCellAccessible(GridWindow* grid, int64_t row, uint32_t k) : grid_(grid), row_(row), column_(k) {}

  void* interface_cast(QAccessible::InterfaceType t) override {
    // The casts are needed: the bases lie at different addresses, and Qt turns the void pointer
    // straight back into the interface it asked for.
    if (t == QAccessible::TableCellInterface) return static_cast<QAccessibleTableCellInterface*>(this);
    if (t == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
    return nullptr;
  }

  bool isValid() const override {
    if (!grid_) return false;
    const AccessibleGrid grid = Describe(grid_);
    // The column must be among those shown and the row must exist: a heading needs hasHeadings,
    // and row 5 needs a rowCount of at least 6.
    return DisplayColumn(grid, column_) >= 0 && (row_ < 0 ? grid.hasHeadings : row_ < grid.rowCount);
  }
  QWindow* window() const override { return grid_ ? grid_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override { return GridInterface(grid_); }

  QString text(QAccessible::Text t) const override {
    if (t != QAccessible::Name || !grid_) return QString();
    const WindowHandle handle = QtWindowSystem::HandleOf(grid_);
    const AccessibilityHooks& hooks = Accessibility();
    // Headings are answered first, because the cast to uint32_t below would turn row -1 into
    // 4294967295.
    if (row_ < 0) return hooks.gridHeading ? FromCoreText(hooks.gridHeading(handle, column_)) : QString();
    return hooks.gridCellText ? FromCoreText(hooks.gridCellText(handle, static_cast<uint32_t>(row_), column_))
                              : QString();
  }
  void setText(QAccessible::Text, const QString&) override {}

  QRect rect() const override {
    const auto& bounds = Accessibility().gridCellRect;
    if (!grid_ || !bounds) return QRect();
    std::optional<Rect> box = bounds(QtWindowSystem::HandleOf(grid_), row_, column_);
    // An empty rectangle contains no point, so childAt passes over a cell that has no box.
    if (!box) return QRect();
    return QRect(grid_->mapToGlobal(QPoint(box->x, box->y)), QSize(box->width, box->height));
  }

  QAccessible::Role role() const override {
    if (row_ < 0) return QAccessible::ColumnHeader;
    return IsLink() ? QAccessible::Link : QAccessible::Cell;
  }

  QAccessible::State state() const override {
    QAccessible::State s;
    if (!isValid()) {
      s.invalid = true;
      return s;
    }
    const AccessibleGrid grid = Describe(grid_);
    // A cell scrolled out of view is marked invisible and off screen but stays valid, so it can
    // still be read and pressed.
    s.invisible = !Shown(grid, row_) || !grid_->isVisible();
    s.offscreen = s.invisible;
    if (row_ >= 0) {
      // Link cells are not selectable, in step with ClickTextCell, which skips link columns; they
      // still show as selected when their row is highlighted.
      s.selectable = !IsLink();
      s.selected = grid.highlightedRow >= 0 && grid.highlightedRow == row_;
      s.linked = IsLink();
    }
    return s;
  }

  bool isSelected() const override { return state().selected; }
  QList<QAccessibleInterface*> columnHeaderCells() const override {
    QAccessibleInterface* table = GridInterface(grid_);
    QAccessibleTableInterface* cells = table ? table->tableInterface() : nullptr;
    // A heading has no heading above it, and a grid without headings has none to offer.
    if (row_ < 0 || !cells || !Describe(grid_).hasHeadings) return {};
    return {HeadingOf(table)};
  }
  QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
  int columnIndex() const override { return DisplayColumn(Describe(grid_), column_); }
  int rowIndex() const override { return static_cast<int>(row_); }
  int columnExtent() const override { return 1; }
  int rowExtent() const override { return 1; }
  QAccessibleInterface* table() const override { return GridInterface(grid_); }

  QStringList actionNames() const override { return isValid() ? QStringList{pressAction()} : QStringList{}; }
  void doAction(const QString& name) override;
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

  int64_t Row() const { return row_; }
  uint32_t Column() const { return column_; }

 private:
  bool IsLink() const {
    const AccessibleGrid grid = Describe(grid_);
    const int display = DisplayColumn(grid, column_);
    // linkColumn runs parallel to columns, so it is indexed by display position and not by the
    // table's column number.
    return display >= 0 && grid.linkColumn[static_cast<size_t>(display)];
  }
  QAccessibleInterface* HeadingOf(QAccessibleInterface* table) const;

  // Becomes null when the window is destroyed, which a cell still held elsewhere may live to see.
  QPointer<GridWindow> grid_;
  int64_t row_;
  uint32_t column_;
};

// The table itself, which reads its counts and selection from a fresh description and gets its
// cells through Cell. Qt passes display columns to the table methods while Cell takes the table's
// own column numbers, so those methods translate through grid.columns.
class GridAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
 public:
  explicit GridAccessible(GridWindow* grid) : QAccessibleWidget(grid, QAccessible::Table) {}

  void* interface_cast(QAccessible::InterfaceType t) override {
    if (t == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
  }

  // The headings first, then the cells row by row.
  int childCount() const override {
    const AccessibleGrid grid = Describe(widget());
    const int columns = static_cast<int>(grid.columns.size());
    // The product is taken in 64 bits, since a billion rows of three columns exceed an int, and is
    // then capped at INT32_MAX.
    const int64_t cells = static_cast<int64_t>(grid.rowCount) * columns + (grid.hasHeadings ? columns : 0);
    return static_cast<int>(std::min<int64_t>(cells, INT32_MAX));
  }
  QAccessibleInterface* child(int index) const override {
    const AccessibleGrid grid = Describe(widget());
    const int columns = static_cast<int>(grid.columns.size());
    // The test for no columns also keeps the division below from dividing by zero.
    if (index < 0 || columns == 0 || index >= childCount()) return nullptr;
    // With headings and three columns, indexes 0 to 2 are the headings; index 7 becomes 4, which
    // is row 1, display column 1.
    if (grid.hasHeadings) {
      if (index < columns) return Cell(-1, grid.columns[static_cast<size_t>(index)]);
      index -= columns;
    }
    return Cell(index / columns, grid.columns[static_cast<size_t>(index % columns)]);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    const auto* cell = dynamic_cast<const GridCellAccessible*>(child);
    if (!cell) return -1;
    const AccessibleGrid grid = Describe(widget());
    const int display = DisplayColumn(grid, cell->Column());
    if (display < 0) return -1;
    const int columns = static_cast<int>(grid.columns.size());
    // The inverse of child: with headings and three columns, row 1 at display column 1 gives (1 +
    // 1) * 3 + 1 = 7, and a heading's row -1 lands in the first three.
    const int64_t index = (cell->Row() + (grid.hasHeadings ? 1 : 0)) * columns + display;
    // Turns away cells beyond the present rows, and headings of a grid that no longer has any,
    // whose index comes out negative.
    return index >= 0 && index < childCount() ? static_cast<int>(index) : -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    const AccessibleGrid grid = Describe(widget());
    std::vector<int64_t> rows;
    if (grid.hasHeadings) rows.push_back(-1);
    // Only the rows in view are tried, so the cost of a hit test follows the visible part and not
    // the whole table. The point is in screen coordinates, as rect returns them.
    for (uint32_t i = 0; i < grid.shownRowCount; ++i) rows.push_back(static_cast<int64_t>(grid.topRow) + i);
    for (int64_t row : rows) {
      for (uint32_t k : grid.columns) {
        QAccessibleInterface* cell = Cell(row, k);
        if (cell->rect().contains(x, y)) return cell;
      }
    }
    return nullptr;
  }

  QAccessibleInterface* caption() const override { return nullptr; }
  QAccessibleInterface* summary() const override { return nullptr; }
  QAccessibleInterface* cellAt(int row, int column) const override {
    const AccessibleGrid grid = Describe(widget());
    // The column is a display position. Headings cannot be reached here, as row -1 is refused.
    if (row < 0 || row >= static_cast<int64_t>(grid.rowCount) || column < 0 ||
        column >= static_cast<int>(grid.columns.size())) {
      return nullptr;
    }
    return Cell(row, grid.columns[static_cast<size_t>(column)]);
  }
  QString columnDescription(int column) const override {
    const AccessibleGrid grid = Describe(widget());
    const auto& heading = Accessibility().gridHeading;
    if (!heading || column < 0 || column >= static_cast<int>(grid.columns.size())) return QString();
    return FromCoreText(heading(QtWindowSystem::HandleOf(widget()), grid.columns[static_cast<size_t>(column)]));
  }
  QString rowDescription(int) const override { return QString(); }
  int columnCount() const override { return static_cast<int>(Describe(widget()).columns.size()); }
  int rowCount() const override { return static_cast<int>(Describe(widget()).rowCount); }

  // The highlighted row is the whole selection, so this is either zero or the number of shown
  // columns.
  int selectedCellCount() const override { return selectedRowCount() * columnCount(); }
  QList<QAccessibleInterface*> selectedCells() const override {
    QList<QAccessibleInterface*> cells;
    const AccessibleGrid grid = Describe(widget());
    // A highlight past the last row counts as no selection, as in selectedRows.
    if (grid.highlightedRow < 0 || grid.highlightedRow >= static_cast<int64_t>(grid.rowCount)) return cells;
    for (uint32_t k : grid.columns) cells.append(Cell(grid.highlightedRow, k));
    return cells;
  }
  int selectedColumnCount() const override { return 0; }
  int selectedRowCount() const override { return selectedRows().size(); }
  QList<int> selectedColumns() const override { return {}; }
  QList<int> selectedRows() const override {
    const AccessibleGrid grid = Describe(widget());
    if (grid.highlightedRow < 0 || grid.highlightedRow >= static_cast<int64_t>(grid.rowCount)) return {};
    return {grid.highlightedRow};
  }
  bool isColumnSelected(int) const override { return false; }
  // A negative highlightedRow means no highlight; without the second test, asking about row -1
  // could match it.
  bool isRowSelected(int row) const override { return Describe(widget()).highlightedRow == row && row >= 0; }
  // Selecting a row is clicking a text cell of it, as a user would; so is
  // taking the highlight away from the highlighted row.
  bool selectRow(int row) override { return isRowSelected(row) || ClickTextCell(row); }
  // True means that the row was not highlighted or that a press was issued; it does not tell
  // whether the click changed the highlight. The same holds, the other way round, for selectRow.
  bool unselectRow(int row) override { return !isRowSelected(row) || ClickTextCell(row); }
  bool selectColumn(int) override { return false; }
  bool unselectColumn(int) override { return false; }
  void modelChange(QAccessibleTableModelChangeEvent*) override {}

  // The key holds the table's column number, so a cell keeps its identity when the display order
  // of the columns changes.
  QAccessibleInterface* Cell(int64_t row, uint32_t k) const {
    auto* grid = static_cast<GridWindow*>(widget());
    return cells_.Get({row, k}, [grid, row, k] { return new GridCellAccessible(grid, row, k); });
  }

  // What a screen reader was last told.
  int32_t announcedRow = -1;
  // Both start as an unscrolled grid with no highlight, so a grid still in that state raises no
  // event in AnnounceGridChange.
  uint32_t announcedTop = 0;

 private:
  // Presses the first shown column that is not a link. It returns false when there is no click
  // hook, the row does not exist or every shown column holds links.
  bool ClickTextCell(int row) {
    const AccessibleGrid grid = Describe(widget());
    const auto& click = Accessibility().gridClick;
    if (!click || row < 0 || row >= static_cast<int64_t>(grid.rowCount)) return false;
    for (size_t i = 0; i < grid.columns.size(); ++i) {
      if (grid.linkColumn[i]) continue;
      QAccessibleInterface* cell = Cell(row, grid.columns[i]);
      cell->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
      return true;
    }
    return false;
  }

  // Mutable because const queries such as child and cellAt ask it for cells.
  mutable ChildInterfaces<std::pair<int64_t, uint32_t>> cells_;
};

// Defined down here because the cast and the call to Cell need the complete GridAccessible.
QAccessibleInterface* GridCellAccessible::HeadingOf(QAccessibleInterface* table) const {
  auto* grid = dynamic_cast<GridAccessible*>(table);
  return grid ? grid->Cell(-1, column_) : nullptr;
}

void GridCellAccessible::doAction(const QString& name) {
  if (name != pressAction() || !isValid()) return;
  const int64_t row = row_;
  const uint32_t column = column_;
  // The lambda takes copies of the row and column and a guarded pointer to the window, so it does
  // not depend on this cell still existing when it runs.
  QPointer<GridWindow> grid = grid_;
  RunActionLater(grid, [grid, row, column] {
    const auto& click = Accessibility().gridClick;
    QtWindowSystem* system = QtWindows();
    // The window, the hook and the window system are checked when the action runs, since they may
    // have changed after it was requested.
    if (!grid || !click || !system) return;
    const WindowHandle handle = QtWindowSystem::HandleOf(grid);
    system->RunCallback([&] { click(handle, row, column); });
    // Checked again because the click can run code that destroys the window.
    if (grid) AnnounceGridChange(grid);
  });
}

}  // namespace

QAccessibleInterface* MakeGridAccessible(QWidget* widget) {
  auto* grid = dynamic_cast<GridWindow*>(widget);
  return grid ? new GridAccessible(grid) : nullptr;
}

void AnnounceGridChange(QWidget* widget) {
  auto* grid = dynamic_cast<GridWindow*>(widget);
  if (!grid || !AccessibilityListened()) return;
  // The last announced values live in the interface object, so this relies on Qt returning the
  // same cached one for the window each time.
  auto* table = dynamic_cast<GridAccessible*>(QAccessible::queryAccessibleInterface(grid));
  if (!table) return;
  const AccessibleGrid now = Describe(grid);
  if (now.highlightedRow != table->announcedRow) {
    const int32_t before = table->announcedRow;
    // Stored before any event goes out, so a listener that leads back here does not find the same
    // change again.
    table->announcedRow = now.highlightedRow;
    auto tell = [&](int32_t row, QAccessible::Event type) {
      // Skips the absence of a highlight and rows that are gone, such as an earlier highlight on
      // row 8 when only five rows remain.
      if (row < 0 || row >= static_cast<int64_t>(now.rowCount)) return;
      for (uint32_t k : now.columns) {
        QAccessibleEvent event(table->Cell(row, k), type);
        QAccessible::updateAccessibility(&event);
      }
    };
    // The old row is taken out of the selection before the new one is added, so a listener does
    // not see two rows selected at once.
    tell(before, QAccessible::SelectionRemove);
    tell(now.highlightedRow, QAccessible::SelectionAdd);
    QAccessibleEvent within(grid, QAccessible::SelectionWithin);
    QAccessible::updateAccessibility(&within);
  }
  // Checked apart from the highlight, because a grid can scroll without a new highlight, and one
  // action can change both.
  if (now.topRow != table->announcedTop) {
    table->announcedTop = now.topRow;
    QAccessibleEvent scrolled(grid, QAccessible::VisibleDataChanged);
    QAccessible::updateAccessibility(&scrolled);
  }
}

}  // namespace tovrel::platform
