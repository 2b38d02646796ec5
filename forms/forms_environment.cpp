/*
 * Keeps the installed callbacks in the forms' shared state and forwards calls to them. Each
 * callback is tested before use, because calling an empty std::function throws.
 */
#include "forms/forms_environment.h"

#include "forms/element_kind.h"
#include "forms/forms_state.h"

namespace tovrel {
// Replaces the whole set: a callback left empty in the new environment is not kept from the old
// one.
void SetFormsEnvironment(FormsEnvironment environment) { FormsPart().environment = std::move(environment); }

const FormsEnvironment& GetFormsEnvironment() { return FormsPart().environment; }

void FormsShowProgress(const char* text) {
  if (FormsPart().environment.showProgress) FormsPart().environment.showProgress(text);
}

void FormsSetTitleStrip(const char* text) {
  if (FormsPart().environment.setTitleStrip) FormsPart().environment.setTitleStrip(text);
}

void FormsShowFrameMenus(const DomNode* frame) {
  if (FormsPart().environment.showFrameMenus) FormsPart().environment.showFrameMenus(frame);
}

void FormsRaiseEvent(DomNode* holder, std::string_view event, const DomNode* source) {
  if (FormsPart().environment.raiseEvent) FormsPart().environment.raiseEvent(holder, event, source);
}

bool IsBoldLabel(const DomNode* node) {
  ElementKind kind = GetElementKind(node);
  if (kind != ElementKind::kLabel && kind != ElementKind::kCheckBox) return false;
  // Asked anew on each call, and a missing callback counts as off.
  return FormsPart().environment.boldLabels && FormsPart().environment.boldLabels();
}

int ComponentFontNumber(const DomNode* node) { return IsBoldLabel(node) ? 1 : 0; }

}  // namespace tovrel
