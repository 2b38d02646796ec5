#include "forms/forms_environment.h"

#include "forms/element_kind.h"

namespace tovrel {
namespace {

FormsEnvironment gEnvironment;

}  // namespace

void SetFormsEnvironment(FormsEnvironment environment) { gEnvironment = std::move(environment); }

const FormsEnvironment& GetFormsEnvironment() { return gEnvironment; }

void FormsShowProgress(const char* text) {
  if (gEnvironment.showProgress) gEnvironment.showProgress(text);
}

void FormsSetTitleStrip(const char* text) {
  if (gEnvironment.setTitleStrip) gEnvironment.setTitleStrip(text);
}

void FormsShowFrameMenus(const DomNode* frame) {
  if (gEnvironment.showFrameMenus) gEnvironment.showFrameMenus(frame);
}

void FormsRaiseEvent(DomNode* holder, std::string_view event, const DomNode* source) {
  if (gEnvironment.raiseEvent) gEnvironment.raiseEvent(holder, event, source);
}

bool IsBoldLabel(const DomNode* node) {
  ElementKind kind = GetElementKind(node);
  if (kind != ElementKind::kLabel && kind != ElementKind::kCheckBox) return false;
  return gEnvironment.boldLabels && gEnvironment.boldLabels();
}

int ComponentFontNumber(const DomNode* node) { return IsBoldLabel(node) ? 1 : 0; }

}  // namespace tovrel
