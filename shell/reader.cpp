#include "shell/reader.h"

#include "devices/devices.h"
#include "documents/dom_tree.h"
#include "media/output_file.h"
#include "net/socket_transport.h"
#include "runtime/runtime_state.h"
#include "runtime/startup.h"
#include "script/engine.h"

namespace tovrel {

Reader::Reader() = default;

Reader::~Reader() {
  // The steps of shut-down, for a run that ended without it (a test, a
  // tool, a start that gave up); each does nothing when its part is idle.
  if (GetRuntimeState().started) ShutdownRuntime();
  StopScriptEngine();
  CloseDevices();
  CloseOutputFile();
  (void)CloseNetwork();
  CloseDocumentHeap();
}

}  // namespace tovrel
