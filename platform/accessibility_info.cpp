#include "platform/accessibility_info.h"

namespace tovrel::platform {

AccessibilityHooks& Accessibility() {
  static AccessibilityHooks hooks;
  return hooks;
}

}  // namespace tovrel::platform
