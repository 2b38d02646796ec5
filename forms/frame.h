// Frames: one screen of an application, shown in the content window.
//
// Exactly one frame or none is shown. Showing builds the frame's windows from
// the document tree (laying it out the first time); hiding writes the
// controls' values back (SaveFrameState) and destroys the windows.
#pragma once

#include <functional>
#include <string>

#include "platform/window_system.h"

namespace tovrel {

struct DomNode;

// Titles of this many characters or more clear the title strip.
constexpr size_t kFrameTitleCapacity = 80;
// The size of the content area the shell registers (the status strip covers
// the rest of the content window).
constexpr int kDefaultContentAreaWidth = 240;
constexpr int kDefaultContentAreaHeight = 260;

constexpr int kErrorNoContentWindow = 7034;

// The frame shown last; null at start and after an application is closed.
DomNode* GetCurrentFrame();
// Sets the current frame; null means none (an application was closed).
void SetCurrentFrame(DomNode* frame);

// Registers the usable size of the content window (the layout's target).
void SetContentArea(int width, int height);
// The registered content area (240 by 260 until the shell registers one).
void GetContentArea(int* width, int* height);

// Where frame titles go; the shell installs its title strip here. The text is
// null to clear the strip.
using TitleSink = std::function<void(const char* text)>;
void SetTitleSink(TitleSink sink);

// Stores `msg` = text on the current frame, whichever frame object asked.
void SetFrameMessage(const char* text);
// Shows the current frame's `msg` in the status strip, or clears the strip's
// stored message when there is none.
void RefreshFrameMessage();

}  // namespace tovrel
