// The combo box: a drop-down list whose items are the element's `listItem`
// children. Every change is made to the children and, while the frame is
// shown, to the window's list too, so that both stay equal.
#pragma once

#include <string>

#include "documents/forward.h"
#include "forms/layout_records.h"
#include "platform/window_system.h"

namespace tovrel {

// Extra window height for the dropped-down list.
constexpr int kComboDropHeight = 250;
// Item texts are read through 80-byte buffers when no window shows them.
constexpr size_t kComboItemTextCapacity = 80;

// columns cells + 22 (+ 6 more below 10 columns; default 12) by the cell
// height + 7.
int MeasureComboBox(DomNode* node, int* width, int* height);
// The drop-down list filled from the items, selection from `selectedItem`.
int CreateComboBox(platform::WindowHandle parent, int controlId, DomNode* node,
                   const ComponentBounds& bounds);
// Moves the window, keeping room for the dropped-down list.
int PlaceComboBox(platform::WindowHandle parent, platform::WindowHandle window, DomNode* node,
                  const ComponentBounds& bounds);

// Inserts an item with text before item number index, or appends it when
// index is negative or past the items.
void InsertItem(DomNode* node, const char* text, int index);
// Stores `selectedItem` = index and selects it in the window.
void SelectIndex(DomNode* node, int index);
// Selects the first item whose text equals text exactly; no match changes
// nothing.
void SelectText(DomNode* node, const char* text);
// Removes every item and selects index 0.
void RemoveItems(DomNode* node);
// The selected item's text, "" when there is none.
std::string GetSelectedText(DomNode* node);
// The selected index: the window's, or `selectedItem` (-1 when missing).
int GetSelectedIndex(DomNode* node);

}  // namespace tovrel
