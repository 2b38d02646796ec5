#include "forms/component_table.h"

#include <string>

#include "documents/dom_tree.h"
#include "forms/element_kind.h"
#include "forms/forms_state.h"

namespace tovrel {
namespace {

bool IsLiveWindow(platform::WindowHandle window) {
  return window != nullptr && platform::Windows().IsWindow(window);
}

void SaveEntry(const Component& entry) {
  platform::WindowSystem& windows = platform::Windows();
  ElementKind kind = GetElementKind(entry.node);
  if (IsTextKind(kind)) {
    std::string text = windows.GetWindowText(entry.window);
    SetAttribute(entry.node, "text", text.c_str());
  } else if (kind == ElementKind::kCheckBox) {
    SetAttribute(entry.node, "selected", windows.GetCheck(entry.window) ? "true" : "false");
  } else if (kind == ElementKind::kComboBox) {
    int selection = windows.ComboGetCurSel(entry.window);
    if (selection < 0) selection = -1;
    SetAttribute(entry.node, "selectedItem", std::to_string(selection).c_str());
  }
}

}  // namespace

const ComponentTable& GetComponentTable() { return FormsPart().table; }

void SetFormsContentWindow(platform::WindowHandle window) { FormsPart().contentWindow = window; }

platform::WindowHandle GetFormsContentWindow() { return FormsPart().contentWindow; }

bool ContentWindowExists() { return IsLiveWindow(FormsPart().contentWindow); }

int RegisterComponent(DomNode* node) {
  if (FormsPart().table.count >= kMaxComponents) return kNoControlId;
  FormsPart().table.entries[FormsPart().table.count] = Component{node, nullptr};
  return kFirstControlId + static_cast<int>(FormsPart().table.count++);
}

int SetComponentWindow(int controlId, platform::WindowHandle window) {
  // Only entries already registered can take a window; an ID one past the
  // last entry would name a slot that holds no node (or lies past the table).
  int index = controlId - kFirstControlId;
  if (index < 0 || index >= static_cast<int>(FormsPart().table.count)) return kFailed;
  FormsPart().table.entries[index].window = window;
  return kOk;
}

int SetComponentUserData(int controlId, int userData) {
  int index = controlId - kFirstControlId;
  if (index < 0 || index >= static_cast<int>(FormsPart().table.count)) return kFailed;
  FormsPart().table.entries[index].userData = userData;
  return kOk;
}

int GetComponentUserData(platform::WindowHandle window) {
  int controlId = FindControlId(window);
  return controlId == kNoControlId ? 0 : FormsPart().table.entries[controlId - kFirstControlId].userData;
}

platform::WindowHandle FindComponentWindow(const DomNode* node) {
  if (!ContentWindowExists() || node == nullptr) return nullptr;
  // An entry without a window (an unknown kind, a failed creation) answers
  // for its own node only: ending the scan there would leave every later
  // control unreachable by script while SaveFrameState still reads its window
  // back over what the script set.
  for (uint32_t i = 0; i < FormsPart().table.count; ++i) {
    if (FormsPart().table.entries[i].node == node) return FormsPart().table.entries[i].window;
  }
  return nullptr;
}

DomNode* FindComponentNode(platform::WindowHandle window) {
  if (window == nullptr) return nullptr;
  for (uint32_t i = 0; i < FormsPart().table.count; ++i) {
    if (FormsPart().table.entries[i].window == window) return FormsPart().table.entries[i].node;
  }
  return nullptr;
}

int FindControlId(platform::WindowHandle window) {
  if (window == nullptr) return kNoControlId;
  for (uint32_t i = 0; i < FormsPart().table.count; ++i) {
    if (FormsPart().table.entries[i].window == window) return kFirstControlId + static_cast<int>(i);
  }
  return kNoControlId;
}

void SaveFrameState() {
  for (uint32_t i = 0; i < FormsPart().table.count; ++i) {
    const Component& entry = FormsPart().table.entries[i];
    if (entry.node == nullptr || !IsLiveWindow(entry.window)) continue;
    SaveEntry(entry);
  }
}

void DestroyFrameWindows() {
  platform::WindowSystem& windows = platform::Windows();
  // Children first: destroying a panel takes its children with it in the
  // toolkit, so walking backwards never touches a window twice.
  for (uint32_t i = FormsPart().table.count; i-- > 0;) {
    Component& entry = FormsPart().table.entries[i];
    if (IsLiveWindow(entry.window)) windows.DestroyWindow(entry.window);
    entry = Component{};
  }
  FormsPart().table.count = 0;
}

void ResetComponentTable() {
  for (uint32_t i = 0; i < FormsPart().table.count; ++i) FormsPart().table.entries[i] = Component{};
  FormsPart().table.count = 0;
}

}  // namespace tovrel
