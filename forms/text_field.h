// The four text kinds on one edit control: `textfield` (one line),
// `textarea` (several lines, Enter can run its ActionEvent), `textpane`
// (read-only, no border, no tab stop) and `passwordfield` (masked).
#pragma once

#include <string>
#include <string_view>

#include "documents/forward.h"
#include "forms/layout_records.h"
#include "platform/window_system.h"

namespace tovrel {

// The fieldType that makes a date field (opens the date chooser on focus).
constexpr int kDateFieldType = 3;

// Columns by rows in cells, per kind, plus the scroll bar of a text area or
// pane that has a `verticalScrollBarPolicy`.
int MeasureTextComponent(DomNode* node, int* width, int* height);
// The edit window; on its first creation in a document the text is `text`,
// else `defaultValue` with its escapes converted.
int CreateTextComponent(platform::WindowHandle parent, int controlId, DomNode* node,
                        const ComponentBounds& bounds);

// The style bits of a text kind's window (without visibility).
uint32_t TextFieldStyle(DomNode* node);

// Replaces the text (line breaks converted) in the window and in `text`.
int SetFieldText(DomNode* node, std::string_view text);
// Adds text at the caret of the window and to the end of `text`.
int AppendFieldText(DomNode* node, std::string_view text);
// The window's text, else `text`, else `defaultValue` as stored, else "".
std::string GetFieldText(DomNode* node);
// Stores `fontID` and gives the window that font when it exists.
void SetFieldFont(DomNode* node, int fontNumber);
// True when window is a shown date field.
bool IsDateFieldWindow(platform::WindowHandle window);

}  // namespace tovrel
