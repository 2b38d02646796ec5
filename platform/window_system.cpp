/*
 * Keeps the current window system in PlatformState, with its noWindows member standing in for
 * null.
 */
#include "platform/window_system.h"

#include "platform/platform_state.h"

namespace tovrel::platform {

WindowSystem::~WindowSystem() {
  // Checked first because a system may outlive the bound state.
  if (HasReaderPart<PlatformState>() && PlatformPart().windows == this) SetWindowSystem(nullptr);
}

WindowSystem& Windows() { return *PlatformPart().windows; }

void SetWindowSystem(WindowSystem* system) {
  PlatformState& state = PlatformPart();
  state.windows = system ? system : &state.noWindows;
}

WindowEvents& Events() { return PlatformPart().events; }

}  // namespace tovrel::platform
