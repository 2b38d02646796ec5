// Push buttons and check boxes. A check box keeps its state in `selected`
// while no window shows it; `defaultValue` decides it once per document.
#pragma once

#include "documents/forward.h"
#include "forms/layout_records.h"
#include "platform/window_system.h"

namespace tovrel {

// Width of a check box without a label.
constexpr int kEmptyCheckBoxWidth = 40;

// The larger of 6 cells + 6 and the label's width + 6, by the cell height + 6.
int MeasureButton(DomNode* node, int* width, int* height);
// The label's width + 20 (40 without a label) by the cell height + 6.
int MeasureCheckBox(DomNode* node, int* width, int* height);
// A push button captioned with `label`, "&" shown literally.
int CreateButton(platform::WindowHandle parent, int controlId, DomNode* node,
                 const ComponentBounds& bounds);
// A check box; on its first creation in a document `defaultValue` (exactly
// "true") decides the state, afterwards `selected` does.
int CreateCheckBox(platform::WindowHandle parent, int controlId, DomNode* node,
                   const ComponentBounds& bounds);

// Sets the check state in the window (when shown) and in `selected`.
void SetCheckBoxSelected(DomNode* node, bool selected);
// The window's check state, or `selected` equal to "true" exactly.
bool IsCheckBoxSelected(DomNode* node);

}  // namespace tovrel
