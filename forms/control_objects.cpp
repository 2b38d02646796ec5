/*
 * Gives scripts their methods on the standard controls. Each class table pairs method names with
 * handlers, and the handlers that act on a control fetch its node with GetHostRecord and do
 * nothing when that is null. Text, check box and combo box work is passed on to the functions of
 * those controls. Label and button setters change only the node's attribute, while the visibility
 * setters change both the attribute and the live window.
 */
#include "forms/control_objects.h"

#include <cmath>
#include <climits>
#include <string>

#include "documents/dom_tree.h"
#include "forms/button.h"
#include "forms/combo_box.h"
#include "forms/component_table.h"
#include "forms/text_field.h"

namespace tovrel {
namespace {

// Only a real boolean true counts. A number or a string gives false, so SetVisible(1) hides the
// control and SetSelected("true") clears the box.
bool BooleanArgument(const HostCall& call, int index) {
  return call.ArgType(index) == ScriptType::kBoolean && call.ArgBoolean(index);
}

// --- Text kinds ----------------------------------------------------------------

void TextSetText(HostCall& call) {
  if (DomNode* node = GetHostRecord(call)) SetFieldText(node, call.ArgText(0));
}

void TextAppend(HostCall& call) {
  if (DomNode* node = GetHostRecord(call)) AppendFieldText(node, call.ArgText(0));
}

void TextGetText(HostCall& call) {
  if (DomNode* node = GetHostRecord(call)) call.ReturnText(GetFieldText(node));
}

void TextSetFocus(HostCall& call) {
  DomNode* node = GetHostRecord(call);
  if (node == nullptr) return;
  platform::WindowHandle window = FindComponentWindow(node);
  // Without a live frame there is no window to focus, and the call has no effect.
  if (window != nullptr) platform::Windows().SetFocus(window);
}

void TextSetFontID(HostCall& call) {
  // The ID is cut to a whole number, so 2.9 selects font 2.
  if (DomNode* node = GetHostRecord(call)) SetFieldFont(node, TruncateToInt(call.ArgNumber(0)));
}

// Shared by the text field, text area, text pane and password field tables below; a change here
// reaches all four.
constexpr HostMethod kTextMethods[] = {
    {"Append", TextAppend, 1, 1, "nothing"},       {"SetText", TextSetText, 1, 1, "nothing"},
    {"GetText", TextGetText, 0, 0, "string: the field's text"},     {"SetFocus", TextSetFocus, 0, 0, "nothing"},
    {"SetVisible", ComponentSetVisible, 1, 1, "nothing"}, {"SetFontID", TextSetFontID, 1, 1, "nothing"},
};

// --- Label -----------------------------------------------------------------------

void LabelSetText(HostCall& call) {
  DomNode* node = GetHostRecord(call);
  // The window keeps its text: the new one shows when the frame is built again.
  if (node != nullptr && call.ArgIsText(0)) SetAttribute(node, "text", call.ArgText(0).c_str());
}

void LabelGetText(HostCall&) {}  // answers nothing: the script sees undefined

constexpr HostMethod kLabelMethods[] = {
    {"SetText", LabelSetText, 1, 1, "nothing: the new text shows when the frame is built again"},
    {"GetText", LabelGetText, 0, 0, "nothing (undefined)"},
    {"SetVisible", ComponentSetVisible, 1, 1, "nothing"},
};

// --- Button ------------------------------------------------------------------------

void ButtonSetText(HostCall& call) {
  DomNode* node = GetHostRecord(call);
  // An argument that is not text is ignored and the old caption stays.
  if (node != nullptr && call.ArgIsText(0)) SetAttribute(node, "label", call.ArgText(0).c_str());
}

void ButtonGetText(HostCall& call) {
  DomNode* node = GetHostRecord(call);
  if (node == nullptr) return;
  // Reads the node, not the window, so a caption just set by SetText is returned even though the
  // window does not show it yet.
  const DomNode* label = FindAttribute(node, "label");
  call.ReturnText(label ? label->textView() : std::string_view());
}

constexpr HostMethod kButtonMethods[] = {
    {"SetText", ButtonSetText, 1, 1, "nothing: the new caption shows when the frame is built again"},
    {"GetText", ButtonGetText, 0, 0, "string: the caption, \"\" for none"},
    {"SetVisible", ComponentSetVisible, 1, 1, "nothing"},
};

// --- Check box ----------------------------------------------------------------------

void CheckBoxSetSelected(HostCall& call) {
  if (DomNode* node = GetHostRecord(call)) SetCheckBoxSelected(node, BooleanArgument(call, 0));
}

void CheckBoxIsSelected(HostCall& call) {
  if (DomNode* node = GetHostRecord(call)) call.ReturnBoolean(IsCheckBoxSelected(node));
}

constexpr HostMethod kCheckBoxMethods[] = {
    {"SetSelected", CheckBoxSetSelected, 1, 1, "nothing"},
    {"IsSelected", CheckBoxIsSelected, 0, 0, "boolean: whether the box is checked"},
    {"SetVisible", ComponentSetVisible, 1, 1, "nothing"},
};

// --- Combo box ------------------------------------------------------------------------

void ComboGetSelectedString(HostCall& call) {
  if (DomNode* node = GetHostRecord(call)) call.ReturnText(GetSelectedText(node));
}

void ComboInsertString(HostCall& call) {
  DomNode* node = GetHostRecord(call);
  if (node == nullptr) return;
  std::string text = call.ArgText(0);
  // An index that is not a number becomes -1, the same value HandleComboBoxInstruction passes when
  // its index is missing.
  int index = call.ArgType(1) == ScriptType::kNumber ? TruncateToInt(call.ArgNumber(1)) : -1;
  InsertItem(node, text.c_str(), index);
}

void ComboSetSelectedIndex(HostCall& call) {
  DomNode* node = GetHostRecord(call);
  // Unlike the insert index, a wrong type here has no fallback: the selection stays as it was.
  if (node != nullptr && call.ArgType(0) == ScriptType::kNumber) {
    SelectIndex(node, TruncateToInt(call.ArgNumber(0)));
  }
}

void ComboGetSelectedIndex(HostCall& call) {
  if (DomNode* node = GetHostRecord(call)) call.ReturnNumber(GetSelectedIndex(node));
}

void ComboSetSelectedItem(HostCall& call) {
  DomNode* node = GetHostRecord(call);
  if (node != nullptr && call.ArgIsText(0)) SelectText(node, call.ArgText(0).c_str());
}

void ComboRemoveAllItems(HostCall& call) {
  if (DomNode* node = GetHostRecord(call)) RemoveItems(node);
}

// GetCurrentValue and GetSelectedString share one handler, so they cannot differ.
constexpr HostMethod kComboBoxMethods[] = {
    {"GetSelectedString", ComboGetSelectedString, 0, 0, "string: the selected item's text, \"\" for none"},
    {"GetCurrentValue", ComboGetSelectedString, 0, 0, "string: the selected item's text, \"\" for none"},
    {"InsertString", ComboInsertString, 2, 2, "nothing"},
    {"SetSelectedIndex", ComboSetSelectedIndex, 1, 1, "nothing"},
    {"GetSelectedIndex", ComboGetSelectedIndex, 0, 0, "number: the selected item's index, -1 for none"},
    {"SetSelectedItem", ComboSetSelectedItem, 1, 1, "nothing"},
    {"RemoveAllItems", ComboRemoveAllItems, 0, 0, "nothing"},
    {"SetVisible", ComponentSetVisible, 1, 1, "nothing"},
};

// --- Panel ------------------------------------------------------------------------------

void PanelSetTitle(HostCall& call) { (void)call.ArgText(0); }  // read, no effect

void PanelSetVisible(HostCall& call) {
  DomNode* node = GetHostRecord(call);
  if (node == nullptr) return;
  bool visible = BooleanArgument(call, 0);
  // The attribute is written even when no window exists, since VisibilityStyle reads it when the
  // window is next created.
  SetAttribute(node, "isVisible", visible ? "true" : "false");
  // The inner panel window only: a border around it stays drawn.
  platform::WindowHandle window = FindComponentWindow(node);
  if (window == nullptr) return;
  // The window is shown first in either case, so a hide request always acts on a window that was
  // just shown.
  platform::Windows().ShowWindow(window, true);
  platform::Windows().ShowWindow(window, visible);
}

constexpr HostMethod kPanelMethods[] = {
    {"SetTitle", PanelSetTitle, 1, 1, "nothing"},
    {"SetVisible", PanelSetVisible, 1, 1, "nothing"},
};

}  // namespace

// Converting a double outside the int range is undefined in C++, hence the limits before the cast.
// The cast drops the fraction toward zero: 3.9 gives 3, -3.9 gives -3, and 1e10 gives INT_MAX.
int TruncateToInt(double number) {
  // NaN compares false with everything, so it would slip past both range checks and reach the
  // cast.
  if (std::isnan(number)) return 0;
  if (number >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (number <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(number);
}

// Used by the kinds other than the panel, which has its own version. The attribute carries the
// state over to the next build of the frame; the window, if there is one, follows at once.
void ComponentSetVisible(HostCall& call) {
  DomNode* node = GetHostRecord(call);
  if (node == nullptr) return;
  bool visible = BooleanArgument(call, 0);
  SetAttribute(node, "isVisible", visible ? "true" : "false");
  platform::WindowHandle window = FindComponentWindow(node);
  if (window != nullptr) platform::Windows().ShowWindow(window, visible);
}

// Defines a getter around a static constexpr table, so the returned reference stays valid for the
// whole run. The methods argument must be an array of static storage, as the tables above are.
#define TOVREL_CLASS_TABLE(getter, scriptName, methods)                        \
  const HostTable& getter() {                                                  \
    static constexpr HostTable table{scriptName, HostObjectKind::kClass, methods}; \
    return table;                                                              \
  }
TOVREL_CLASS_TABLE(TextFieldClassTable, "textfield", kTextMethods)
TOVREL_CLASS_TABLE(TextAreaClassTable, "textarea", kTextMethods)
TOVREL_CLASS_TABLE(TextPaneClassTable, "textpane", kTextMethods)
TOVREL_CLASS_TABLE(PasswordFieldClassTable, "passwordfield", kTextMethods)
TOVREL_CLASS_TABLE(LabelClassTable, "label", kLabelMethods)
TOVREL_CLASS_TABLE(ButtonClassTable, "button", kButtonMethods)
TOVREL_CLASS_TABLE(ComboBoxClassTable, "combobox", kComboBoxMethods)
TOVREL_CLASS_TABLE(CheckBoxClassTable, "checkbox", kCheckBoxMethods)
TOVREL_CLASS_TABLE(PanelClassTable, "panel", kPanelMethods)
#undef TOVREL_CLASS_TABLE

}  // namespace tovrel
