#include "script/script_call.h"

#include "script/engine.h"
#include "script/error_report.h"

namespace tovrel {

int CallScriptFunction(std::string_view appName, std::string_view functionName) {
  switch (CallAppFunction(appName, functionName)) {
    case CallOutcome::kNoApplication:
      ReportError(5481, "App not loaded.");
      return 1;
    case CallOutcome::kNoFunction:
      ReportError(5482, "Function not found.");
      return 1;
    case CallOutcome::kFailed:
      ReportError(5483, "ScriptCallFunction failed.");
      return 0;
    case CallOutcome::kCalled:
      return 0;
  }
  return 0;
}

}  // namespace tovrel
