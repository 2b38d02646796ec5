// Drop-down lists: a combo box named by its label, its selected item as
// its value, and its list of items, whose states follow the list on screen.
// An item is focused only while the open list has the focus: once the list
// closes, the focus is the combo box's again, and a screen reader is told.
#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QEvent>

#include "platform/qt/accessibility.h"
#include "platform/qt/accessibility_internal.h"
#include "platform/qt/custom_windows.h"
#include "platform/qt/qt_window_system.h"

namespace tovrel::platform {
namespace {

// The drop-down list a reader's combo box list view belongs to; null otherwise.
QComboBox* OwningCombo(const QObject* view) {
  // The walk starts at the parent because Qt keeps a combo box's view in a popup container that is
  // itself a child of the combo box, so the combo box is found further up.
  for (QObject* up = view ? view->parent() : nullptr; up; up = up->parent()) {
    // The nearest combo box decides: when it has no handle the answer is null, and none further up
    // is tried.
    if (auto* combo = qobject_cast<QComboBox*>(up)) return QtWindowSystem::HandleOf(combo) ? combo : nullptr;
  }
  return nullptr;
}

bool ListShown(const QComboBox* combo) { return combo->view() && combo->view()->isVisible(); }

class ComboAccessible : public QAccessibleWidget {
 public:
  explicit ComboAccessible(QComboBox* combo) : QAccessibleWidget(combo, QAccessible::ComboBox) {}

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) return LabelledName(Combo());
    if (t == QAccessible::Value) return Combo()->currentText();
    return QAccessibleWidget::text(t);
  }

  Relations relations(QAccessible::Relation match) const override {
    return WithNamingLabel(Combo(), match, QAccessibleWidget::relations(match));
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.expandable = true;
    s.hasPopup = true;
    // Read from the list at each call, so expanded and collapsed are opposites however the list
    // was opened or closed.
    s.expanded = ListShown(Combo());
    s.collapsed = !s.expanded;
    s.editable = false;
    return s;
  }

  int childCount() const override { return Combo()->view() ? 1 : 0; }
  QAccessibleInterface* child(int index) const override {
    return index == 0 && Combo()->view() ? QAccessible::queryAccessibleInterface(Combo()->view()) : nullptr;
  }
  // Compared by the widget behind the interface, so any interface onto the list's view counts as
  // child 0.
  int indexOfChild(const QAccessibleInterface* child) const override {
    return child && child->object() == Combo()->view() ? 0 : -1;
  }
  // The list opens in a window of its own, so a point in the combo box stays with the combo box.
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }

  QStringList actionNames() const override {
    return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
  }
  void doAction(const QString& name) override {
    if (name != showMenuAction() && name != pressAction()) return QAccessibleWidget::doAction(name);
    QPointer<QComboBox> combo = Combo();
    // By the time this runs the combo box may be gone or its list already open, so both are
    // checked inside the action, not when it is asked for.
    RunActionLater(combo, [combo] {
      if (combo && !ListShown(combo)) combo->showPopup();
    });
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  QComboBox* Combo() const { return static_cast<QComboBox*>(widget()); }
};

// An item is just a view and a row. Its text and states are read afresh, so when the list changes
// the same interface speaks of whatever now stands at its row.
class ComboItemAccessible : public LeafAccessible {
 public:
  ComboItemAccessible(QAbstractItemView* view, int row) : view_(view), row_(row) {}

  // Removing items can leave a row past the end: with 3 items left, rows 0 to 2 are valid and row
  // 3 is not.
  bool isValid() const override { return view_ && OwningCombo(view_) && row_ < OwningCombo(view_)->count(); }
  QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(view_.data()); }
  QString text(QAccessible::Text t) const override {
    QComboBox* combo = view_ ? OwningCombo(view_) : nullptr;
    if (!combo || t != QAccessible::Name) return QString();
    return combo->itemText(row_);
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    if (!view_ || !view_->isVisible()) return QRect();
    // visualRect answers in the viewport's coordinates, hence the mapping from the viewport below.
    // The column must be the one the combo box shows, or the index would name another cell of the
    // model.
    QRect box = view_->visualRect(view_->model()->index(row_, OwningCombo(view_)->modelColumn()));
    return QRect(view_->viewport()->mapToGlobal(box.topLeft()), box.size());
  }
  QAccessible::Role role() const override { return QAccessible::ListItem; }
  QAccessible::State state() const override {
    QAccessible::State s;
    QComboBox* combo = view_ ? OwningCombo(view_) : nullptr;
    if (!combo) {
      s.invalid = true;
      return s;
    }
    const bool shown = view_->isVisible();
    s.selectable = true;
    s.focusable = true;
    // Selected follows the combo box's choice, while focused below follows the list's current row.
    // With item 2 chosen and the open list moved to row 4, item 2 is selected and item 4 focused.
    s.selected = combo->currentIndex() == row_;
    s.invisible = !shown;
    s.offscreen = !shown;
    // Focused while the open list has the focus and this item is its current one.
    s.focused = shown && view_->hasFocus() && view_->currentIndex().row() == row_;
    return s;
  }

 private:
  QPointer<QAbstractItemView> view_;
  int row_;
};

// Tells a screen reader that the focus is the combo box's again when its list closes.
class ListWatcher : public QObject {
 public:
  // The view is the parent, so the watcher is deleted with it; the combo box is held weakly and
  // may go first.
  ListWatcher(QObject* parent, QComboBox* combo) : QObject(parent), combo_(combo) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::Hide || !combo_ || !AccessibilityListened()) return false;
    // These flags say which states changed, not their new values, so both are set; the values come
    // from ComboAccessible::state().
    QAccessible::State changed;
    changed.expanded = true;
    changed.collapsed = true;
    QAccessibleStateChangeEvent state(combo_.data(), changed);
    QAccessible::updateAccessibility(&state);
    // A list can also close because the focus went elsewhere; then no focus event is sent for the
    // combo box.
    if (combo_->hasFocus()) {
      QAccessibleEvent focus(combo_.data(), QAccessible::Focus);
      QAccessible::updateAccessibility(&focus);
    }
    return false;
  }

 private:
  QPointer<QComboBox> combo_;
};

class ComboListAccessible : public QAccessibleWidget {
 public:
  explicit ComboListAccessible(QAbstractItemView* view) : QAccessibleWidget(view, QAccessible::List) {
    if (QComboBox* combo = OwningCombo(view)) {
      QWidget* popup = view->window();
      // The filter sits on the view's window because that popup is what gets hidden when the list
      // closes.
      popup->installEventFilter(new ListWatcher(view, combo));
    }
  }

  // Names the combo box rather than Qt's popup container, so that going up from the list matches
  // ComboAccessible::child() going down.
  QAccessibleInterface* parent() const override {
    return QAccessible::queryAccessibleInterface(OwningCombo(widget()));
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.invisible = !widget()->isVisible();
    return s;
  }
  int childCount() const override {
    QComboBox* combo = OwningCombo(widget());
    return combo ? combo->count() : 0;
  }
  QAccessibleInterface* child(int index) const override {
    if (index < 0 || index >= childCount()) return nullptr;
    auto* view = static_cast<QAbstractItemView*>(widget());
    // Repeated calls give the same interface for a row while it is cached. indexOfChild() depends
    // on this, since its walk compares pointers.
    return items_.Get(index, [view, index] { return new ComboItemAccessible(view, index); });
  }
  int indexOfChild(const QAccessibleInterface* child) const override { return IndexOfChildByWalk(*this, child); }
  QAccessibleInterface* childAt(int x, int y) const override { return ChildAtByWalk(*this, x, y); }

 private:
  mutable ChildInterfaces<int> items_;
};

}  // namespace

QAccessibleInterface* MakeListAccessible(QObject* object) {
  if (auto* combo = qobject_cast<QComboBox*>(object); combo && QtWindowSystem::HandleOf(combo)) {
    return new ComboAccessible(combo);
  }
  if (auto* view = qobject_cast<QAbstractItemView*>(object); view && OwningCombo(view)) {
    return new ComboListAccessible(view);
  }
  return nullptr;
}

}  // namespace tovrel::platform
