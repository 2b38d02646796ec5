/*
 * Returns the hooks by reference, so what the core assigns is what readers call.
 */
#include "platform/accessibility_info.h"

#include "platform/platform_state.h"

namespace tovrel::platform {

AccessibilityHooks& Accessibility() { return PlatformPart().accessibility; }

}  // namespace tovrel::platform
