// The `frame` script object.
#pragma once

#include "script/host_registry.h"

namespace tovrel {

// SetVisible, SetTitle, SetMessage, GetFocusComponentName, Repaint.
const HostTable& FrameClassTable();

}  // namespace tovrel
