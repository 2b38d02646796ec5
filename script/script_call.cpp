#include "script/script_call.h"

#include <map>
#include <string>

#include "report/error_report.h"
#include "script/engine.h"
#include "script/script_state.h"

namespace tovrel {
namespace {

// Function names are at most 64 characters (the notify and task names).
constexpr size_t kShownNameChars = 64;

std::map<std::string, ScriptPlace, std::less<>>& Places() { return ScriptPart().places; }

// "in F, line L of FILE" for the last script error, as far as it is known.
std::string FailurePlace(std::string_view appName, std::string_view functionName) {
  std::string place = "in " + std::string(functionName);
  const std::string line = ScriptLinePlace(appName, LastScriptErrorLine());
  return line.empty() ? place : place + ", " + line;
}

}  // namespace

std::string ScriptLinePlace(std::string_view appName, int scriptLine) {
  if (scriptLine <= 0) return {};
  auto found = Places().find(appName);
  if (found == Places().end()) return "line " + std::to_string(scriptLine) + " of the script";
  return "line " + std::to_string(found->second.firstLine + scriptLine - 1) + " of " + found->second.fileName;
}

void SetScriptDocumentPlace(std::string_view appName, std::string_view fileName, int firstLine) {
  if (firstLine <= 0) {
    if (auto found = Places().find(appName); found != Places().end()) Places().erase(found);
    return;
  }
  Places().insert_or_assign(std::string(appName), ScriptPlace{std::string(fileName), firstLine});
}

int CallScriptFunction(std::string_view appName, std::string_view functionName, std::string_view namedBy) {
  switch (CallAppFunction(appName, functionName)) {
    case CallOutcome::kNoApplication:
      ReportError(5481, "App not loaded.");
      return 1;
    case CallOutcome::kNoFunction: {
      // A name from a reply can be any length; the box shows as much as a name can hold.
      std::string detail = functionName.empty() ? std::string("(no name)")
                                                : std::string(functionName.substr(0, kShownNameChars));
      if (functionName.size() > kShownNameChars) detail += "...";
      if (!namedBy.empty()) detail.append(", named by ").append(namedBy);
      ReportErrorDetail(5482, "Function not found.", detail.c_str());
      return 1;
    }
    case CallOutcome::kFailed: {
      const std::string place = FailurePlace(appName, functionName);
      ReportErrorDetail(5483, "ScriptCallFunction failed.", place.c_str());
      return 0;
    }
    case CallOutcome::kCalled:
      return 0;
  }
  return 0;
}

}  // namespace tovrel
