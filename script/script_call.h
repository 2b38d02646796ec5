// Calling a function of a running application's script by name: events, the
// start function, HTTP notifications and host instructions all come here.
#pragma once

#include <string>
#include <string_view>

namespace tovrel {

// Calls appName.functionName() with no arguments. 0 when the function was
// called (also when it failed: 5483 "ScriptCallFunction failed." after the
// script error); 1 after 5481 "App not loaded." or 5482 "Function not found.".
// namedBy says what named the function ("the ActionEvent of bSend"); 5482
// shows it below the function's name.
int CallScriptFunction(std::string_view appName, std::string_view functionName, std::string_view namedBy = {});

// Where appName's script stands in its document: the file's name and the
// line of the script's first character, so that 5483 names the line of a
// script error as an editor (and tovrel-lint) shows it. Line 0 forgets it.
void SetScriptDocumentPlace(std::string_view appName, std::string_view fileName, int firstLine);

// "line L of FILE" for line scriptLine of appName's script, "line N of the
// script" when its document place is unknown, "" for line 0.
std::string ScriptLinePlace(std::string_view appName, int scriptLine);

}  // namespace tovrel
