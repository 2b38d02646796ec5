// What the forms need from the layers around them: the progress line, the
// application's bold-label switch, the title strip and the frame's menus.
// The runtime and the shell install these; until they do, forms work
// without them (no content window means no windows are made).
#pragma once

#include <functional>
#include <string_view>

#include "documents/forward.h"
#include "platform/window_system.h"

namespace tovrel {

struct FormsEnvironment {
  // Draws a progress text at once in the status strip.
  std::function<void(const char* text)> showProgress;
  // True when the running application's BoldLabels switch is on.
  std::function<bool()> boldLabels;
  // Shows text in the title strip; null clears it.
  std::function<void(const char* text)> setTitleStrip;
  // Replaces the pop-up menu's application items with those of the frame
  // being shown (the shell's RemoveAppMenus, then BuildAppMenus).
  std::function<void(const DomNode* frame)> showFrameMenus;
  // Runs the task of holder's child element named event, with source's
  // `name` as the event source (none: empty), as a user action does.
  std::function<void(DomNode* holder, std::string_view event, const DomNode* source)> raiseEvent;
};

// Replaces the installed environment (members may be empty).
void SetFormsEnvironment(FormsEnvironment environment);
// The installed environment.
const FormsEnvironment& GetFormsEnvironment();

// Calls showProgress when installed.
void FormsShowProgress(const char* text);
// Calls setTitleStrip when installed.
void FormsSetTitleStrip(const char* text);
// Calls showFrameMenus when installed.
void FormsShowFrameMenus(const DomNode* frame);
// Calls raiseEvent when installed.
void FormsRaiseEvent(DomNode* holder, std::string_view event, const DomNode* source);
// True for labels and check boxes while the BoldLabels switch is on.
bool IsBoldLabel(const DomNode* node);
// The font number of a kind's text: 1 for bold labels and check boxes, else 0.
int ComponentFontNumber(const DomNode* node);

}  // namespace tovrel
