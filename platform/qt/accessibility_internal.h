// Shared by the accessibility sources: the interfaces of each family of
// windows, made by the one factory in accessibility_windows.cpp.
#pragma once

#include <QAccessible>
#include <QAccessibleInterface>
#include <QPointer>

#include <functional>
#include <map>
#include <utility>

namespace tovrel::platform {

class TextAreaWindow;

// One-line fields and text areas; null for other widgets.
QAccessibleInterface* MakeTextAccessible(QWidget* widget);
// A text area's own report of a change, its offsets turned into offsets of
// the text it holds (a long line is several blocks but one line), to forward.
void ForwardAreaEvent(TextAreaWindow* area, QAccessibleEvent* event, void (*forward)(QAccessibleEvent*));
// Drop-down lists and their lists; null for other objects.
QAccessibleInterface* MakeListAccessible(QObject* object);
// Grid windows; null for other widgets.
QAccessibleInterface* MakeGridAccessible(QWidget* widget);

using Relations = QList<QPair<QAccessibleInterface*, QAccessible::Relation>>;

// What names a field or a drop-down list: its own accessible name when it
// has one, else the text of its naming label (NamingLabel) without "&".
QString LabelledName(QWidget* control);
// found, the relations Qt gives the control, with its naming label added
// when match asks for labels.
Relations WithNamingLabel(QWidget* control, QAccessible::Relation match, Relations found);

// An interface without children of its own (a cell, a list item, a menu
// word) that is no object.
class LeafAccessible : public QAccessibleInterface {
 public:
  QObject* object() const override { return nullptr; }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
};

// Runs an accessibility action from the event loop, not inside the call of
// the screen reader that asked for it (which waits for its answer while a
// task may open a modal box); nothing when target is gone by then.
void RunActionLater(QObject* target, std::function<void()> action);

// Interfaces of children that are no objects (cells, list items), kept in
// the accessibility cache under a key and released with their container.
template <typename Key>
class ChildInterfaces {
 public:
  ChildInterfaces() = default;
  ChildInterfaces(const ChildInterfaces&) = delete;
  ChildInterfaces& operator=(const ChildInterfaces&) = delete;
  ~ChildInterfaces() {
    for (const auto& [key, id] : ids_) QAccessible::deleteAccessibleInterface(id);
  }

  template <typename Make>
  QAccessibleInterface* Get(const Key& key, Make make) {
    auto it = ids_.find(key);
    if (it != ids_.end()) {
      if (QAccessibleInterface* known = QAccessible::accessibleInterface(it->second)) return known;
      ids_.erase(it);
    }
    QAccessibleInterface* made = make();
    ids_[key] = QAccessible::registerAccessibleInterface(made);
    return made;
  }

 private:
  std::map<Key, QAccessible::Id> ids_;
};

// The place of child among parent's children, found by asking for each in
// turn; -1 when it is none of them.
inline int IndexOfChildByWalk(const QAccessibleInterface& parent, const QAccessibleInterface* child) {
  for (int i = 0; i < parent.childCount(); ++i) {
    if (parent.child(i) == child) return i;
  }
  return -1;
}

// The first of parent's children whose rectangle holds the point; null when none does.
inline QAccessibleInterface* ChildAtByWalk(const QAccessibleInterface& parent, int x, int y) {
  for (int i = 0; i < parent.childCount(); ++i) {
    QAccessibleInterface* child = parent.child(i);
    if (child && child->rect().contains(x, y)) return child;
  }
  return nullptr;
}

}  // namespace tovrel::platform
