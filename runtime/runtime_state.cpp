#include "runtime/runtime_state.h"

#include "forms/component_table.h"
#include "runtime/settings.h"
#include "widgets/status_strip.h"

namespace tovrel {
namespace {

RuntimeState state;

}  // namespace

RuntimeState& GetRuntimeState() { return state; }

void SetContentWindow(platform::WindowHandle window) {
  state.contentWindow = window;
  SetFormsContentWindow(window);
}
platform::WindowHandle GetContentWindow() { return state.contentWindow; }

void SetOverridePath(std::string_view path) {
  if (path.size() < kOverridePathCapacity) state.overridePath.assign(path);
  else state.overridePath.clear();
}

void SetDataDirectory(std::string_view directory) { state.dataDirectory.assign(directory); }

void SetDocumentCacheEnabled(bool enabled) { state.cacheEnabled = enabled; }
bool IsDocumentCacheEnabled() { return state.cacheEnabled; }

const std::string& GetCurrentAppName() { return state.currentAppName; }

void SetCurrentAppName(std::string_view name) {
  state.currentAppName.assign(name.substr(0, kAppNameCapacity - 1));
}

const std::string& GetEventSourceName() { return state.eventSourceName; }

void ShowProgress(const char* text) { DrawStatusText(text); }

void RepaintContent() {
  if (state.contentWindow != nullptr) platform::Windows().Invalidate(state.contentWindow, platform::Erase::kBackground);
}

void PostReturnToMenu() { platform::Windows().PostAppMessage(state.contentWindow, platform::kMsgLoadDefault); }

std::string DefaultStartUrl() {
  const std::string& configured = GetSettings().startUrl;
  if (!configured.empty()) return configured;
  std::string directory = state.dataDirectory.empty() ? "." : state.dataDirectory;
  if (directory.back() != '/') directory += '/';
  return directory + "samples/orders/orders.cfg";
}

}  // namespace tovrel
