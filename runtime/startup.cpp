#include "runtime/startup.h"

#include <deque>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "devices/device_host.h"
#include "devices/devices.h"
#include "devices/scanner.h"
#include "documents/document_store.h"
#include "documents/dom_tree.h"
#include "documents/held_writes.h"
#include "documents/store_format.h"
#include "forms/component_table.h"
#include "forms/date_chooser.h"
#include "forms/forms_environment.h"
#include "forms/frame.h"
#include "forms/hyperlink.h"
#include "media/image_element.h"
#include "media/media_host.h"
#include "net/http_client.h"
#include "net/http_object.h"
#include "net/net_host.h"
#include "net/socket_transport.h"
#include "platform/input_wait.h"
#include "platform/local_files.h"
#include "platform/window_system.h"
#include "report/error_report.h"
#include "resources/builtin_resources.h"
#include "runtime/app_manager.h"
#include "runtime/app_rights.h"
#include "runtime/application.h"
#include "runtime/closing.h"
#include "runtime/error_log.h"
#include "runtime/host_instructions.h"
#include "runtime/preferences.h"
#include "runtime/runtime_hosts.h"
#include "runtime/runtime_layer_state.h"
#include "runtime/runtime_state.h"
#include "runtime/settings.h"
#include "runtime/start_application_image.h"
#include "script/byte_code.h"
#include "script/engine.h"
#include "script/host_registry.h"
#include "script/script_call.h"
#include "table/cell_store.h"
#include "table/table.h"
#include "widgets/toolkit.h"

namespace tovrel {
namespace {

std::string_view OrDash(std::string_view text) { return text.empty() ? std::string_view("-") : text; }

RuntimeNetHost& NetHostOfRuntime() { return RuntimePart().netHost; }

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

// The start application from its store file; null when the file is missing,
// unreadable or cut short (what it held is dropped, never run or saved back).
DomNode* LoadStoredStartApplication(const std::string& name) {
  DomNode* document = nullptr;
  StoreEnd end = StoreEnd::kComplete;
  if (LoadDocument(name, &document, &end) == kOk && end == StoreEnd::kComplete) return document;
  // Left loaded under the same name, a damaged copy would be found first by
  // the next return to the menu.
  if (document != nullptr) DropDocument(document);
  return nullptr;
}

// True when the built-in text holds text in a double-quoted attribute as it
// is: printable ASCII that needs no escape there.
bool IsPlainAttributeText(std::string_view text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c > 0x7e || c == '&' || c == '"' || c == '<' || c == '>') return false;
  }
  return true;
}

// The first attribute in document order whose text is exactly text.
DomNode* FindAttributeWithText(DomNode* node, std::string_view text) {
  for (DomNode* child = node->firstChild; child != nullptr; child = child->nextSibling) {
    if (child->kind == NodeKind::kAttribute) {
      if (child->valueType == ValueType::kText && child->valueSize == text.size() + 1 &&
          std::string_view(child->value(), text.size()) == text) {
        return child;
      }
    } else if (DomNode* found = FindAttributeWithText(child, text)) {
      return found;
    }
  }
  return nullptr;
}

}  // namespace

DomNode* LoadStartApplicationImage() {
  const std::string name(kStartAppName);
  const std::string url = DefaultStartUrl();
  if (!IsPlainAttributeText(url)) return nullptr;
  // The strip shows the steps of a parse and compile, as the text's path does,
  // though both were done when the program was built.
  ShowProgress("Parsing application data...");
  const StartApplicationImage image = BuiltInStartApplicationImage();
  DomNode* document = nullptr;
  StoreEnd end = StoreEnd::kComplete;
  DomNode* app = nullptr;
  DomNode* startUrl = nullptr;
  const bool loaded = LoadDocumentFromBytes(image.store, &document, &end) == kOk && end == StoreEnd::kComplete &&
                      document->nameView() == name && (app = FindChildElement(document, "app")) != nullptr &&
                      (startUrl = FindAttributeWithText(document, kStartUrlPlaceholder)) != nullptr &&
                      SetAttribute(GetParent(startUrl), startUrl->nameView(), url.c_str()) == kOk;
  std::vector<char> block;
  if (loaded) {
    ShowProgress("Parsing script...");
    block = WrapByteCode(std::span<const char>(image.dump.data(), image.dump.size()));
  }
  if (!loaded || SetBinaryAttribute(app, kByteCodeAttribute, block.data(), static_cast<uint32_t>(block.size())) != kOk) {
    if (document != nullptr) DropDocument(document);
    return nullptr;
  }
  SetScriptDocumentPlace(name, name + ".xml", image.scriptFirstLine);
  if (IsDocumentCacheEnabled()) SaveDocument(document);
  return document;
}

namespace {

// The replacement file parsed, else the built-in application (from its image
// when it can be, else parsed from its text); with the store on, its store
// file is written. Null (after 7004) when the parse fails.
DomNode* ParseStartApplication(const std::string& name) {
  RuntimeState& state = RuntimePart().record;
  std::optional<std::string> replacement;
  if (!state.overridePath.empty()) replacement = platform::ReadWholeFile(state.overridePath);
  std::string text;
  if (replacement) {
    text = std::move(*replacement);
  } else {
    if (DomNode* document = LoadStartApplicationImage()) return document;
    text = BuiltInApplicationMenu();
  }
  DomNode* document = nullptr;
  if (ParseApplication(name, text, &document) != kOk) {
    ReportError(kErrorLoadDefault, "Failed to load default application");
    return nullptr;
  }
  return document;
}

// Takes down what a start application that failed to invoke left behind: the
// windows of a frame it showed, its script object and its document.
void DiscardStartApplication(DomNode* document) {
  RuntimeState& state = RuntimePart().record;
  SetCurrentFrame(nullptr);
  DestroyFrameWindows();
  if (state.currentDocument == document) {
    state.currentDocument = nullptr;
    state.currentApp = nullptr;
  }
  DropDocument(document);
}

int InvokeStartApplication(DomNode* document, const std::string& name) {
  RuntimePart().record.boldLabels = GetBoolAttribute(document, "BoldLabels");
  return InvokeApplication(document, name);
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
  events.onFocusIn = TakeDateFieldFocus;
  // The forms draw progress and pick bold labels through the runtime; the
  // title strip setter is the shell's and stays as installed.
  FormsEnvironment environment = GetFormsEnvironment();
  environment.showProgress = [](const char* text) { ShowProgress(text); };
  environment.boldLabels = [] { return GetRuntimeState().boldLabels; };
  environment.raiseEvent = [](DomNode* holder, std::string_view event, const DomNode* source) {
    DispatchEventFrom(holder, event, source);
  };
  SetFormsEnvironment(std::move(environment));
}

}  // namespace

void RuntimeNetHost::FinishPainting() {
  if (platform::WindowHandle window = GetContentWindow()) platform::Windows().UpdateWindow(window);
}

void RuntimeNetHost::PostToContent(int message) {
  if (message == platform::kMsgRequestDone || message == platform::kMsgSecureDone) {
    ++requestsOnTheirWay;
    requesters.push_back(CallingApplication());
  }
  platform::Windows().PostAppMessage(GetContentWindow(), message);
}

void RuntimeNetHost::ProcessInstructions(std::string_view reply) { tovrel::ProcessInstructions(reply); }

void RuntimeNetHost::RefreshFrameMessage() { tovrel::RefreshFrameMessage(); }

std::optional<std::string> RuntimeNetHost::LocalReadPath(std::string_view path) {
  return ResolveLocalRead(CallingApplication(), path);
}

platform::WindowHandle RuntimeDeviceHost::ScanTarget() { return GetContentWindow(); }

std::string RuntimeMediaHost::CurrentAppName() { return GetCurrentAppName(); }

int RuntimeMediaHost::MediaRoot(std::string& root, size_t capacity) {
  return GetPreferenceValue(kMediaRootKey, root, capacity);
}

void RuntimeMediaHost::LogPictureNotShown(std::string_view source, std::string_view cause) {
  std::string line = std::string(OrDash(GetCurrentAppName())) + " " + std::string(OrDash(GetEventSourceName())) +
                     " picture not shown: " + WithoutUrlSecrets(source);
  if (!cause.empty()) line += ": " + std::string(cause);
  AppendErrorLog(GetCacheDirectory(), line);
}

std::string BuiltInApplicationMenu() {
  std::string text(ApplicationMenuResource());
  if (size_t at = text.find(kStartUrlPlaceholder); at != std::string::npos) {
    text.replace(at, kStartUrlPlaceholder.size(), EscapeXmlAttribute(DefaultStartUrl()));
  }
  return text;
}

int StartRuntime(std::span<const HostTable* const> hostTables) {
  RuntimeState& state = RuntimePart().record;
  if (state.started) return 0;
  state.started = true;
  ShowProgress("Opening document cache...");
  SetDocumentHeapReserve(kStartAppName, kStartAppHeapReserveBytes);
  ResetInstallCounts();
  // Notifications of an earlier run never arrive: none of them has a sender.
  NetHostOfRuntime().requesters.clear();
  OpenDocumentHeap();
  // The store's files besides the documents: the error log and the byte code's key.
  const std::string_view storeFiles[] = {kErrorLogName, kErrorLogPreviousName, kByteCodeKeyFile};
  RestrictStoreModes(storeFiles);
  RemoveStaleTemporaries();
  ShowProgress("Starting script engine...");
  const Settings& settings = GetSettings();
  EngineLimits limits;
  limits.timeLimitMs = settings.scriptTimeLimitMs;
  limits.heapLimitBytes = settings.scriptHeapLimitBytes;
  int result = StartScriptEngine(hostTables, limits);
  // After a fatal engine error the application whose heap broke has lost its
  // script object: when it is the running one it is closed and the start
  // application comes back.
  NetHostOfRuntime().requestsOnTheirWay = NetHostOfRuntime().requestsToDrop = 0;
  NetHostOfRuntime().postedWorkApp.clear();
  platform::SetInputWaitLimit(settings.inputWaitLimitMs);
  platform::SetInputWaitOverdueHandler(StopBusyApplication);
  SetEngineFailureHandler([](std::string_view appName) {
    if (appName != GetRuntimeState().currentAppName) return;
    CloseApplication(GetRuntimeState().currentAppName);
    PostReturnToMenu();
  });
  ShowProgress("Initializing network...");
  SetNetHost(&RuntimePart().netHost);
  SetDeviceHost(&RuntimePart().deviceHost);
  SetMediaHost(&RuntimePart().mediaHost);
  if (OpenNetwork() != 0) ReportError(5770, "Unable to open network.");
  SetCellStoreCeiling(settings.tableMemoryLimitBytes);
  StartTables();
  InstallWindowCallbacks();
  // The kinds whose windows live outside the forms join the factory.
  RegisterHyperlinkKind();
  RegisterImageKind();
  return result;
}

void LoadDefaultApplication() {
  RuntimeState& state = RuntimePart().record;
  std::string name(kStartAppName);
  DomNode* document = FindDocument(name);
  if (document == nullptr && state.cacheEnabled) document = LoadStoredStartApplication(name);
  bool parsed = document == nullptr;
  if (parsed && (document = ParseStartApplication(name)) == nullptr) return;
  if (InvokeStartApplication(document, name) != kOk && !parsed) {
    // A stored or loaded copy that cannot run (damaged, or emptied by an
    // update) would fail every time: it gives way to the text, whose parse
    // replaces the store file.
    DiscardStartApplication(document);
    if ((document = ParseStartApplication(name)) == nullptr) return;
    InvokeStartApplication(document, name);
  }
  RefreshFrameMessage();
}

void ShutdownRuntime() {
  RuntimeState& state = RuntimePart().record;
  CloseApplication(state.currentAppName);
  // The start's own saves, if they still wait, with the close's save in
  // place of an earlier one of the same document.
  WriteHeldStoreFiles();
  // Also when no application was current: the reader threads end before exit.
  GetClosingSteps().CloseDevices();
  if (state.contentWindow != nullptr) RepaintContent();
  // The tables are released before the documents their cells are saved into.
  GetClosingSteps().StopTables();
  platform::SetInputWaitOverdueHandler(nullptr);
  // The engine goes before the documents its objects point into.
  SetEngineFailureHandler(nullptr);
  StopScriptEngine();
  CloseDocumentHeap();
  state.currentDocument = nullptr;
  state.currentApp = nullptr;
  CloseNetwork();
  SetNetHost(nullptr);
  SetDeviceHost(nullptr);
  SetMediaHost(nullptr);
  StopToolkit();
  platform::WindowEvents& events = platform::Events();
  events.onCommand = nullptr;
  events.onReturnHandled = nullptr;
  events.onAppMessage = nullptr;
  events.onFocusIn = nullptr;
  FormsEnvironment environment = GetFormsEnvironment();
  environment.raiseEvent = nullptr;
  SetFormsEnvironment(std::move(environment));
  state.started = false;
}

void HandleAppMessage(int message) {
  NetHostOfRuntime().postedWorkApp = GetRuntimeState().currentAppName;
  switch (message) {
    case platform::kMsgOpenPending:
      InvokePendingApplication();
      NetHostOfRuntime().postedWorkApp = GetRuntimeState().currentAppName;
      break;
    case platform::kMsgLoadDefault:
      LoadDefaultApplication();
      NetHostOfRuntime().postedWorkApp = GetRuntimeState().currentAppName;
      break;
    case platform::kMsgRequestDone:
    case platform::kMsgSecureDone:
    {
      if (NetHostOfRuntime().requestsOnTheirWay > 0) --NetHostOfRuntime().requestsOnTheirWay;
      std::string requester;
      if (!NetHostOfRuntime().requesters.empty()) {
        requester = std::move(NetHostOfRuntime().requesters.front());
        NetHostOfRuntime().requesters.pop_front();
      }
      if (NetHostOfRuntime().requestsToDrop > 0) {
        --NetHostOfRuntime().requestsToDrop;
        break;
      }
      NetHostOfRuntime().postedWorkApp = GetHttpClientState().notifyObject;
      ActingFor sender(std::move(requester));
      NotifyScript();
      break;
    }
    case platform::kMsgScanArrived: {
      // The scanner belongs to the running application: scan procedures run
      // at its request, whoever's functions they name.
      ActingFor owner(GetRuntimeState().currentAppName);
      DeliverPendingScans();
      break;
    }
    default:
      break;
  }
}

void StopBusyApplication() {
  RuntimeState& state = RuntimePart().record;
  const std::string name =
      NetHostOfRuntime().postedWorkApp.empty() ? state.currentAppName : NetHostOfRuntime().postedWorkApp;
  // The notification already posted would run its next step: the chain ends here.
  NetHostOfRuntime().requestsToDrop = NetHostOfRuntime().requestsOnTheirWay;
  // An application that is not on screen has nothing to close; the one on
  // screen did nothing wrong then and stays.
  if (name == state.currentAppName) {
    CloseApplication(name);
    PostReturnToMenu();
  }
  const std::string message = (name.empty() ? std::string("The application") : name) +
                              " kept the reader busy and was stopped.";
  ReportError(kErrorKeptBusy, message.c_str());
}

}  // namespace tovrel
