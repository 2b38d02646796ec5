/*
 * Measures, creates and moves panels, with or without a border window around them. Each of these
 * steps first gets the border through ReadBorderInfo, which caches it on the panel's node as a
 * binary attribute. That attribute node also serves as the component table entry of the border
 * window. PlacePanel therefore depends on CreatePanel having registered the border directly after
 * the panel, and painting gets from the border window back to its line width through the same
 * entry.
 */
#include "forms/panel.h"

#include <algorithm>
#include <string>

#include "documents/dom_tree.h"
#include "forms/component_factory.h"
#include "forms/component_table.h"
#include "forms/container_layout.h"

namespace tovrel {
namespace {

// Looks only at the panel's direct children and returns the first match, or null when there is
// none.
DomNode* FindBorderProperty(const DomNode* panel) {
  for (DomNode* child = GetFirstChild(panel); child; child = GetNextSibling(child)) {
    if (child->kind != NodeKind::kElement || child->nameView() != "property") continue;
    std::string name;
    if (GetAttribute(child, "name", name, kNameCapacity) == kOk && name == "border") return child;
  }
  return nullptr;
}

}  // namespace

// A stored record wins over the description in the document. One too short to decode is ignored,
// and the border is built again from the `property` child, limited, and stored for the next call.
// On failure *info holds the default record.
int ReadBorderInfo(DomNode* panel, BorderInfo* info) {
  *info = BorderInfo{};
  if (panel == nullptr) return kFailed;
  DomNode* stored = FindChild(panel, kBorderAttribute);
  if (stored != nullptr && stored->kind == NodeKind::kAttribute) {
    if (DecodeBorderInfo(stored->value(), stored->valueSize, info)) {
      // A stored record is outside input: keep its figures usable.
      *info = UsableBorderInfo(*info);
      return kOk;
    }
    *info = BorderInfo{};
  }
  DomNode* property = FindBorderProperty(panel);
  if (property == nullptr) return kFailed;
  DomNode* border = FindChildElement(property, "border");
  if (border == nullptr) return kFailed;
  bool found = false;
  int type = GetIntAttribute(border, "borderType", &found);
  // A border element without borderType counts as no description, so nothing is stored.
  if (!found) return kFailed;
  BorderInfo built;
  built.borderType = type;
  built.lineWidth = GetIntAttribute(border, "lineWidth");
  GetAttribute(border, "borderTitle", built.borderTitle, kBorderTitleCapacity);
  // The figures are limited before encoding, so the stored insets already agree with the line
  // width.
  built = UsableBorderInfo(built);
  auto bytes = EncodeBorderInfo(built);
  SetBinaryAttribute(panel, kBorderAttribute, bytes.data(), static_cast<uint32_t>(bytes.size()));
  *info = built;
  return kOk;
}

// With a line of 3, a 100 by 40 border window leaves the panel {3, 3, 94, 34}. A window narrower
// than two lines gives width 0 instead of a negative one.
platform::Rect InnerPanelRect(const BorderInfo& info, int width, int height) {
  if (info.borderType != kBorderTypeLine) return platform::Rect{0, 0, width, height};
  int line = info.lineWidth;
  return platform::Rect{line, line, std::max(0, width - 2 * line), std::max(0, height - 2 * line)};
}

int MeasurePanel(DomNode* panel, int* width, int* height) {
  LayoutInfo info;
  // A layout that cannot be computed counts as an empty panel: the size is 0 by 0, without border
  // insets, and the call still succeeds.
  if (ComputeLayout(panel, &info, width, height) != kOk) {
    *width = 0;
    *height = 0;
    return kOk;
  }
  BorderInfo border;
  if (ReadBorderInfo(panel, &border) == kOk && border.borderType != kBorderTypeNone) {
    *width += border.leftInset + border.rightInset;
    *height += border.topInset + border.bottomInset;
  }
  return kOk;
}

int CreatePanel(platform::WindowHandle parent, int controlId, DomNode* panel,
                const ComponentBounds& bounds) {
  if (parent == nullptr) {
    SetComponentWindow(controlId, nullptr);
    return kFailed;
  }
  platform::WindowSystem& windows = platform::Windows();
  BorderInfo border;
  ReadBorderInfo(panel, &border);
  platform::CreateParams params;
  params.windowClass = platform::WindowClass::kPanel;
  params.controlId = controlId;
  params.style = VisibilityStyle(panel) | platform::kStyleTabStop | platform::kStyleControlParent;

  // A border window needs its own table entry to be found and destroyed;
  // when the panel took the last entry, the panel is made without a border.
  bool roomForBorder = GetComponentTable().count < static_cast<uint32_t>(kMaxComponents);
  platform::WindowHandle borderWindow = nullptr;
  // Without a border window the panel takes the full bounds in the parent. Otherwise the border
  // window takes them, and the panel becomes its child, with a rectangle relative to it.
  if (border.borderType == kBorderTypeNone || !roomForBorder) {
    params.parent = parent;
    params.bounds = ToRect(bounds);
  } else {
    platform::CreateParams borderParams;
    borderParams.windowClass = platform::WindowClass::kBorder;
    borderParams.parent = parent;
    borderParams.controlId = controlId;
    borderParams.bounds = ToRect(bounds);
    // The border is always shown; hiding the panel leaves the lines drawn.
    borderParams.style = platform::kStyleVisible | platform::kStyleTabStop | platform::kStyleControlParent;
    borderWindow = windows.CreateWindow(borderParams);
    if (borderWindow == nullptr) {
      SetComponentWindow(controlId, nullptr);
      return kFailed;
    }
    params.parent = borderWindow;
    params.bounds = InnerPanelRect(border, bounds.width, bounds.height);
  }
  platform::WindowHandle window = windows.CreateWindow(params);
  SetComponentWindow(controlId, window);
  if (window == nullptr) {
    // The border window has no table entry yet at this point, so it must be destroyed here by
    // hand.
    if (borderWindow != nullptr) windows.DestroyWindow(borderWindow);
    return kFailed;
  }
  if (borderWindow != nullptr) {
    // The border window has its own entry so that it is found (for painting)
    // and destroyed like any other component window.
    DomNode* borderNode = FindChild(panel, kBorderAttribute);
    // Registered only after both windows exist, so the failure paths above have no entry to take
    // back. PlacePanel expects this entry right behind the panel's.
    int borderId = RegisterComponent(borderNode);
    SetComponentWindow(borderId, borderWindow);
    // Border windows ask at paint time how wide their lines are.
    platform::WindowEvents& events = platform::Events();
    // A handler that is already installed is kept.
    if (!events.borderLineWidth) events.borderLineWidth = BorderLineWidthOf;
  }
  return kOk;
}

int PlacePanel(platform::WindowHandle, platform::WindowHandle window, DomNode* panel,
               const ComponentBounds& bounds) {
  platform::WindowSystem& windows = platform::Windows();
  BorderInfo border;
  ReadBorderInfo(panel, &border);
  if (border.borderType == kBorderTypeNone) {
    windows.MoveWindow(window, ToRect(bounds), true);
    return kOk;
  }
  platform::WindowHandle borderWindow = nullptr;
  const ComponentTable& table = GetComponentTable();
  DomNode* borderNode = FindChild(panel, kBorderAttribute);
  // Written as i + 1 < count because count is unsigned: count - 1 would wrap for an empty table.
  // Both the panel's window and the border's node must match, so a neighbouring component is not
  // taken for the border.
  for (uint32_t i = 0; i + 1 < table.count; ++i) {
    if (table.entries[i].window == window && table.entries[i + 1].node == borderNode) {
      borderWindow = table.entries[i + 1].window;
      break;
    }
  }
  if (borderWindow == nullptr) {
    windows.MoveWindow(window, ToRect(bounds), true);  // made without its border
    return kOk;
  }
  windows.MoveWindow(borderWindow, ToRect(bounds), true);
  windows.MoveWindow(window, InnerPanelRect(border, bounds.width, bounds.height), true);
  return kOk;
}

int BorderLineWidthOf(platform::WindowHandle border) {
  DomNode* node = FindComponentNode(border);
  // Border windows are registered with their attribute node, so an entry with another kind of node
  // is not a border.
  if (node == nullptr || node->kind != NodeKind::kAttribute) return 0;
  BorderInfo info;
  if (!DecodeBorderInfo(node->value(), node->valueSize, &info)) return 0;
  // The record is decoded afresh from the node, so its width must be limited again before it is
  // used for drawing.
  const BorderInfo usable = UsableBorderInfo(info);
  return usable.borderType == kBorderTypeLine ? usable.lineWidth : 0;
}

}  // namespace tovrel
