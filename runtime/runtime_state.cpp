/*
 * Gives access to the one runtime record that RuntimePart() holds and offers small services that
 * use its window and data directory. Nothing is copied on reading: the getters of names return
 * references into the record, so a later setter changes what a holder of such a reference sees.
 */
#include "runtime/runtime_state.h"

#include "forms/component_table.h"
#include "runtime/runtime_layer_state.h"
#include "runtime/settings.h"
#include "widgets/status_strip.h"

namespace tovrel {
namespace {

RuntimeState& State() { return RuntimePart().record; }

}  // namespace

const RuntimeState& GetRuntimeState() { return State(); }

void SetContentWindow(platform::WindowHandle window) {
  State().contentWindow = window;
  SetFormsContentWindow(window);
}
platform::WindowHandle GetContentWindow() { return State().contentWindow; }

void SetOverridePath(std::string_view path) {
  // 259 characters still fit; at 260 the field is cleared, which also drops a path set earlier.
  if (path.size() < kOverridePathCapacity) State().overridePath.assign(path);
  else State().overridePath.clear();
}

void SetDataDirectory(std::string_view directory) { State().dataDirectory.assign(directory); }

void SetDocumentCacheEnabled(bool enabled) { State().cacheEnabled = enabled; }
bool IsDocumentCacheEnabled() { return State().cacheEnabled; }

const std::string& GetCurrentAppName() { return State().currentAppName; }

void SetCurrentAppName(std::string_view name) {
  State().currentAppName.assign(name.substr(0, kAppNameCapacity - 1));
}

const std::string& GetEventSourceName() { return State().eventSourceName; }

void ShowProgress(const char* text) { DrawStatusText(text); }

void RepaintContent() {
  // Without a content window there is nothing to invalidate, so the call does nothing.
  if (State().contentWindow != nullptr) platform::Windows().Invalidate(State().contentWindow, platform::Erase::kBackground);
}

void PostReturnToMenu() { platform::Windows().PostAppMessage(State().contentWindow, platform::kMsgLoadDefault); }

std::string DefaultStartUrl() {
  const std::string& configured = GetSettings().startUrl;
  if (!configured.empty()) return configured;
  // An empty directory becomes ".", which keeps back() valid below and gives
  // "./samples/orders/orders.cfg".
  std::string directory = State().dataDirectory.empty() ? "." : State().dataDirectory;
  if (directory.back() != '/') directory += '/';
  return directory + "samples/orders/orders.cfg";
}

}  // namespace tovrel
