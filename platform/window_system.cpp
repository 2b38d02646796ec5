#include "platform/window_system.h"

namespace tovrel::platform {
namespace {

WindowSystem noWindows;
WindowSystem* installed = &noWindows;

}  // namespace

WindowSystem& Windows() { return *installed; }

void SetWindowSystem(WindowSystem* system) { installed = system ? system : &noWindows; }

WindowEvents& Events() {
  static WindowEvents events;
  return events;
}

}  // namespace tovrel::platform
