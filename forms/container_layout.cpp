/*
 * Turns the `gbc` constraints in the document tree into stored grid records, component rectangles
 * and finally windows. ComputeLayout measures a container's children into a grid and stores it;
 * LayOutContainer later loads that record, so it fails for a container that has none. For each
 * child it gets bounds, has the factory create or move the window, and for a panel arranges the
 * panel's own grid before descending into it. Both entry points count their nesting in the one
 * layoutDepth of the forms state.
 */
#include "forms/container_layout.h"

#include <string>
#include <vector>

#include "documents/dom_tree.h"
#include "forms/component_factory.h"
#include "forms/component_table.h"
#include "forms/element_kind.h"
#include "forms/forms_environment.h"
#include "forms/forms_state.h"
#include "forms/instruction_params.h"
#include "forms/panel.h"
#include "report/error_report.h"

namespace tovrel {
namespace {

// Nesting of containers being measured or laid out right now.

struct DepthGuard {
  // The count goes up even when the limit is already passed, and the destructor takes it down
  // again, so early returns stay balanced. With a limit of 32, the 32nd nested guard still passes
  // and the 33rd reports TooDeep.
  DepthGuard() { ++FormsPart().layoutDepth; }
  ~DepthGuard() { --FormsPart().layoutDepth; }
  bool TooDeep() const { return FormsPart().layoutDepth > kMaxContainerDepth; }
};

// Leaves *field alone when the attribute can't be read, so the caller's default stands.
void ReadConstraint(const DomNode* gbc, const char* name, int32_t* field) {
  std::string text;
  if (GetAttribute(gbc, name, text, kConstraintValueCapacity) != kOk) return;
  *field = ParseLeadingInt(text);
}

void ReadWeight(const DomNode* gbc, const char* name, double* field) {
  // The weight passes through an int32_t, so only whole numbers reach the double field.
  int32_t value = 0;
  bool found = false;
  std::string text;
  if (GetAttribute(gbc, name, text, kConstraintValueCapacity) == kOk) {
    value = ParseLeadingInt(text);
    found = true;
  }
  if (found) *field = static_cast<double>(value);
}

// The components that take part, with their constraints and sizes.
std::vector<std::pair<DomNode*, GridItem>> CollectItems(DomNode* container) {
  // Items keep document order. A child without a `gbc`, or one whose measurement fails, is left
  // out and takes no space in the grid.
  std::vector<std::pair<DomNode*, GridItem>> items;
  for (DomNode* child = GetFirstChild(container); child; child = GetNextSibling(child)) {
    if (!IsLayoutChild(child)) continue;
    GridItem item;
    if (ReadConstraints(child, &item.constraints) != kOk) continue;
    int width = 0;
    int height = 0;
    if (MeasureComponent(child, &width, &height) != kOk) continue;
    item.width = width;
    item.height = height;
    items.emplace_back(child, item);
  }
  return items;
}

}  // namespace

bool IsLayoutChild(const DomNode* node) {
  // CollectItems and LayOutContainer both filter with this test, so what is measured and what gets
  // a window are chosen alike.
  if (node == nullptr || node->kind != NodeKind::kElement) return false;
  return !IsConfigurationKind(GetElementKind(node));
}

int ReadConstraints(const DomNode* component, GridConstraints* constraints) {
  // Reading into a local keeps *constraints unchanged when there is no `gbc`.
  GridConstraints written;
  if (ReadWrittenConstraints(component, &written) != kOk) return kFailed;
  *constraints = ClampConstraints(written);
  return kOk;
}

int ReadWrittenConstraints(const DomNode* component, GridConstraints* constraints) {
  const DomNode* gbc = FindChildElement(component, "gbc");
  if (gbc == nullptr) return kFailed;
  // Starts from the GridConstraints defaults, so a `gbc` that names only gridX and gridY is
  // complete all the same.
  GridConstraints c;
  ReadConstraint(gbc, "gridX", &c.gridX);
  ReadConstraint(gbc, "gridY", &c.gridY);
  ReadConstraint(gbc, "gridW", &c.gridW);
  ReadConstraint(gbc, "gridH", &c.gridH);
  ReadConstraint(gbc, "fill", &c.fill);
  ReadConstraint(gbc, "anchor", &c.anchor);
  ReadConstraint(gbc, "iPadX", &c.iPadX);
  ReadConstraint(gbc, "iPadY", &c.iPadY);
  ReadConstraint(gbc, "topInset", &c.topInset);
  ReadConstraint(gbc, "leftInset", &c.leftInset);
  ReadConstraint(gbc, "bottomInset", &c.bottomInset);
  ReadConstraint(gbc, "rightInset", &c.rightInset);
  ReadWeight(gbc, "weightX", &c.weightX);
  ReadWeight(gbc, "weightY", &c.weightY);
  *constraints = c;
  return kOk;
}

int StoreLayout(DomNode* container, const LayoutInfo& info) {
  auto bytes = EncodeLayoutInfo(info);
  return SetBinaryAttribute(container, kLayoutAttribute, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

int LoadLayout(const DomNode* container, LayoutInfo* info) {
  const DomNode* stored = FindChild(container, kLayoutAttribute);
  // The record is looked up by name among the children, so a child of another node kind with that
  // name is rejected here.
  if (stored == nullptr || stored->kind != NodeKind::kAttribute) return kFailed;
  return DecodeLayoutInfo(stored->value(), stored->valueSize, info) ? kOk : kFailed;
}

int LoadBounds(const DomNode* component, ComponentBounds* bounds) {
  const DomNode* stored = FindChild(component, kBoundsAttribute);
  if (stored == nullptr || stored->kind != NodeKind::kAttribute) return kFailed;
  return DecodeBounds(stored->value(), stored->valueSize, bounds) ? kOk : kFailed;
}

int ComputeLayout(DomNode* container, LayoutInfo* info, int* preferredWidth, int* preferredHeight) {
  *info = LayoutInfo{};
  *preferredWidth = 0;
  *preferredHeight = 0;
  // The outputs are cleared before this check, so a refused container leaves an empty info and a
  // size of 0 by 0.
  DepthGuard depth;
  if (container == nullptr || depth.TooDeep()) return kFailed;
  FormsShowProgress("Calculating layout...");
  // Each component is measured once per layout: measuring is deterministic,
  // and a panel's measurement lays out the whole panel.
  std::vector<std::pair<DomNode*, GridItem>> pairs = CollectItems(container);
  std::vector<GridItem> items;
  items.reserve(pairs.size());
  for (const auto& pair : pairs) items.push_back(pair.second);
  ComputeGrid(items, info);
  // Stores the grid as computed, before any arranging to a target size. LayOutContainer depends on
  // this record being there.
  StoreLayout(container, *info);
  FormsShowProgress("CalculateSize done.");
  *preferredWidth = info->preferredWidth;
  *preferredHeight = info->preferredHeight;
  return kOk;
}

void ArrangeLayout(DomNode* container, LayoutInfo* info) {
  BorderSpace border;
  BorderInfo borderInfo;
  // Without border data, or with border type 0, no insets are taken off. Otherwise they are summed
  // per axis: left 4 and right 6 give a horizontal space of 10.
  if (ReadBorderInfo(container, &borderInfo) == kOk && borderInfo.borderType != 0) {
    border.horizontal = borderInfo.leftInset + borderInfo.rightInset;
    border.vertical = borderInfo.topInset + borderInfo.bottomInset;
  }
  ArrangeGrid(info, border);
}

int ComputeCellBounds(DomNode* container, DomNode* component, LayoutInfo* info,
                      ComponentBounds* bounds) {
  // A nonzero computed field means info is used as it stands. Otherwise the grid is computed and
  // arranged in the caller's info; the stored record keeps the unarranged grid.
  if (info->computed == 0) {
    int width = 0;
    int height = 0;
    if (ComputeLayout(container, info, &width, &height) != kOk) return kFailed;
    ArrangeLayout(container, info);
  }
  GridItem item;
  if (ReadConstraints(component, &item.constraints) != kOk) return kFailed;
  int width = 0;
  int height = 0;
  if (MeasureComponent(component, &width, &height) != kOk) return kFailed;
  item.width = width;
  item.height = height;
  *bounds = CellBounds(item, *info);
  return kOk;
}

int GetComponentBounds(DomNode* container, DomNode* component, LayoutInfo* info, Recompute recompute,
                       ComponentBounds* bounds) {
  const DomNode* stored = FindChild(component, kBoundsAttribute);
  // Stored bounds win unless a recompute is asked for; fresh bounds replace the stored ones, so a
  // later show in create mode reuses them.
  if (stored == nullptr || recompute == Recompute::kYes) {
    if (ComputeCellBounds(container, component, info, bounds) != kOk) return kFailed;
    auto bytes = EncodeBounds(*bounds);
    return SetBinaryAttribute(component, kBoundsAttribute, bytes.data(), static_cast<uint32_t>(bytes.size()));
  }
  return DecodeBounds(stored->value(), stored->valueSize, bounds) ? kOk : kFailed;
}

int LayOutContainer(DomNode* container, platform::WindowHandle parentWindow, LayoutMode mode) {
  DepthGuard depth;
  if (container == nullptr || depth.TooDeep()) return kFailed;
  LayoutInfo info;
  // This one info serves all children of the container.
  if (LoadLayout(container, &info) != kOk) return kFailed;
  if (container->kind != NodeKind::kElement && container->kind != NodeKind::kDocument) {
    ReportErrorNumber(kErrorNoChildren);
    return kFailed;
  }
  Recompute recompute = mode == LayoutMode::kRelayout ? Recompute::kYes : Recompute::kNo;
  for (DomNode* child = GetFirstChild(container); child; child = GetNextSibling(child)) {
    if (!IsLayoutChild(child)) continue;
    ComponentBounds bounds;
    // A child without bounds gets no window, but its siblings are still laid out, and the
    // container still reports kOk.
    if (GetComponentBounds(container, child, &info, recompute, &bounds) != kOk) continue;
    Container isContainer = Container::kNo;
    if (mode == LayoutMode::kCreate) {
      (void)CreateComponent(parentWindow, child, bounds, &isContainer);
    } else {
      (void)PlaceComponent(parentWindow, child, bounds, &isContainer);
    }
    if (isContainer != Container::kYes) continue;
    // A panel's grid is arranged into the bounds its parent gave it.
    LayoutInfo panelInfo;
    // Only a record of exactly kLayoutInfoSize bytes is arranged again.
    const DomNode* panelLayout = FindChild(child, kLayoutAttribute);
    if (panelLayout != nullptr && panelLayout->valueSize == kLayoutInfoSize &&
        LoadLayout(child, &panelInfo) == kOk) {
      // The panel's bounds become its grid's target: 200 by 80 gives targetWidth 200 and
      // targetHeight 80. The result must be stored before the recursive call below, because that
      // call starts by loading the record.
      panelInfo.targetWidth = bounds.width;
      panelInfo.targetHeight = bounds.height;
      ArrangeLayout(child, &panelInfo);
      StoreLayout(child, panelInfo);
    }
    platform::WindowHandle panelWindow = FindComponentWindow(child);
    // The panel's window is the parent of its children, so a panel without one is not entered. A
    // failure inside the panel does not stop its siblings.
    if (panelWindow != nullptr) LayOutContainer(child, panelWindow, mode);
  }
  return kOk;
}

}  // namespace tovrel
