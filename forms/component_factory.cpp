/*
 * Turns an element's kind into the routines that measure, create and place its window. A table
 * indexed by kind starts with the built-in routines, and SetKindRoutines can replace single
 * entries. MeasureComponent, CreateComponent and PlaceComponent check the node, look up its kind
 * and hand over to the table entry, each with its own answer when the entry is null. A component
 * must be created before it can be placed, because placing looks up the window that creation
 * recorded.
 */
#include "forms/component_factory.h"

#include <algorithm>
#include <array>
#include <string>

#include "documents/dom_tree.h"
#include "forms/component_table.h"
#include "forms/forms_state.h"
#include "forms/button.h"
#include "forms/combo_box.h"
#include "forms/label.h"
#include "forms/panel.h"
#include "forms/text_field.h"
#include "forms/text_metrics.h"

namespace tovrel {
namespace {

constexpr int kDefaultLinkColumns = 10;
constexpr int kMaxLinkColumns = 10'000;

// The hyperlink window itself belongs to the toolkit; its size rule is the
// factory's: the larger of its columns and its text.
int MeasureHyperlink(DomNode* node, int* width, int* height) {
  CharCell cell = GetCharCell(0);
  bool found = false;
  int columns = GetIntAttribute(node, "columns", &found);
  // The default stands in only for a missing value; a negative one becomes 0, which leaves the
  // width to the text. With a cell width of 7, 10 columns give 70, and a 100-pixel text gives 102,
  // so the result is 102.
  columns = std::clamp(found ? columns : kDefaultLinkColumns, 0, kMaxLinkColumns);
  const DomNode* text = FindAttribute(node, "text");
  int textWidth = text ? MeasureTextWidth(0, text->textView()) + 2 : 0;
  *width = std::max(columns * cell.width, textWidth);
  *height = cell.height + 6;
  return kOk;
}

// The picture window belongs to the media code; the size the layout uses is
// the element's own, and a missing or unusable one becomes 25 by 25 for good.
constexpr int kDefaultImageSide = 25;

int MeasureImage(DomNode* node, int* width, int* height) {
  bool hasWidth = false;
  bool hasHeight = false;
  int imageWidth = GetIntAttribute(node, "width", &hasWidth);
  int imageHeight = GetIntAttribute(node, "height", &hasHeight);
  // Both sides are replaced together: a width of 200 with no height becomes 25 by 25, not 200 by
  // 25.
  if (!hasWidth || !hasHeight || imageWidth <= 0 || imageHeight <= 0) {
    imageWidth = kDefaultImageSide;
    imageHeight = kDefaultImageSide;
    std::string side = std::to_string(kDefaultImageSide);
    SetAttribute(node, "width", side.c_str());
    SetAttribute(node, "height", side.c_str());
  }
  *width = imageWidth;
  *height = imageHeight;
  return kOk;
}

}  // namespace

std::array<KindRoutines, kKindCount> BuiltInKindRoutines() {
  // The empty braces set every routine to null, so a kind not listed below is recognised by its
  // null entries.
  std::array<KindRoutines, kKindCount> table{};
  // The kind's numeric value is the array index, so each kind must stay below kKindCount.
  auto set = [&table](ElementKind kind, KindRoutines routines) {
    table[static_cast<size_t>(kind)] = routines;
  };
  for (ElementKind kind : {ElementKind::kTextField, ElementKind::kTextArea, ElementKind::kTextPane,
                           ElementKind::kPasswordField}) {
    set(kind, {MeasureTextComponent, CreateTextComponent, MoveComponentWindow});
  }
  set(ElementKind::kLabel, {MeasureLabel, CreateLabel, MoveComponentWindow});
  set(ElementKind::kButton, {MeasureButton, CreateButton, MoveComponentWindow});
  set(ElementKind::kCheckBox, {MeasureCheckBox, CreateCheckBox, MoveComponentWindow});
  set(ElementKind::kComboBox, {MeasureComboBox, CreateComboBox, PlaceComboBox});
  set(ElementKind::kPanel, {MeasurePanel, CreatePanel, PlacePanel});
  set(ElementKind::kHyperlink, {MeasureHyperlink, nullptr, nullptr});
  set(ElementKind::kImage, {MeasureImage, nullptr, nullptr});
  return table;
}

namespace {

// Returns a reference into the shared forms state, so a change made by SetKindRoutines is seen by
// the next lookup.
std::array<KindRoutines, kKindCount>& Routines() { return FormsPart().routines; }

const KindRoutines& RoutinesOf(ElementKind kind) { return Routines()[static_cast<size_t>(kind)]; }

}  // namespace

void SetKindRoutines(ElementKind kind, KindRoutines routines) {
  // A routine left out keeps the factory's own (the hyperlink's and the
  // image's size rules).
  KindRoutines& slot = Routines()[static_cast<size_t>(kind)];
  // Because null means "keep", a routine can be replaced through this function but not removed.
  if (routines.measure != nullptr) slot.measure = routines.measure;
  if (routines.create != nullptr) slot.create = routines.create;
  if (routines.place != nullptr) slot.place = routines.place;
}

platform::Rect ToRect(const ComponentBounds& bounds) {
  return platform::Rect{bounds.x, bounds.y, bounds.width, bounds.height};
}

platform::CreateParams ControlWindowParams(platform::WindowClass windowClass, platform::WindowHandle parent,
                                           int controlId, const DomNode* node, const platform::Rect& bounds) {
  platform::CreateParams params;
  params.windowClass = windowClass;
  params.parent = parent;
  params.controlId = controlId;
  params.bounds = bounds;
  // Only the visibility bit is set here; callers add their own style bits with |= to preserve it.
  params.style = VisibilityStyle(node);
  return params;
}

uint32_t VisibilityStyle(const DomNode* node) {
  // A value too long for the boolean buffer counts as missing, so the
  // default (visible) holds.
  char value[kNumberValueCapacity];
  // This first read only finds out whether there is a usable value; the second read interprets it.
  // Without the first, a missing attribute could not be told apart from a false one.
  if (GetAttribute(node, "isVisible", value, sizeof value) != kOk) return platform::kStyleVisible;
  return GetBoolAttribute(node, "isVisible") ? platform::kStyleVisible : 0u;
}

// The plain place routine, for kinds whose window covers exactly its bounds. The parent and node
// go unused but are part of the signature the table requires.
int MoveComponentWindow(platform::WindowHandle, platform::WindowHandle window, DomNode*,
                        const ComponentBounds& bounds) {
  platform::Windows().MoveWindow(window, ToRect(bounds), true);
  return kOk;
}

int MeasureComponent(DomNode* node, int* width, int* height) {
  *width = kDefaultComponentWidth;
  *height = kDefaultComponentHeight;
  if (node == nullptr || node->kind != NodeKind::kElement) return kFailed;
  ElementKind kind = GetElementKind(node);
  // A menu bar takes no room in the layout, and CreateComponent accordingly skips it without
  // registering it.
  if (kind == ElementKind::kMenubar) {
    *width = 0;
    *height = 0;
    return kOk;
  }
  const KindRoutines& routines = RoutinesOf(kind);
  // A kind without a measure routine succeeds with the default size written at the top.
  if (routines.measure == nullptr) return kOk;
  // The routine may have written one or both sizes before failing, so the defaults are stored
  // again. The failure is not passed on: the caller gets kOk and a usable size.
  if (routines.measure(node, width, height) != kOk) {
    // A kind that cannot measure itself (a table without its data) keeps
    // the default size.
    *width = kDefaultComponentWidth;
    *height = kDefaultComponentHeight;
  }
  return kOk;
}

// Registers the node and then makes its window. The order matters because the create routine needs
// the control id, both for the window's parameters and to record the handle.
int CreateComponent(platform::WindowHandle parent, DomNode* node, const ComponentBounds& bounds,
                    Container* container) {
  *container = Container::kNo;
  if (node == nullptr || node->kind != NodeKind::kElement) return kOk;
  if (HasUnreadableName(node)) return kFailed;
  ElementKind kind = GetElementKind(node);
  if (kind == ElementKind::kMenubar) return kOk;
  int controlId = RegisterComponent(node);
  if (controlId == kNoControlId) return kFailed;
  // Set before the create routine runs, so a panel is reported as a container even if its window
  // could not be made.
  if (kind == ElementKind::kPanel) *container = Container::kYes;
  const KindRoutines& routines = RoutinesOf(kind);
  if (routines.create == nullptr) return kOk;  // unlisted kind: an entry without a window
  return routines.create(parent, controlId, node, bounds);
}

int PlaceComponent(platform::WindowHandle parent, DomNode* node, const ComponentBounds& bounds,
                   Container* container) {
  *container = Container::kNo;
  if (node == nullptr || node->kind != NodeKind::kElement) return kOk;
  if (HasUnreadableName(node)) return kFailed;
  platform::WindowHandle window = FindComponentWindow(node);
  // An element that was never created, or whose kind makes no window, ends here with kFailed.
  if (window == nullptr) return kFailed;
  ElementKind kind = GetElementKind(node);
  if (kind == ElementKind::kPanel) *container = Container::kYes;
  const KindRoutines& routines = RoutinesOf(kind);
  // Without a place routine the window stays where it is, and this counts as success.
  if (routines.place == nullptr) return kOk;
  return routines.place(parent, window, node, bounds);
}

}  // namespace tovrel
