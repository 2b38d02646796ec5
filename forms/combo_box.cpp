/*
 * Keeps a drop-down list in step with the `listItem` children of its element. Creation fills the
 * window from those children, and the editing functions change the document and also the window
 * when one is found. Queries take their answer from the window if it exists, otherwise from the
 * children and `selectedItem`. Item indexes count `listItem` elements alone, so they differ from
 * positions among all children.
 */
#include "forms/combo_box.h"

#include <algorithm>

#include "documents/dom_tree.h"
#include "forms/component_factory.h"
#include "forms/component_table.h"
#include "forms/text_metrics.h"

namespace tovrel {
namespace {

constexpr char kItemName[] = "listItem";
constexpr int kDefaultComboColumns = 12;
constexpr int kMaxComboColumns = 10'000;

// Attributes are children too and turn up in the same walk, so both the kind and the name are
// tested.
bool IsItem(const DomNode* node) {
  return node->kind == NodeKind::kElement && node->nameView() == kItemName;
}

// Item number index (counted over `listItem` children only) and its
// position among all children of node (for InsertChild).
DomNode* FindItem(const DomNode* node, int index, int* position) {
  // Two counters run side by side. For the children `columns`, item A, item B, index 1 finds B
  // with position 2: the attribute moves the position on but not the item number.
  int item = 0;
  int childPosition = 0;
  for (DomNode* child = GetFirstChild(node); child; child = GetNextSibling(child), ++childPosition) {
    if (!IsItem(child)) continue;
    if (item == index) {
      if (position) *position = childPosition;
      return child;
    }
    ++item;
  }
  return nullptr;
}

// The window's height includes the list that drops down, so bounds 20 high give a window 270 high.
platform::Rect DropRect(const ComponentBounds& bounds) {
  platform::Rect rect = ToRect(bounds);
  rect.height += kComboDropHeight;
  return rect;
}

}  // namespace

int MeasureComboBox(DomNode* node, int* width, int* height) {
  CharCell cell = GetCharCell(0);
  bool found = false;
  int columns = GetIntAttribute(node, "columns", &found);
  if (!found) columns = kDefaultComboColumns;
  // The limit is applied before the multiplication, which keeps the width in range for huge or
  // negative values. With a cell width of 7, 12 columns give 84 + 22 = 106, and 5 columns give 35
  // + 22 + 6 = 63.
  columns = std::clamp(columns, 0, kMaxComboColumns);
  *width = columns * cell.width + 22 + (columns < 10 ? 6 : 0);
  *height = cell.height + 7;
  return kOk;
}

int CreateComboBox(platform::WindowHandle parent, int controlId, DomNode* node,
                   const ComponentBounds& bounds) {
  if (parent == nullptr) return kFailed;
  platform::WindowSystem& windows = platform::Windows();
  platform::CreateParams params =
      ControlWindowParams(platform::WindowClass::kComboBox, parent, controlId, node, DropRect(bounds));
  params.style |= platform::kStyleBorder | platform::kStyleVScroll | platform::kStyleTabStop;
  platform::WindowHandle window = windows.CreateWindow(params);
  if (window == nullptr) return kFailed;
  windows.SetFont(window, 0);
  windows.ComboSetDropHeight(window, kComboDropHeight);
  SetComponentWindow(controlId, window);
  for (DomNode* child = GetFirstChild(node); child; child = GetNextSibling(child)) {
    if (!IsItem(child)) continue;
    const DomNode* text = FindAttribute(child, "text");
    bool wasEmpty = windows.ComboGetCount(window) == 0;
    // An item without `text` still gets a one-space entry. Skipping it would shift every later
    // list index away from its item number.
    windows.ComboInsertString(window, -1, text ? text->textView() : std::string_view(" "));
    if (wasEmpty) windows.ComboSetCurSel(window, 0);
  }
  bool found = false;
  int selected = GetIntAttribute(node, "selectedItem", &found);
  // Replaces the selection made while filling; without `selectedItem` the first entry is selected.
  windows.ComboSetCurSel(window, found ? selected : 0);
  return kOk;
}

int PlaceComboBox(platform::WindowHandle, platform::WindowHandle window, DomNode*,
                  const ComponentBounds& bounds) {
  // The factory's plain MoveComponentWindow would set the bare bounds and lose the room for the
  // list.
  platform::Windows().MoveWindow(window, DropRect(bounds), true);
  return kOk;
}

void InsertItem(DomNode* node, const char* text, int index) {
  if (node == nullptr || text == nullptr) return;
  platform::WindowHandle window = FindComponentWindow(node);
  platform::WindowSystem& windows = platform::Windows();
  // Read before the insertion, since afterwards the count can no longer tell whether this was the
  // first entry.
  bool wasEmpty = window != nullptr && windows.ComboGetCount(window) == 0;
  int position = 0;
  // With the children `columns`, A, B, index 1 finds B at position 2, so the new item goes after
  // `columns` and A. A negative index, or one past the items, leaves this null and passes -1 to
  // append.
  DomNode* before = index >= 0 ? FindItem(node, index, &position) : nullptr;
  // InsertChild counts positions as "after the n-th child"; inserting before
  // child number p is inserting after p of them.
  DomNode* item = InsertChild(node, before ? position : -1, NodeKind::kElement, kItemName,
                              ValueType::kContainer, 0, nullptr);
  // This becomes the new item's first child, which is the one SelectText compares.
  if (item != nullptr) SetAttribute(item, "text", text);
  if (window != nullptr) {
    windows.ComboInsertString(window, index, text);
    if (wasEmpty) windows.ComboSetCurSel(window, 0);
  }
}

void SelectIndex(DomNode* node, int index) {
  if (node == nullptr) return;
  // The index is stored unchecked and without needing a window, so a choice made while the frame
  // is hidden is applied by the next CreateComboBox.
  SetAttribute(node, "selectedItem", std::to_string(index).c_str());
  platform::WindowHandle window = FindComponentWindow(node);
  if (window != nullptr) platform::Windows().ComboSetCurSel(window, index);
}

void SelectText(DomNode* node, const char* text) {
  if (node == nullptr) return;
  std::string_view wanted = text ? std::string_view(text) : std::string_view();
  int number = 0;
  for (DomNode* child = GetFirstChild(node); child; child = GetNextSibling(child)) {
    if (!IsItem(child)) continue;
    // An item is compared by its first child, its `text` attribute; an item
    // without any child matches an empty text.
    const DomNode* first = GetFirstChild(child);
    // The test on `text` separates null from "": a null text matches only an item without
    // children, while "" also matches an item whose stored text is empty.
    bool match = first ? (first->kind == NodeKind::kAttribute && first->valueType == ValueType::kText &&
                          first->textView() == wanted && text != nullptr)
                       : wanted.empty();
    if (match) {
      SelectIndex(node, number);
      return;
    }
    // Counts items that did not match, so `number` is an item index that SelectIndex can use
    // directly.
    ++number;
  }
}

void RemoveItems(DomNode* node) {
  if (node == nullptr) return;
  SelectIndex(node, 0);
  DomNode* child = GetFirstChild(node);
  while (child != nullptr) {
    // The next sibling is fetched first because the child's links cannot be used once DeleteNode
    // has run.
    DomNode* next = GetNextSibling(child);
    // Only items go; the element's attributes, including the `selectedItem` just stored, stay.
    if (IsItem(child)) DeleteNode(child);
    child = next;
  }
  platform::WindowHandle window = FindComponentWindow(node);
  if (window != nullptr) platform::Windows().ComboResetContent(window);
}

std::string GetSelectedText(DomNode* node) {
  platform::WindowHandle window = FindComponentWindow(node);
  platform::WindowSystem& windows = platform::Windows();
  if (window != nullptr) {
    int index = windows.ComboGetCurSel(window);
    // A negative index means no list entry is selected, so the window's own text is returned
    // instead.
    return index < 0 ? windows.GetWindowText(window) : windows.ComboGetItemText(window, index);
  }
  int index = GetIntAttribute(node, "selectedItem");
  const DomNode* item = index >= 0 ? FindItem(node, index, nullptr) : nullptr;
  std::string text;
  if (item != nullptr) GetAttribute(item, "text", text, kComboItemTextCapacity);
  return text;
}

int GetSelectedIndex(DomNode* node) {
  platform::WindowHandle window = FindComponentWindow(node);
  if (window != nullptr) return platform::Windows().ComboGetCurSel(window);
  bool found = false;
  int index = GetIntAttribute(node, "selectedItem", &found);
  // A missing attribute gives -1 here, although CreateComboBox would select entry 0 for the same
  // element.
  return found ? index : -1;
}

}  // namespace tovrel
