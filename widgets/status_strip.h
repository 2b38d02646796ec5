// The status strip: the one-line message area under the device screen.
// It shows the current frame's stored message, and transient progress texts
// that the runtime draws at once while it works.
#pragma once

#include "platform/window_system.h"

namespace tovrel {

constexpr size_t kStatusMessageCapacity = 128;  // 127 characters and a NUL

// Creates the strip's window in parent; the stored message starts empty.
platform::WindowHandle CreateStatusStrip(platform::WindowHandle parent, const platform::Rect& bounds);
// Forgets the strip's window (the shell destroys it with the main window).
void ReleaseStatusStrip();

// Stores text with "&" doubled, cut to 127 characters (a final "&" that no
// longer fits twice stays single); null clears it. Redraws at once.
void SetStatusMessage(const char* text);
// Draws text at once instead of the stored message, which is kept; null
// leaves the strip blank.
void DrawStatusText(const char* text);

const char* GetStoredStatusMessage();
platform::WindowHandle GetStatusWindow();

}  // namespace tovrel
