// What the screen shows, as the headless runner checks it and the recorder
// writes it: the title, the status strip's message, the frame on screen and
// the name of a control.
#pragma once

#include <string>

#include "documents/forward.h"

namespace tovrel {

// The title strip's text without its "&" markers.
std::string TitleShown();
// The status strip's stored message without its "&" markers.
std::string StatusShown();
// The `name` of the frame on screen; "" when none is shown.
std::string FrameShown();
// The `name` of an element as the runner reads it (35-byte buffer); "" when
// it has none or a longer one.
std::string ControlName(const DomNode* element);

}  // namespace tovrel
