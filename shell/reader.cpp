#include "shell/reader.h"

#include <cstdlib>

#include "devices/devices.h"
#include "documents/document_store.h"
#include "documents/dom_tree.h"
#include "media/files_directory.h"
#include "media/output_file.h"
#include "net/socket_transport.h"
#include "runtime/runtime_state.h"
#include "runtime/settings.h"
#include "runtime/startup.h"
#include "script/engine.h"
#include "shell/data_locations.h"

namespace tovrel {

Reader::Reader() = default;

void Reader::TakeSettings(const CommandLine& line) {
  ApplySettingsFromEnvironment();
  Settings& settings = MutableSettings();
  if (line.cacheDirectory) {
    settings.cacheDirectory = *line.cacheDirectory;
  } else if (const char* chosen = std::getenv("TOVREL_CACHE_DIR"); chosen == nullptr || *chosen == '\0') {
    settings.cacheDirectory = DefaultCacheDirectory(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
  }
  if (line.startUrl) settings.startUrl = *line.startUrl;
  SetCacheDirectory(settings.cacheDirectory);
  SetFilesDirectory(settings.filesDirectory);
}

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
