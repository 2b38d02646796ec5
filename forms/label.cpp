/*
 * Sizes a label from its text and font, and creates the static window that shows it. Both steps
 * take the font from ComponentFontNumber, so the measured width matches the text as drawn.
 */
#include "forms/label.h"

#include <string>

#include "documents/dom_tree.h"
#include "forms/component_factory.h"
#include "forms/component_table.h"
#include "forms/forms_environment.h"
#include "forms/text_metrics.h"

namespace tovrel {

int MeasureLabel(DomNode* node, int* width, int* height) {
  int font = ComponentFontNumber(node);
  CharCell cell = GetCharCell(font);
  const DomNode* text = FindAttribute(node, "text");
  *width = text ? MeasureTextWidth(font, text->textView()) + 2 : kEmptyLabelWidth;
  *height = cell.height + 6;
  return kOk;
}

int CreateLabel(platform::WindowHandle parent, int controlId, DomNode* node,
                const ComponentBounds& bounds) {
  if (parent == nullptr) {
    // Clears the entry for this id, so no earlier window stays recorded under it.
    SetComponentWindow(controlId, nullptr);
    return kFailed;
  }
  platform::CreateParams params =
      ControlWindowParams(platform::WindowClass::kStatic, parent, controlId, node, ToRect(bounds));
  const DomNode* text = FindAttribute(node, "text");
  // A static control takes a single "&" as a mnemonic marker, so "A&B" is passed as "A&&B" to
  // appear as written.
  if (text != nullptr) params.text = DoubleAmpersands(text->textView());
  platform::WindowHandle window = platform::Windows().CreateWindow(params);
  if (window != nullptr) platform::Windows().SetFont(window, ComponentFontNumber(node));
  SetComponentWindow(controlId, window);
  return window ? kOk : kFailed;
}

}  // namespace tovrel
