// The `symbol` script object: open and close the scanner, name the function
// told of each scan, read the last scan (devices/scanner.h).
#pragma once

#include "script/host_registry.h"

namespace tovrel {

// The singleton table registered under "symbol".
const HostTable& SymbolObjectTable();

}  // namespace tovrel
