// Host instructions addressed to the standard controls. Each handler gets
// the control's element and returns kFailed for a code it does not know.
#pragma once

#include <string_view>

#include "documents/forward.h"

namespace tovrel {

class InstructionParams;

// "DI": checked state from parameter 0 (false when absent).
int HandleCheckBoxInstruction(DomNode* node, std::string_view code, const InstructionParams& params);
// "AI" insert, "SI" select by text, "SN" select by index, "RI" (no effect),
// "RA" remove all.
int HandleComboBoxInstruction(DomNode* node, std::string_view code, const InstructionParams& params);
// "DI" set the text, "AP" (no effect); for all four text kinds.
int HandleTextFieldInstruction(DomNode* node, std::string_view code, const InstructionParams& params);

}  // namespace tovrel
