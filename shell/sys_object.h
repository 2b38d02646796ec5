// The `sys` script object: message boxes, leaving the application, and
// installing, listing, opening, updating and deleting applications.
#pragma once

#include "script/host_registry.h"

namespace tovrel {

// The `sys` singleton with its fifteen methods and their argument bounds.
const HostTable& SysObjectTable();

}  // namespace tovrel
