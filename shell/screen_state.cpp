/*
 * Reads the names and texts on screen afresh at each call from the state other layers keep, with
 * an empty string standing for whatever is absent.
 */
#include "shell/screen_state.h"

#include "documents/dom_tree.h"
#include "forms/frame.h"
#include "shell/app_menus.h"
#include "shell/title_strip.h"
#include "widgets/status_strip.h"

namespace tovrel {

std::string TitleShown() { return StripMnemonics(GetTitleText()); }

std::string StatusShown() {
  const char* stored = GetStoredStatusMessage();
  return StripMnemonics(stored ? stored : "");
}

std::string FrameShown() {
  DomNode* frame = GetCurrentFrame();
  return frame ? ControlName(frame) : std::string();
}

std::string ControlName(const DomNode* element) {
  std::string name;
  // Clearing on failure keeps a partly read name from reaching callers.
  if (GetAttribute(element, "name", name, kComponentNameCapacity) != kOk) name.clear();
  return name;
}

}  // namespace tovrel
