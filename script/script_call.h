// Calling a function of a running application's script by name: events, the
// start function, HTTP notifications and host instructions all come here.
#pragma once

#include <string_view>

namespace tovrel {

// Calls appName.functionName() with no arguments. 0 when the function was
// called (also when it failed: 5483 "ScriptCallFunction failed." after the
// script error); 1 after 5481 "App not loaded." or 5482 "Function not found.".
int CallScriptFunction(std::string_view appName, std::string_view functionName);

}  // namespace tovrel
