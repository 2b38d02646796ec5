// The `rpc` script object: a form request whose reply drives the screen.
//
// It fills the same request as the `http` object (one URL, one parameter
// text for the whole process). Execute sends it into the plain reply record
// (over the secure transport for an https:// URL) and hands the reply to the
// host-instruction processor, through the NetHost the runtime installed,
// before it returns; the script never sees the reply and no notify function
// is called.
#pragma once

#include "script/host_registry.h"

namespace tovrel {

// Reported when Execute gets no reply with status 200.
constexpr int kErrorRpcRequestFailed = 5791;  // "HTTP request failed."

// The singleton table registered under "rpc".
const HostTable& RpcObjectTable();

}  // namespace tovrel
