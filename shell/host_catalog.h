// The one ordered list of every host object of the program. It names the
// tables of every subsystem, so it lives at the top, with the program that
// puts the subsystems together; the runtime is handed it at start.
#pragma once

#include <span>

#include "script/host_registry.h"

namespace tovrel {

// The host tables of every subsystem, in registration order (kHostRegistrationOrder).
std::span<const HostTable* const> HostCatalog();

}  // namespace tovrel
