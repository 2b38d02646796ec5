/*
 * Translates instruction codes into calls on the check box, combo box and text field functions.
 * kFailed means an unknown code only; a missing parameter falls back to a default or skips the
 * action.
 */
#include "forms/control_instructions.h"

#include <string>

#include "documents/dom_tree.h"
#include "forms/button.h"
#include "forms/combo_box.h"
#include "forms/instruction_params.h"
#include "forms/text_field.h"

namespace tovrel {

int HandleCheckBoxInstruction(DomNode* node, std::string_view code, const InstructionParams& params) {
  if (code != "DI") return kFailed;
  SetCheckBoxSelected(node, ParamBool(params, 0, false));
  return kOk;
}

int HandleComboBoxInstruction(DomNode* node, std::string_view code, const InstructionParams& params) {
  // An absent parameter 0 becomes empty text here, so the branches test Param(0) again to tell
  // absent from empty: "AI" then inserts nothing and "SI" passes null.
  std::string text(params.Param(0).value_or(std::string_view()));
  if (code == "AI") {
    if (params.Param(0)) InsertItem(node, text.c_str(), ParamInt(params, 1, -1));
  } else if (code == "SI") {
    SelectText(node, params.Param(0) ? text.c_str() : nullptr);
  } else if (code == "SN") {
    // Without a parameter this selects index 0, whereas "AI" falls back to -1.
    SelectIndex(node, ParamInt(params, 0, 0));
  } else if (code == "RA") {
    RemoveItems(node);
  } else if (code != "RI") {  // "RI" is accepted and does nothing
    return kFailed;
  }
  return kOk;
}

int HandleTextFieldInstruction(DomNode* node, std::string_view code, const InstructionParams& params) {
  if (code == "DI") {
    SetFieldText(node, params.Param(0).value_or(std::string_view()));
  } else if (code != "AP") {  // "AP" is accepted and does nothing
    return kFailed;
  }
  return kOk;
}

}  // namespace tovrel
