// The script objects of the standard controls: the four text kinds (one
// shared method table), label, button, combobox, checkbox and panel.
#pragma once

#include "documents/forward.h"
#include "script/host_registry.h"

namespace tovrel {

const HostTable& TextFieldClassTable();
const HostTable& TextAreaClassTable();
const HostTable& TextPaneClassTable();
const HostTable& PasswordFieldClassTable();
const HostTable& LabelClassTable();
const HostTable& ButtonClassTable();
const HostTable& ComboBoxClassTable();
const HostTable& CheckBoxClassTable();
const HostTable& PanelClassTable();

// The shared SetVisible of the controls (also for hyperlinks and images):
// true only for a boolean true argument; stores `isVisible` and shows or
// hides the window when there is one.
void ComponentSetVisible(HostCall& call);

// A script number truncated toward zero into the int range (NaN gives 0).
int TruncateToInt(double number);

}  // namespace tovrel
