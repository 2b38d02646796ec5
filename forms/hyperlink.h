// The hyperlink element: one underlined blue line of text that runs its
// element's ActionEvent when clicked, and a user-data text (`data`) that
// scripts and servers store and read back. Text and data live in the
// element's attributes; the TVRLink window only shows the text.
#pragma once

#include <string_view>

#include "documents/forward.h"
#include "forms/layout_records.h"
#include "platform/window_system.h"
#include "script/host_registry.h"

namespace tovrel {

class InstructionParams;

// The hyperlink routines of the component factory (its size rule is the factory's).
void RegisterHyperlinkKind();

// A TVRLink window showing `text` ("&" marks a mnemonic); kFailed without a
// parent or when no window could be made.
int CreateLink(platform::WindowHandle parent, int controlId, DomNode* node, const ComponentBounds& bounds);
// Moves the window with repaint.
int PlaceLink(platform::WindowHandle parent, platform::WindowHandle window, DomNode* node,
              const ComponentBounds& bounds);

// Stores `text` (none stores an empty value) and shows it when the link has
// a window; kFailed when it has none.
int SetLinkText(DomNode* node, const char* text);
// Stores `data`: a non-empty text with its escapes and line ends converted
// for a control (backslash + "n" becomes CR LF), an empty or missing one as it is.
void SetLinkUserData(DomNode* node, const char* text);

// Host instructions: "DI" sets the text from parameter 0, "SU" the user data.
// kFailed for a missing code and for "DI" on a link without a window; other
// codes do nothing and succeed.
int HandleLinkInstruction(DomNode* node, std::string_view code, const InstructionParams& params);

// The `hyperlink` script object: SetText 1-1, GetText 0-0, SetUserData 1-1,
// GetUserData 0-0, SetVisible 1-1.
const HostTable& HyperlinkClassTable();

}  // namespace tovrel
