/*
 * Gives push buttons and check boxes their size, their windows and, for check boxes, their state.
 * The measure and create routines have the shape the component factory stores in its table, and
 * both create routines build their window through one helper. A check box's state lives in two
 * places: readers ask the window first and fall back to the `selected` attribute when there is
 * none. Creation carries the state from the attribute into the window.
 */
#include "forms/button.h"

#include <algorithm>
#include <string>

#include "documents/dom_tree.h"
#include "forms/component_factory.h"
#include "forms/component_table.h"
#include "forms/forms_environment.h"
#include "forms/text_metrics.h"

namespace tovrel {
namespace {

// `selected` is read through an 8-byte buffer: longer values are not "true".
constexpr size_t kSelectedCapacity = 8;

// The match is case-sensitive and untrimmed: "True" gives false, and so does a read that does not
// return kOk.
bool AttributeIsExactlyTrue(const DomNode* node, const char* name) {
  std::string value;
  return GetAttribute(node, name, value, kSelectedCapacity) == kOk && value == "true";
}

// The window text of a caption: "&" doubled so that it is shown, not taken
// as a mnemonic.
std::string CaptionOf(const DomNode* node) {
  const DomNode* label = FindAttribute(node, "label");
  return label ? DoubleAmpersands(label->textView()) : std::string();
}

platform::WindowHandle CreateButtonWindow(platform::WindowClass windowClass, platform::WindowHandle parent,
                                          int controlId, DomNode* node, const ComponentBounds& bounds) {
  platform::CreateParams params = ControlWindowParams(windowClass, parent, controlId, node, ToRect(bounds));
  // The style already holds the visibility bit from ControlWindowParams, so the tab stop is added
  // with |=; a plain assignment would drop that bit.
  params.style |= platform::kStyleTabStop;
  params.text = CaptionOf(node);
  return platform::Windows().CreateWindow(params);
}

}  // namespace

int MeasureButton(DomNode* node, int* width, int* height) {
  CharCell cell = GetCharCell(0);
  *width = 6 * cell.width + 6;
  const DomNode* label = FindAttribute(node, "label");
  // The raw label is measured, not the caption with doubled ampersands, because a doubled "&" is
  // drawn as one. With a cell width of 7, a 30-pixel label keeps the minimum of 48, while a
  // 60-pixel label gives 66.
  if (label != nullptr) *width = std::max(*width, MeasureTextWidth(0, label->textView()) + 6);
  *height = cell.height + 6;
  return kOk;
}

int MeasureCheckBox(DomNode* node, int* width, int* height) {
  // CreateCheckBox sets this same font on the window; the two must agree or the label no longer
  // fits the measured width.
  int font = ComponentFontNumber(node);
  CharCell cell = GetCharCell(font);
  const DomNode* label = FindAttribute(node, "label");
  *width = label ? MeasureTextWidth(font, label->textView()) + 20 : kEmptyCheckBoxWidth;
  *height = cell.height + 6;
  return kOk;
}

int CreateButton(platform::WindowHandle parent, int controlId, DomNode* node,
                 const ComponentBounds& bounds) {
  if (parent == nullptr) return kFailed;
  platform::WindowHandle window =
      CreateButtonWindow(platform::WindowClass::kButton, parent, controlId, node, bounds);
  if (window == nullptr) return kFailed;
  SetComponentWindow(controlId, window);
  platform::Windows().SetFont(window, 0);
  return kOk;
}

int CreateCheckBox(platform::WindowHandle parent, int controlId, DomNode* node,
                   const ComponentBounds& bounds) {
  if (parent == nullptr) return kFailed;
  // The initial state: `defaultValue` once in the life of the document, then
  // whatever `selected` carries (written back whenever the frame is left).
  bool on = false;
  // `init` records that `defaultValue` has been used. With `defaultValue` "true", the first
  // creation stores `selected` as "true"; if the box is later cleared and `selected` becomes
  // "false", the next creation finds `init` and starts unchecked.
  if (FindAttribute(node, "init") == nullptr) {
    SetAttribute(node, "init", "true");
    if (FindAttribute(node, "defaultValue") != nullptr) {
      on = AttributeIsExactlyTrue(node, "defaultValue");
      SetAttribute(node, "selected", on ? "true" : "false");
    } else if (FindAttribute(node, "selected") != nullptr) {
      on = AttributeIsExactlyTrue(node, "selected");
    } else {
      SetAttribute(node, "selected", "false");
    }
  } else if (FindAttribute(node, "selected") == nullptr) {
    SetAttribute(node, "selected", "false");
  } else {
    on = AttributeIsExactlyTrue(node, "selected");
  }
  platform::WindowHandle window =
      CreateButtonWindow(platform::WindowClass::kCheckBox, parent, controlId, node, bounds);
  if (window != nullptr) platform::Windows().SetFont(window, ComponentFontNumber(node));
  // Runs before the null test, so a failed creation stores a null handle for this control id.
  SetComponentWindow(controlId, window);
  if (window == nullptr) return kFailed;
  if (on) platform::Windows().SetCheck(window, true);
  return kOk;
}

void SetCheckBoxSelected(DomNode* node, bool selected) {
  platform::WindowHandle window = FindComponentWindow(node);
  if (window != nullptr) platform::Windows().SetCheck(window, selected);
  // Written with or without a window, so the state outlives the window and the next creation can
  // restore it.
  SetAttribute(node, "selected", selected ? "true" : "false");
}

bool IsCheckBoxSelected(DomNode* node) {
  platform::WindowHandle window = FindComponentWindow(node);
  // The window comes first because a click may have changed it since `selected` was last written.
  if (window != nullptr) return platform::Windows().GetCheck(window);
  return AttributeIsExactlyTrue(node, "selected");
}

}  // namespace tovrel
