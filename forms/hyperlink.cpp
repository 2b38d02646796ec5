/*
 * Creates and moves the link's window and changes its text and user data. Script methods and host
 * instructions meet in SetLinkText and SetLinkUserData, so both store values the same way. The
 * element's attributes hold the lasting values and the window gets a copy of the text, which is
 * why a link can be changed while it has no window.
 */
#include "forms/hyperlink.h"

#include <string>

#include "documents/dom_tree.h"
#include "forms/component_factory.h"
#include "forms/component_table.h"
#include "forms/control_objects.h"
#include "forms/instruction_params.h"

namespace tovrel {
namespace {

// --- Script object ------------------------------------------------------------

// Arguments are read before the element: converting them may run script.
void LinkSetText(HostCall& call) {
  if (!call.ArgIsText(0)) return;
  std::string text = call.ArgText(0);
  if (DomNode* node = GetHostRecord(call)) SetLinkText(node, text.c_str());
}

// An absent attribute reads as empty text, so scripts cannot tell it from an empty one. Without an
// element no return value is set.
void ReturnAttribute(HostCall& call, std::string_view attribute) {
  DomNode* node = GetHostRecord(call);
  if (node == nullptr) return;
  const DomNode* value = FindAttribute(node, attribute);
  call.ReturnText(value != nullptr ? value->textView() : std::string_view());
}

void LinkGetText(HostCall& call) { ReturnAttribute(call, "text"); }

void LinkSetUserData(HostCall& call) {
  if (!call.ArgIsText(0)) return;
  std::string text = call.ArgText(0);
  if (DomNode* node = GetHostRecord(call)) SetLinkUserData(node, text.c_str());
}

void LinkGetUserData(HostCall& call) { ReturnAttribute(call, "data"); }

constexpr HostMethod kHyperlinkMethods[] = {
    {"SetText", LinkSetText, 1, 1, "nothing"},
    {"GetText", LinkGetText, 0, 0, "string: the link's text"},
    {"SetUserData", LinkSetUserData, 1, 1, "nothing"},
    {"GetUserData", LinkGetUserData, 0, 0, "string: the user data, \"\" for none"},
    {"SetVisible", ComponentSetVisible, 1, 1, "nothing"},
};

}  // namespace

void RegisterHyperlinkKind() { SetKindRoutines(ElementKind::kHyperlink, {nullptr, CreateLink, PlaceLink}); }

int CreateLink(platform::WindowHandle parent, int controlId, DomNode* node, const ComponentBounds& bounds) {
  if (parent == nullptr) {
    // Recording null keeps the id from referring to a window made earlier.
    SetComponentWindow(controlId, nullptr);
    return kFailed;
  }
  platform::CreateParams params =
      ControlWindowParams(platform::WindowClass::kLink, parent, controlId, node, ToRect(bounds));
  // Shown as written: the link's "&" is its mnemonic marker, "&&" one "&".
  if (const DomNode* text = FindAttribute(node, "text")) params.text = std::string(text->textView());
  platform::WindowHandle window = platform::Windows().CreateWindow(params);
  // Stored before the result is checked, so a failed creation also replaces the old entry, with
  // null.
  SetComponentWindow(controlId, window);
  return window != nullptr ? kOk : kFailed;
}

int PlaceLink(platform::WindowHandle parent, platform::WindowHandle window, DomNode* node,
              const ComponentBounds& bounds) {
  return MoveComponentWindow(parent, window, node, bounds);
}

int SetLinkText(DomNode* node, const char* text) {
  // The attribute is written before the window is looked up, so the text is kept even when kFailed
  // is returned; CreateLink reads it when the window is next built.
  SetAttribute(node, "text", text);
  platform::WindowHandle window = FindComponentWindow(node);
  if (window == nullptr) return kFailed;
  platform::Windows().SetWindowText(window, text != nullptr ? text : "");
  platform::Windows().Invalidate(window, platform::Erase::kBackground);
  return kOk;
}

void SetLinkUserData(DomNode* node, const char* text) {
  // Null must be caught before the string_view below, which cannot be built from a null pointer.
  if (text == nullptr || *text == '\0') {
    SetAttribute(node, "data", text);
    return;
  }
  // A buffer of twice the text's length holds every conversion (each
  // character becomes at most two).
  std::string_view value(text);
  // A text of 10 characters gets a limit of 21: 20 for the longest result and one more.
  std::string converted = ToControlText(value, 2 * value.size() + 1, Escapes::kInterpret);
  SetAttribute(node, "data", converted.c_str());
}

int HandleLinkInstruction(DomNode* node, std::string_view code, const InstructionParams& params) {
  std::optional<std::string_view> value = params.Param(0);
  // The copy gives the setters a null-terminated string, which a string_view does not promise. An
  // absent parameter is still passed on as null, not as empty text.
  std::string text(value.value_or(std::string_view()));
  if (code == "DI") return SetLinkText(node, value ? text.c_str() : nullptr);
  if (code == "SU") SetLinkUserData(node, value ? text.c_str() : nullptr);
  return kOk;
}

const HostTable& HyperlinkClassTable() {
  static constexpr HostTable table{"hyperlink", HostObjectKind::kClass, kHyperlinkMethods};
  return table;
}

}  // namespace tovrel
