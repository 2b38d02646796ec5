// The `http` script object: set a URL, add form parameters, name a notify
// function, send; read the outcome and cut the reply into tokens.
#pragma once

#include "script/host_registry.h"

namespace tovrel {

// The singleton table registered under "http".
const HostTable& HttpObjectTable();

// Calls the notify function stored by SetNotifyProc. The runtime calls this
// when kMsgRequestDone or kMsgSecureDone reaches the content window; empty
// names fail and are reported by the script-call service.
void NotifyScript();

}  // namespace tovrel
