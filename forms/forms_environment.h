// What the forms need from the layers around them: the content window, the
// progress line, the application's bold-label switch and the title strip.
// The runtime and the shell install these; until they do, forms work
// without them (no content window means no windows are made).
#pragma once

#include <functional>

#include "platform/window_system.h"

namespace tovrel {

struct FormsEnvironment {
  // Draws a progress text at once in the status strip.
  std::function<void(const char* text)> showProgress;
  // True when the running application's BoldLabels switch is on.
  std::function<bool()> boldLabels;
  // Shows text in the title strip; null clears it.
  std::function<void(const char* text)> setTitleStrip;
};

// Replaces the installed environment (members may be empty).
void SetFormsEnvironment(FormsEnvironment environment);
// The installed environment.
const FormsEnvironment& GetFormsEnvironment();

// Calls showProgress when installed.
void FormsShowProgress(const char* text);
// Calls setTitleStrip when installed.
void FormsSetTitleStrip(const char* text);
// True for labels and check boxes while the BoldLabels switch is on.
bool IsBoldLabel(const struct DomNode* node);
// The font number of a kind's text: 1 for bold labels and check boxes, else 0.
int ComponentFontNumber(const struct DomNode* node);

}  // namespace tovrel
