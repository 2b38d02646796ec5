#include "runtime/startup.h"

#include <fstream>
#include <iterator>

#include "documents/document_store.h"
#include "documents/dom_tree.h"
#include "forms/component_table.h"
#include "forms/forms_environment.h"
#include "forms/frame.h"
#include "net/http_object.h"
#include "net/socket_transport.h"
#include "platform/window_system.h"
#include "resources/builtin_resources.h"
#include "runtime/app_manager.h"
#include "runtime/application.h"
#include "runtime/runtime_state.h"
#include "runtime/settings.h"
#include "script/engine.h"
#include "script/error_report.h"
#include "script/host_registry.h"
#include "widgets/toolkit.h"

namespace tovrel {
namespace {

std::string EscapeXmlAttribute(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

// The whole file, or false when it is missing or unreadable.
bool ReadWholeFile(const std::string& path, std::string* text) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  text->assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return !file.bad();
}

void InstallWindowCallbacks() {
  platform::WindowEvents& events = platform::Events();
  events.onCommand = [](platform::WindowHandle control, int code) {
    if (code == platform::kCommandClicked || code == platform::kCommandSelectionMade) {
      DispatchActionFromWindow(control);
    }
  };
  // Enter in a text area that asked for it raises its ActionEvent; when a
  // task ran, the key is consumed and no line break is inserted.
  events.onReturnHandled = [](platform::WindowHandle control) {
    return DispatchActionFromWindow(control) == EventResult::kHandled;
  };
  events.onAppMessage = [](platform::WindowHandle, int message) { HandleAppMessage(message); };
  // The forms draw progress and pick bold labels through the runtime; the
  // title strip setter is the shell's and stays as installed.
  FormsEnvironment environment = GetFormsEnvironment();
  environment.showProgress = [](const char* text) { ShowProgress(text); };
  environment.boldLabels = [] { return GetRuntimeState().boldLabels; };
  SetFormsEnvironment(std::move(environment));
}

}  // namespace

std::string BuiltInApplicationMenu() {
  std::string text(ApplicationMenuResource());
  if (size_t at = text.find(kStartUrlPlaceholder); at != std::string::npos) {
    text.replace(at, kStartUrlPlaceholder.size(), EscapeXmlAttribute(DefaultStartUrl()));
  }
  return text;
}

int StartRuntime() {
  RuntimeState& state = GetRuntimeState();
  if (state.started) return 0;
  state.started = true;
  ShowProgress("Opening document cache...");
  OpenDocumentHeap();
  ShowProgress("Starting script engine...");
  const Settings& settings = GetSettings();
  EngineLimits limits;
  limits.timeLimitMs = settings.scriptTimeLimitMs;
  limits.heapLimitBytes = settings.scriptHeapLimitBytes;
  int result = StartScriptEngine(HostCatalog(), limits);
  ShowProgress("Initializing network...");
  if (OpenNetwork() != 0) ReportError(5770, "Unable to open network.");
  InstallWindowCallbacks();
  return result;
}

void LoadDefaultApplication() {
  RuntimeState& state = GetRuntimeState();
  std::string name(kStartAppName);
  DomNode* document = FindDocument(name);
  if (document == nullptr && state.cacheEnabled && LoadDocument(name, &document) != kOk) {
    // A damaged store file leaves what it could read loaded under the same
    // name; found first by the next return to the menu, it would never run.
    if (document != nullptr) DropDocument(document);
    document = nullptr;
  }
  if (document == nullptr) {
    std::string text;
    if (state.overridePath.empty() || !ReadWholeFile(state.overridePath, &text)) text = BuiltInApplicationMenu();
    if (ParseApplication(name, text, &document) != kOk) {
      ReportError(kErrorLoadDefault, "Failed to load default application");
      return;
    }
  }
  state.boldLabels = GetBoolAttribute(document, "BoldLabels");
  InvokeApplication(document, name);
  RefreshFrameMessage();
}

void ShutdownRuntime() {
  RuntimeState& state = GetRuntimeState();
  CloseApplication(state.currentAppName);
  if (state.contentWindow != nullptr) RepaintContent();
  CloseDocumentHeap();
  state.currentDocument = nullptr;
  state.currentApp = nullptr;
  CloseNetwork();
  // FIXME: ResetTables once the table subsystem exists.
  StopToolkit();
  StopScriptEngine();
  platform::WindowEvents& events = platform::Events();
  events.onCommand = nullptr;
  events.onReturnHandled = nullptr;
  events.onAppMessage = nullptr;
  state.started = false;
}

void HandleAppMessage(int message) {
  switch (message) {
    case platform::kMsgOpenPending:
      InvokePendingApplication();
      break;
    case platform::kMsgLoadDefault:
      LoadDefaultApplication();
      break;
    case platform::kMsgRequestDone:
    case platform::kMsgSecureDone:
      NotifyScript();
      break;
    default:
      break;
  }
}

}  // namespace tovrel
