#include "runtime/application.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "documents/application_text.h"
#include "documents/document_store.h"
#include "documents/xml_reader.h"
#include "forms/component_table.h"
#include "forms/frame.h"
#include "report/error_report.h"
#include "runtime/closing.h"
#include "runtime/runtime_layer_state.h"
#include "runtime/runtime_state.h"
#include "script/byte_code.h"
#include "script/engine.h"
#include "script/host_registry.h"
#include "script/script_call.h"
#include "table/table.h"

namespace tovrel {
namespace {

// Compiles the application's script from its text into "!byte_code".
int CompileFromText(DomNode* appElement, std::string_view appName) {
  std::vector<char> text;
  if (int status = CopyScriptText(appElement, &text); status != kOk) return status;
  ShowProgress("Parsing script...");
  // The stored text value ends with its NUL.
  std::string_view source(text.data(), text.size());
  if (!source.empty() && source.back() == '\0') source.remove_suffix(1);
  return CompileScript(appElement, source, appName);
}

// The application's stored byte-code block, read where it lies in the
// document (nothing runs while it is checked and loaded); empty when it has
// none, and not readable when the attribute holds no bytes.
std::span<const char> ReadByteCode(DomNode* appElement, bool* readable) {
  *readable = true;
  const DomNode* attribute = FindAttribute(appElement, kByteCodeAttribute);
  if (attribute == nullptr) return {};
  if (attribute->valueSize == 0) {
    *readable = false;
    return {};
  }
  return {attribute->value(), attribute->valueSize};
}

}  // namespace

int ParseApplication(std::string_view name, std::string_view text, DomNode** document) {
  ShowProgress("Parsing application data...");
  ApplicationText parsed;
  parsed.document = *document;
  const int status = ParseApplicationText(name, text, &parsed);
  *document = parsed.document;
  if (status != kOk) return status;
  // The script's first line in the document, for script errors' places.
  SetScriptDocumentPlace(name, std::string(name) + ".xml", parsed.scriptFirstLine);
  if (int compiled = CompileFromText(parsed.app, name); compiled != kOk) return compiled;
  if (IsDocumentCacheEnabled()) SaveDocument(*document);
  return kOk;
}

int CompileScript(DomNode* appElement, std::string_view scriptText, std::string_view appName) {
  std::vector<char> dump;
  if (CompileProgram(scriptText, &dump, appName) != 0) return kFailed;
  std::vector<char> block = WrapByteCode(dump);
  return SetBinaryAttribute(appElement, kByteCodeAttribute, block.data(), static_cast<uint32_t>(block.size()));
}

int RunByteCode(std::string_view appName, std::span<const char> block) {
  std::span<const char> dump = UnwrapByteCode(block);
  if (dump.empty()) return kFailed;
  return RunProgram(dump, appName) == 0 ? kOk : kFailed;
}

int InvokeApplication(DomNode* document, std::string_view appName) {
  RuntimeState& state = RuntimePart().record;
  ShowProgress("Invoking application...");
  DomNode* appElement = FindChildElement(document, "app");
  if (appElement == nullptr) {
    ReportError(kErrorAppElementMissing, "App element missing");
    return kNotFound;
  }
  // The output file an application opened is never handed on to the next.
  GetClosingSteps().CloseFiles();
  // A script object bound to an older copy of this document would reach freed
  // nodes: make a new one. DropDocument is the sure way; this catches a copy
  // that came back at another address.
  if (HasAppObject(appName) && GetAppObjectRecord(appName) != appElement) DeleteAppObject(appName);

  if (!HasAppObject(appName)) {
    if (CreateAppObject(appName, appElement) != 0) {
      ReportError(kErrorCreateApp, " Unable to CreateApp");
      return kFailed;
    }
    state.currentApp = appElement;
    state.currentDocument = document;
    bool readable = true;
    std::span<const char> block = ReadByteCode(appElement, &readable);
    // The block is checked once; the dump it gives is what runs.
    std::span<const char> dump = readable ? UnwrapByteCode(block) : std::span<const char>();
    // No byte code, or a block this installation and engine did not make
    // (another version, a damaged or altered store file): compile again from
    // the text, never load it.
    if (readable && dump.empty()) {
      if (CompileFromText(appElement, appName) == kOk) block = ReadByteCode(appElement, &readable);
      else block = {};
      if (readable && block.empty()) {
        ReportError(kErrorBytecodeMissing, "Bytecode missing");
        return kFailed;
      }
      dump = readable ? UnwrapByteCode(block) : std::span<const char>();
    }
    if (!readable) {
      ReportError(kErrorBytecodeHandle, "Invalid bytecode handle");
      return kFailed;
    }
    if (dump.empty() || RunProgram(dump, appName) != 0) {
      ReportError(kErrorLoadScript, "Failed to load script for this application");
      return kFailed;
    }
  }
  state.currentApp = appElement;
  state.currentDocument = document;

  std::string initTasklist;
  if (int status = GetAttribute(appElement, "initTasklist", initTasklist, kInitTasklistCapacity); status != kOk) {
    return status;
  }
  SetCurrentAppName(appName);
  int result = CallScriptFunction(appName, initTasklist, "the initTasklist of the app element");
  RefreshFrameMessage();
  return result;
}

int CloseApplication(std::string_view appName) {
  RuntimeState& state = RuntimePart().record;
  // Callers pass currentAppName itself, so closing also runs while no
  // application has been recorded (both names empty).
  if (appName != state.currentAppName) return kFailed;
  ClosingSteps& steps = GetClosingSteps();
  SetCurrentFrame(nullptr);
  steps.SaveFrameState();
  steps.DestroyFrameWindows();
  // Cell texts go into their tables' "seq_data" before the document is stored.
  steps.ResetTables();
  if (state.cacheEnabled && state.currentDocument != nullptr) SaveDocument(state.currentDocument);
  state.currentDocument = nullptr;
  state.currentApp = nullptr;
  steps.CloseFiles();
  // Devices belong to the application that opened them: none reads another's.
  steps.CloseDevices();
  return kOk;
}

int DropDocument(DomNode* root) {
  if (root == nullptr) return kFailed;
  // No table record or cell store entry may outlive the nodes it names.
  if (TablesReferTo(root)) ResetTables();
  DeleteAppObject(std::string(root->nameView()));
  return RemoveDocument(root);
}

int DropAppElement(DomNode* document) {
  if (document == nullptr) return kFailed;
  DeleteAppObject(std::string(document->nameView()));
  DomNode* app = FindChildElement(document, "app");
  if (app == nullptr) return kOk;
  if (TablesReferTo(app)) ResetTables();
  return DeleteNode(app);
}

EventResult DispatchEvent(DomNode* element, std::string_view eventName) {
  return DispatchEventFrom(element, eventName, element);
}

EventResult DispatchEventFrom(DomNode* holder, std::string_view eventName, const DomNode* source) {
  RuntimeState& state = RuntimePart().record;
  DomNode* event = FindChildElement(holder, eventName);
  if (event == nullptr) return EventResult::kNotHandled;
  std::string taskNames;
  if (GetAttribute(event, "taskNames", taskNames, kTaskNamesCapacity) != kOk) return EventResult::kNotHandled;
  if (source == nullptr || GetAttribute(source, "name", state.eventSourceName, kNameCapacity) != kOk) {
    state.eventSourceName.clear();
  }
  ShowProgress("Processing event...");
  // Copied: the call may switch applications and change currentAppName.
  std::string appName = state.currentAppName;
  std::string holderName;
  if (GetAttribute(holder, "name", holderName, kNameCapacity) != kOk) holderName = std::string(holder->nameView());
  CallScriptFunction(appName, taskNames, "the " + std::string(eventName) + " of " + holderName);
  RefreshFrameMessage();
  return EventResult::kHandled;
}

EventResult DispatchActionFromWindow(platform::WindowHandle window) {
  DomNode* element = FindComponentNode(window);
  if (element == nullptr) return EventResult::kNotHandled;
  return DispatchEvent(element, "ActionEvent");
}

}  // namespace tovrel
