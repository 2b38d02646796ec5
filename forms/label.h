// Labels: one line of static text, black on white.
#pragma once

#include "documents/forward.h"
#include "forms/layout_records.h"
#include "platform/window_system.h"

namespace tovrel {

// Width of a label without text.
constexpr int kEmptyLabelWidth = 40;

// Text width + 2 (40 without text) by the cell height + 6.
int MeasureLabel(DomNode* node, int* width, int* height);
// A static window showing `text` with "&" shown literally.
int CreateLabel(platform::WindowHandle parent, int controlId, DomNode* node,
                const ComponentBounds& bounds);

}  // namespace tovrel
