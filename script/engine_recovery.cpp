// Recovery from a fatal engine error: the heap that met it is given up,
// every other heap goes on.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "duktape.h"
#include "platform/message_box.h"
#include "report/error_report.h"
#include "script/engine_internal.h"

namespace tovrel::engine_internal {

// Every entry into the engine is protected, so this runs only on a broken
// invariant inside the engine. It must not return, and it must not take the
// reader down: it unwinds to the heap's outermost entry, which gives that
// heap up.
[[noreturn]] void EngineFatal(void*, const char* message) {
  throw EngineFatalError{message != nullptr ? message : "fatal script engine error"};
}

// Heaps given up after a fatal error: their state is unknown, so they are
// neither used nor destroyed (destroying would run their code again). Kept
// where leak checks see them.
std::vector<std::unique_ptr<ScriptHeap>>& Abandoned() {
  static auto* abandoned = new std::vector<std::unique_ptr<ScriptHeap>>;
  return *abandoned;
}

// The heap met a fatal error: it is given up and reported, and the program
// is told which application lost its script so that it can close it. Every
// other heap goes on as it was; the reader's own is made afresh when next needed.
void RecoverFromFatal(ScriptHeap* heap, const std::string& message) {
  const std::string appName = heap->appName;
  heap->abandoned = true;
  heap->records.clear();
  std::unique_ptr<ScriptHeap> owned = Detach(heap);
  // A heap being made is its maker's; the maker sees it abandoned.
  if (owned) Abandoned().push_back(std::move(owned));
  platform::ShowMessage(message, "", platform::MessageIcon::kError);
  ReportError(kErrorInvalidContext, "Invalid script engine context");
  if (!appName.empty() && Engine().onFailure) Engine().onFailure(appName);
}

}  // namespace tovrel::engine_internal
