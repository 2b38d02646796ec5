// The `tvrfile` script object: Open, Close, Write and Exists on the one local
// output file (media/output_file.h). No method throws or shows a message:
// every failure is a false result.
#pragma once

#include "script/host_registry.h"

namespace tovrel {

// The singleton table registered under "tvrfile".
const HostTable& TvrFileObjectTable();

}  // namespace tovrel
