/*
 * Keeps one message in the reader's shared widgets part and paints it, or a passing text, in a
 * status-bar window. Text set while there is no window is stored but not drawn. Creating the
 * window empties the store; releasing it leaves the stored text readable.
 */
#include "widgets/status_strip.h"

#include <cstring>

#include "widgets/widgets_state.h"

namespace tovrel {
namespace {

StatusStrip& Strip() { return WidgetsPart().statusStrip; }

// Doubles every "&" while it fits; a final "&" with room for only one stays single.
void StoreDoubled(const char* text, char* buffer, size_t capacity) {
  size_t out = 0;
  // One byte stays reserved for the NUL: with capacity 4, "a&b" becomes "a&&" and "ab&" stays
  // "ab&".
  for (const char* in = text; *in && out + 1 < capacity; ++in) {
    buffer[out++] = *in;
    if (*in == '&' && out + 1 < capacity) buffer[out++] = '&';
  }
  buffer[out] = '\0';
}

}  // namespace

platform::WindowHandle CreateStatusStrip(platform::WindowHandle parent, const platform::Rect& bounds) {
  StatusStrip& strip = Strip();
  strip.storedMessage[0] = '\0';
  platform::CreateParams params;
  params.windowClass = platform::WindowClass::kStatusBar;
  params.parent = parent;
  params.bounds = bounds;
  params.style = platform::kStyleVisible;
  strip.window = platform::Windows().CreateWindow(params);
  return strip.window;
}

void ReleaseStatusStrip() { Strip().window = nullptr; }

void SetStatusMessage(const char* text) {
  StatusStrip& strip = Strip();
  if (text) {
    // The text must not point into storedMessage, since doubling an "&" in place would overwrite
    // characters not yet read.
    StoreDoubled(text, strip.storedMessage, sizeof strip.storedMessage);
  } else {
    strip.storedMessage[0] = '\0';
  }
  if (!strip.window) return;
  platform::Windows().SetWindowText(strip.window, strip.storedMessage);
  // With no text the strip is left blank rather than showing an empty message.
  platform::Windows().DrawTextAtOnce(strip.window, text ? strip.storedMessage : nullptr);
}

void DrawStatusText(const char* text) {
  StatusStrip& strip = Strip();
  if (strip.window) platform::Windows().DrawTextAtOnce(strip.window, text);
}

const char* GetStoredStatusMessage() { return Strip().storedMessage; }

platform::WindowHandle GetStatusWindow() { return Strip().window; }

}  // namespace tovrel
