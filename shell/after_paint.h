// Work that must not delay what the user sees: run once a window has painted
// its next frame.
#pragma once

#include <functional>

class QWidget;

namespace tovrel {

// Longest wait for the paint: a window kept off the screen (minimised,
// hidden by the desktop) paints nothing, and the step must still run.
constexpr int kAfterPaintWaitMs = 2000;

// Runs step once, posted behind the next paint of window or of any widget
// in it (so that the frame reaches the screen first), or after
// kAfterPaintWaitMs when nothing paints; never when the event loop does not
// run again or the window is destroyed first.
void RunAfterNextPaint(QWidget* window, std::function<void()> step);

}  // namespace tovrel
