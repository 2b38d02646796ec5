/*
 * Measures and creates the edit controls of four element kinds, driven by one table of defaults
 * and styles, and keeps each control's text in step with its node. The `text` attribute carries
 * the text while there is no window, and `init` marks that the choice between `text` and
 * `defaultValue` has been made. Creation sets `init`, and so do the setters when they run before a
 * window exists. Once a window is registered for the node, reads go to it first.
 */
#include "forms/text_field.h"

#include <algorithm>

#include "documents/dom_tree.h"
#include "forms/component_factory.h"
#include "forms/component_table.h"
#include "forms/element_kind.h"
#include "forms/text_metrics.h"

namespace tovrel {
namespace {

// With both counts capped at 10,000, the products with the cell size stay within int for ordinary
// fonts.
constexpr int kMaxTextColumns = 10'000;
constexpr int kMaxTextRows = 10'000;
// Fonts a script may select; other numbers leave the window's font alone.
constexpr int kFontCount = 4;

struct TextKindRule {
  ElementKind kind;
  int defaultColumns;
  int defaultRows;    // 0: one line, height cell + 6
  int heightExtra;    // added to rows x (cell + 1)
  bool scrollPolicy;  // a `verticalScrollBarPolicy` adds a scroll bar
  uint32_t style;
};

// Measuring and styling both read this table, so a kind's size and its window style are changed
// together here.
constexpr TextKindRule kTextKinds[] = {
    {ElementKind::kTextField, 10, 0, 6, false,
     platform::kStyleBorder | platform::kStyleTabStop | platform::kStyleAutoHScroll},
    {ElementKind::kTextArea, 32, 5, 6, true,
     platform::kStyleBorder | platform::kStyleTabStop | platform::kStyleMultiline |
         platform::kStyleWantReturn},
    {ElementKind::kTextPane, 32, 1, 4, true, platform::kStyleMultiline | platform::kStyleReadOnly},
    {ElementKind::kPasswordField, 10, 0, 6, false,
     platform::kStyleBorder | platform::kStyleTabStop | platform::kStylePassword |
         platform::kStyleAutoHScroll},
};

const TextKindRule& RuleOf(const DomNode* node) {
  ElementKind kind = GetElementKind(node);
  for (const TextKindRule& rule : kTextKinds) {
    if (rule.kind == kind) return rule;
  }
  // A node of another kind is treated as a one-line text field.
  return kTextKinds[0];
}

int ReadCount(const DomNode* node, const char* name, int fallback, int limit) {
  bool found = false;
  int value = GetIntAttribute(node, name, &found);
  // The fallback applies only when the attribute is absent; a given value is clamped, so -5
  // becomes 0 and 20000 becomes 10000.
  return std::clamp(found ? value : fallback, 0, limit);
}

// The converted text, or an empty one for an empty input. The result holds at
// most 2 n - 1 characters for n input characters.
std::string Convert(std::string_view text, Escapes escapes) {
  // An empty text would ask for a capacity of 0, so the conversion is skipped.
  if (text.empty()) return {};
  return ToControlText(text, 2 * text.size(), escapes);
}

}  // namespace

// With a cell of 8 by 16, a default text field measures 80 by 16 + 6 = 22, and a default text area
// 256 by 5 * 17 + 6 = 91 before any scroll bar.
int MeasureTextComponent(DomNode* node, int* width, int* height) {
  const TextKindRule& rule = RuleOf(node);
  CharCell cell = GetCharCell(0);
  int columns = ReadCount(node, "columns", rule.defaultColumns, kMaxTextColumns);
  *width = columns * cell.width;
  if (rule.scrollPolicy && FindAttribute(node, "verticalScrollBarPolicy") != nullptr) {
    *width += GetVScrollWidth();
  }
  if (rule.defaultRows == 0) {
    *height = cell.height + rule.heightExtra;
  } else {
    int rows = ReadCount(node, "rows", rule.defaultRows, kMaxTextRows);
    *height = rows * (cell.height + 1) + rule.heightExtra;
  }
  return kOk;
}

uint32_t TextFieldStyle(DomNode* node) {
  const TextKindRule& rule = RuleOf(node);
  uint32_t style = rule.style;
  // Only the attribute's presence counts, not its value. The test must match the one in
  // MeasureTextComponent, or the bar would take room that was not measured.
  if (rule.scrollPolicy && FindAttribute(node, "verticalScrollBarPolicy") != nullptr) {
    style |= platform::kStyleVScroll;
  }
  return style;
}

int CreateTextComponent(platform::WindowHandle parent, int controlId, DomNode* node,
                        const ComponentBounds& bounds) {
  // Returns before `init` is set, so a failed call without a parent does not use up the default
  // value.
  if (parent == nullptr) return kFailed;
  bool dateField = GetIntAttribute(node, "fieldType") == kDateFieldType;

  // The first text: decided once per document, then `text` carries it.
  std::string text;
  const DomNode* stored = FindAttribute(node, "text");
  // On the first creation an existing `text` wins, even an empty one. Otherwise the converted
  // `defaultValue` is used and copied to `text`. Later creations look at `text` alone, so a
  // cleared field does not get its default back.
  if (FindAttribute(node, "init") == nullptr) {
    SetAttribute(node, "init", "true");
    const DomNode* defaultValue = FindAttribute(node, "defaultValue");
    if (stored != nullptr) {
      text = std::string(stored->textView());
    } else if (defaultValue != nullptr) {
      std::string_view raw = defaultValue->textView();
      text = raw.empty() ? std::string() : Convert(raw, Escapes::kInterpret);
      if (!raw.empty()) SetAttribute(node, "text", text.c_str());
    }
  } else if (stored != nullptr) {
    text = std::string(stored->textView());
  }

  platform::CreateParams params =
      ControlWindowParams(platform::WindowClass::kEdit, parent, controlId, node, ToRect(bounds));
  params.style |= TextFieldStyle(node);
  params.text = text;
  platform::WindowHandle window = platform::Windows().CreateWindow(params);
  if (window != nullptr) {
    platform::Windows().SetFont(window, 0);
  }
  SetComponentWindow(controlId, window);
  // The mark that IsDateFieldWindow reads; it is written for ordinary fields too, as 0.
  SetComponentUserData(controlId, dateField ? 1 : 0);
  return window ? kOk : kFailed;
}

int SetFieldText(DomNode* node, std::string_view text) {
  if (node == nullptr) return kFailed;
  // Script text is converted as kRaw, unlike `defaultValue`, which is converted with kInterpret.
  std::string converted = Convert(text, Escapes::kRaw);
  platform::WindowHandle window = FindComponentWindow(node);
  // A window needs no `init` here, since CreateTextComponent has already set it.
  if (window != nullptr) {
    platform::Windows().SetWindowText(window, converted);
  } else if (FindAttribute(node, "init") == nullptr) {
    // The script's text wins over `defaultValue` at the first show.
    SetAttribute(node, "init", "true");
  }
  return SetAttribute(node, "text", converted.c_str());
}

int AppendFieldText(DomNode* node, std::string_view text) {
  if (node == nullptr) return kFailed;
  std::string converted = Convert(text, Escapes::kRaw);
  platform::WindowHandle window = FindComponentWindow(node);
  platform::WindowSystem& windows = platform::Windows();
  if (window != nullptr) {
    if (windows.IsWindow(window)) {
      // Selecting -1 to -1 drops any selection, so the replacement inserts at the caret instead of
      // overwriting selected text.
      windows.EditSetSelection(window, -1, -1);
      windows.EditReplaceSelection(window, converted);
    }
  } else if (FindAttribute(node, "init") == nullptr) {
    SetAttribute(node, "init", "true");
  }
  const DomNode* stored = FindAttribute(node, "text");
  // The attribute grows at its end, wherever the caret stands in the window.
  std::string combined = stored ? std::string(stored->textView()) + converted : converted;
  return SetAttribute(node, "text", combined.c_str());
}

// The window comes first because it holds what the user has typed. An empty `text` still hides
// `defaultValue`, as only its presence is tested.
std::string GetFieldText(DomNode* node) {
  platform::WindowHandle window = FindComponentWindow(node);
  if (window != nullptr) return platform::Windows().GetWindowText(window);
  if (const DomNode* text = FindAttribute(node, "text")) return std::string(text->textView());
  if (const DomNode* value = FindAttribute(node, "defaultValue")) return std::string(value->textView());
  return {};
}

void SetFieldFont(DomNode* node, int fontNumber) {
  if (node == nullptr) return;
  // The number is stored even when it selects no font: 7 ends up in `fontID`, while the window
  // keeps its font.
  SetAttribute(node, "fontID", std::to_string(fontNumber).c_str());
  platform::WindowHandle window = FindComponentWindow(node);
  if (window != nullptr && fontNumber >= 0 && fontNumber < kFontCount) {
    platform::Windows().SetFont(window, fontNumber);
  }
}

bool IsDateFieldWindow(platform::WindowHandle window) {
  return window != nullptr && GetComponentUserData(window) != 0;
}

}  // namespace tovrel
