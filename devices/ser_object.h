// The `ser` script object: Open, Close, Send and Receive on the process's one
// serial port (devices/serial_port.h).
#pragma once

#include "script/host_registry.h"

namespace tovrel {

// The singleton table registered under "ser".
const HostTable& SerObjectTable();

}  // namespace tovrel
