// Frames: one screen of an application, shown in the content window.
//
// Exactly one frame or none is shown. Showing builds the frame's windows from
// the document tree (laying it out and storing the geometry the first time);
// hiding writes the controls' values back (SaveFrameState) and destroys the
// windows.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "documents/forward.h"
#include "platform/window_system.h"

namespace tovrel {

class InstructionParams;

// Titles of this many characters or more clear the title strip.
constexpr size_t kFrameTitleCapacity = 80;
// Component names are read through 35-byte buffers.
constexpr size_t kComponentNameCapacity = 35;

constexpr int kErrorNoContentWindow = 7034;

enum class Visibility { kHidden, kShown };

// The frame shown last; null at start and after an application is closed.
DomNode* GetCurrentFrame();
// Sets the current frame; null means none (an application was closed).
void SetCurrentFrame(DomNode* frame);

// Saves the shown frame's values into its nodes and destroys its windows.
void HideShownFrame();
// Builds and shows frame (nothing for kHidden). The layout is computed and
// stored on the first show only. Without a content window: error 7034.
void ShowFrame(DomNode* frame, Visibility visibility);
// What frame.SetVisible and "SV" do: hide whatever is shown, then show frame.
void SetFrameVisible(DomNode* frame, Visibility visibility);
// Recomputes the layout of frame (null: the current frame) and moves the
// existing windows; parent null means the content window.
void RelayoutFrame(DomNode* frame, platform::WindowHandle parent);
// Asks the next ShowFrame to run a relayout once the frame is built.
void RequestRelayout();

// Stores `title`; shows it when frame is the current frame.
void SetFrameTitle(DomNode* frame, const char* text);
// Stores `msg` = text on the current frame, whichever frame object asked.
void SetFrameMessage(const char* text);
// Shows the current frame's `msg` in the status strip, or clears the strip's
// stored message when there is none.
void RefreshFrameMessage();
// The `name` of the component that has the keyboard focus; nullopt when no
// component of the shown frame has it.
std::optional<std::string> GetFocusComponentName();

// Host instructions addressed to a frame: "SV" (show or hide by parameter
// 0), "invoke" with parameter 0 "setMessage" or "setTitle" and the text in
// parameter 2. kFailed for an instruction without a code.
int HandleFrameInstruction(DomNode* frame, std::string_view code, const InstructionParams& params);

}  // namespace tovrel
