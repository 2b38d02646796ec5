#include "script/script_call.h"

#include <string>

#include "script/engine.h"
#include "script/error_report.h"

namespace tovrel {

int CallScriptFunction(std::string_view appName, std::string_view functionName, std::string_view namedBy) {
  switch (CallAppFunction(appName, functionName)) {
    case CallOutcome::kNoApplication:
      ReportError(5481, "App not loaded.");
      return 1;
    case CallOutcome::kNoFunction: {
      std::string detail = functionName.empty() ? std::string("(no name)") : std::string(functionName);
      if (!namedBy.empty()) detail.append(", named by ").append(namedBy);
      ReportErrorDetail(5482, "Function not found.", detail.c_str());
      return 1;
    }
    case CallOutcome::kFailed:
      ReportError(5483, "ScriptCallFunction failed.");
      return 0;
    case CallOutcome::kCalled:
      return 0;
  }
  return 0;
}

}  // namespace tovrel
