// Panels: containers with their own grid and native window, optionally
// framed by a line border window. The border record "BorderData" is built
// once from the panel's `property name="border"` child and kept on the node.
#pragma once

#include "documents/forward.h"
#include "forms/layout_records.h"
#include "platform/window_system.h"

namespace tovrel {

// The panel's border (type 0 when it has none). Builds and appends
// "BorderData" the first time; kFailed when the panel has no usable border
// description (the record then has type 0).
int ReadBorderInfo(DomNode* panel, BorderInfo* info);
// The panel's window rectangle inside a border window of width by height.
platform::Rect InnerPanelRect(const BorderInfo& info, int width, int height);

// The preferred size of the panel's grid plus its border insets; also
// computes and stores the panel's "Layout!".
int MeasurePanel(DomNode* panel, int* width, int* height);
// Creates the panel's window (inside a border window when it has a border;
// the border window takes its own component table entry right after it).
int CreatePanel(platform::WindowHandle parent, int controlId, DomNode* panel,
                const ComponentBounds& bounds);
// Moves the border window and the panel window.
int PlacePanel(platform::WindowHandle parent, platform::WindowHandle window, DomNode* panel,
               const ComponentBounds& bounds);
// The line width a border window draws with: found through the component
// table entry of the border window; 0 when unknown or not a line border.
int BorderLineWidthOf(platform::WindowHandle border);

}  // namespace tovrel
