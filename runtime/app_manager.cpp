#include "runtime/app_manager.h"

#include "documents/document_store.h"
#include "forms/component_table.h"
#include "forms/frame.h"
#include "net/document_download.h"
#include "net/http_client.h"
#include "net/socket_transport.h"
#include "platform/window_system.h"
#include "report/error_report.h"
#include "runtime/app_rights.h"
#include "runtime/application.h"
#include "runtime/closing.h"
#include "runtime/config_reader.h"
#include "runtime/preferences.h"
#include "runtime/runtime_layer_state.h"
#include "runtime/runtime_state.h"
#include "runtime/startup.h"
#include "script/host_registry.h"

namespace tovrel {
namespace {



// The text of the current response; pictures have no text, so their bytes
// are read as one.
std::string_view CurrentResponseText() {
  HttpResponse response = GetCurrentResponse();
  const char* bytes = response.text != nullptr ? response.text : response.bytes;
  if (bytes == nullptr) return {};
  return {bytes, response.size};
}

bool HasCurrentResponse() {
  HttpResponse response = GetCurrentResponse();
  return response.text != nullptr || response.bytes != nullptr;
}

// Fetches the document of appName from the root named by the current
// document's configuration and parses it into document. The two callers
// report the same failures with their own wording.
struct DownloadMessages {
  const char* noResponse;
  const char* noParse;
};

int FetchAndParse(std::string_view appName, DomNode* document, const DownloadMessages& messages) {
  std::string rootDir;
  if (GetPreferenceValue("AppRootDir", rootDir, kRootDirCapacity) != 0) {
    ReportError(7406, "AppRootDir missing from config data");
    return kFailed;
  }
  ShowProgress("Downloading application...");
  if (FetchApplicationDocument(appName, rootDir) != 0) {
    // The plain document is the last one tried, after its compressed copy.
    const std::string location = rootDir + "/" + std::string(appName) + ".xml";
    ReportErrorDetail(7407, "Can't load app file", location.c_str());
    return kFailed;
  }
  if (!HasCurrentResponse()) {
    ReportError(7408, messages.noResponse);
    return kFailed;
  }
  DomNode* root = document;
  if (ParseApplication(appName, CurrentResponseText(), &root) != 0) {
    // What a failed parse built (up to the whole heap, for a document too big
    // for it) goes: the memory is needed to show an application again, and
    // a half-read `app` would be invoked at the next opening.
    DropAppElement(document);
    ReportError(7409, messages.noParse);
    return kFailed;
  }
  return kOk;
}

// The root of the document tree node belongs to; null for null.
const DomNode* DocumentOf(const DomNode* node) {
  while (node != nullptr && node->parent != nullptr) node = node->parent;
  return node;
}

// An application whose document something still points into: the current
// document, the current frame and every control on screen
// (a host instruction or another application's call may have shown a frame
// of a document that is not the current one), and every application whose
// code or host method is running. Freeing that document would leave those
// pointing into freed memory, so it is not deleted.
bool IsLiveApplication(std::string_view name, const DomNode* document) {
  if (IsAppObjectInCall(name)) return true;
  if (document == nullptr) return false;
  const RuntimeState& state = GetRuntimeState();
  if (document == state.currentDocument || DocumentOf(GetCurrentFrame()) == document) return true;
  const ComponentTable& table = GetComponentTable();
  for (uint32_t i = 0; i < table.count; ++i) {
    if (DocumentOf(table.entries[i].node) == document) return true;
  }
  return false;
}

}  // namespace

int FetchConfiguration(std::string_view location) {
  if (!IsRemoteUrl(location)) return ReadLocalFile(location, ImageForce::kByName);
  return FetchUrl(FetchKind::kDocument, location, {});
}

int OpenAppFromConfig(std::string_view location) {
  RuntimeState& state = RuntimePart().record;
  CloseApplication(state.currentAppName);
  GetClosingSteps().SaveFrameState();
  GetClosingSteps().DestroyFrameWindows();

  // Script objects of the dropped documents would keep pointers into them.
  for (int i = GetDocumentCount() - 1; i >= 0; --i) {
    if (DomNode* root = GetDocumentAt(i)) DeleteAppObject(root->nameView());
  }
  state.currentDocument = nullptr;
  state.currentApp = nullptr;
  CloseDocumentHeap();
  OpenDocumentHeap();

  std::string name;
  int status = FetchConfiguration(location);
  if (status == 0) {
    status = LoadAppConfig(CurrentResponseText(), name, kLocationConfigNameCapacity, StoredName::kKeptAside);
  }
  if (status == 0) status = InstallAndRunApplication(name);
  if (status != 0) {
    const std::string where(location);
    ReportErrorDetail(5783, "Can't open app.", where.c_str());
    LoadDefaultApplication();
  }
  return status;
}

int InstallAndRunApplication(std::string_view name) {
  ShowProgress("Invoking application...");
  DomNode* document = FindDocument(name);
  if (document == nullptr) {
    ReportError(7435, "Property info missing for this app");
    return kFailed;
  }
  RuntimePart().record.currentDocument = document;
  if (FetchAndParse(name, document, {"Invalid app data", "Unable to parse app data"}) != 0) return kFailed;
  RuntimePart().record.boldLabels = GetBoolAttribute(document, "BoldLabels");
  return InvokeApplication(document, name);
}

int PostOpenApplication(std::string_view name) {
  RuntimePart().pendingAppName = std::string(name.substr(0, kPendingNameCapacity - 1));
  platform::Windows().PostAppMessage(GetContentWindow(), platform::kMsgOpenPending);
  return kOk;
}

const std::string& GetPendingAppName() { return RuntimePart().pendingAppName; }

namespace {

// What was on screen when an opening began, so that a failed one can put it back.
struct OpenedFrom {
  std::string appName;
  DomNode* document;
  DomNode* app;
  DomNode* frame;
  bool boldLabels;
};

// After an opening failed: an application whose frame came up stays; a
// caller that was not closed (sys.LoadApp) is current again with its frame;
// otherwise the start application is shown, so the reader is never left
// without a frame.
void RecoverFromFailedOpen(std::string_view name, const OpenedFrom& from) {
  const DomNode* frameDocument = DocumentOf(GetCurrentFrame());
  if (frameDocument != nullptr && frameDocument == FindDocument(name)) return;
  RuntimeState& state = RuntimePart().record;
  if (from.document != nullptr && from.frame != nullptr && GetCurrentFrame() == from.frame &&
      FindDocument(from.appName) == from.document) {
    state.currentDocument = from.document;
    state.currentApp = from.app;
    state.boldLabels = from.boldLabels;
    SetCurrentAppName(from.appName);
    return;
  }
  LoadDefaultApplication();
}

// The opening itself: the loaded document, else its store file, else a new
// one fetched from the running application's root.
int OpenPendingApplication(const std::string& name) {
  DomNode* document = FindDocument(name);
  if (document == nullptr && LoadDocument(name, &document) != 0) {
    // A damaged store file leaves a partial tree; it must not run.
    if (document != nullptr) DropDocument(document);
    document = nullptr;
  }
  if (document == nullptr) {
    // Opened from within another application: fetched from that one's root.
    DomNode* current = FindDocument(GetCurrentAppName());
    if (GetCurrentAppName().empty() || current == nullptr) {
      ReportError(7404, "Application missing from cache");
      return kFailed;
    }
    std::string rootDir;
    GetAttribute(current, "AppRootDir", rootDir, kRootDirCapacity);
    document = CreateDocument(name);
    if (document == nullptr || SetAttribute(document, "AppRootDir", rootDir.c_str()) != 0) return kFailed;
    if (DownloadApplication(document) != 0) return kFailed;
  }
  if (FindChildElement(document, "app") == nullptr && DownloadApplication(document) != 0) return kFailed;
  RuntimePart().record.boldLabels = GetBoolAttribute(document, "BoldLabels");
  return InvokeApplication(document, name);
}

}  // namespace

int InvokePendingApplication() {
  ShowProgress("Invoking application...");
  const std::string name = RuntimePart().pendingAppName;
  // The start application comes from memory, its store file or its text,
  // never from an application's server (one that deleted it could serve its
  // own, which would then show at every start).
  if (name == kStartAppName) {
    LoadDefaultApplication();
    return kOk;
  }
  const RuntimeState& state = GetRuntimeState();
  const OpenedFrom from{state.currentAppName, state.currentDocument, state.currentApp, GetCurrentFrame(),
                        state.boldLabels};
  const int status = OpenPendingApplication(name);
  if (status != kOk) RecoverFromFailedOpen(name, from);
  return status;
}

int DownloadApplication(DomNode* document) {
  RuntimePart().record.currentDocument = document;
  return FetchAndParse(RuntimePart().pendingAppName, document, {"Invalid HTTP data", "Unable to parse HTTP data"});
}

int InstallApp(std::string_view location, std::string& name) {
  name.clear();
  // A local file outside the caller's folders reads as one that is not there.
  std::optional<std::string> path(location);
  if (!IsRemoteUrl(location)) path = ResolveLocalRead(CallingApplication(), location);
  if (!path || FetchConfiguration(*path) != 0) {
    ReportError(5731, "Object not found.");
    return kFailed;
  }
  return LoadAppConfig(CurrentResponseText(), name, kInstallConfigNameCapacity);
}

void DeleteApp(std::string_view name) {
  if (!MayChange(CallingApplication(), name, Change::kDelete)) return;
  DomNode* document = FindDocument(name);
  if (IsLiveApplication(name, document)) return;
  if (document != nullptr) {
    ShowProgress("Deleting from document cache...");
    DropDocument(document);
  }
  DeleteDocumentFile(name);
  DeleteAppObject(name);
}

void UpdateApp(std::string_view name) {
  if (!MayChange(CallingApplication(), name, Change::kUpdate)) return;
  DomNode* document = FindDocument(name);
  if (IsLiveApplication(name, document)) return;
  if (document != nullptr) {
    ShowProgress("Deleting from document cache...");
    DropAppElement(document);
  } else {
    DomNode* stored = nullptr;
    if (ReadStoredConfiguration(name, &stored) != 0) {
      // A short read leaves what was read loaded; without a name that
      // cannot be reopened, so report it.
      if (FindDocument(name) == nullptr) ReportError(5732, "App not found in cache.");
    } else if (DeleteDocumentFile(name) != 0) {
      ReportError(5737, "Can't delete app from cache.");
      return;
    }
  }
  PostOpenApplication(name);
}

bool GetInstalledAppList(std::string& names) {
  names.clear();
  if (ListDocuments(",", names) != 0) {
    names.clear();
    return false;
  }
  return !names.empty();
}

}  // namespace tovrel
