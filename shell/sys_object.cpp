/*
 * Implements the methods of the script object sys as thin handlers over the application manager,
 * the message boxes and the window system. SysObjectTable hands out a constant table that ties
 * each script name to its handler. A handler reads its arguments from the HostCall and puts its
 * result back there; one that returns early without setting a result leaves the call's result as
 * it was. Leaving or switching applications is posted and not carried out on the spot, since the
 * calling script is still running at that point.
 */
#include "shell/sys_object.h"

#include <string>
#include <vector>

#include "documents/dom_tree.h"
#include "platform/message_box.h"
#include "platform/window_system.h"
#include "runtime/app_manager.h"
#include "runtime/app_rights.h"
#include "runtime/application.h"
#include "runtime/config_reader.h"
#include "runtime/host_instructions.h"
#include "runtime/runtime_state.h"

namespace tovrel {
namespace {

void SysMessageBox(HostCall& call) {
  platform::ShowMessage(call.ArgText(0), "", platform::MessageIcon::kInformation, 0,
                        platform::MessageOrigin::kApplication);
}

void SysWarningBox(HostCall& call) {
  platform::ShowMessage(call.ArgText(0), "", platform::MessageIcon::kWarning, 0, platform::MessageOrigin::kApplication);
}

void SysExit(HostCall&) {
  CloseApplication(GetCurrentAppName());
  PostReturnToMenu();
}

void SysInstallApp(HostCall& call) {
  // Set first, so that an argument that is not text or a failed installation yields an empty
  // string; only a result of 0 replaces it with the name.
  call.ReturnText("");
  if (!call.ArgIsText(0)) return;
  std::string name;
  if (InstallApp(call.ArgText(0), name) == 0) call.ReturnText(name);
}

void SysGetAppCount(HostCall& call) {
  int count = GetDocumentCount();
  // A negative count is reported to the script as 0.
  call.ReturnNumber(count > 0 ? count : 0);
}

void SysGetAppName(HostCall& call) {
  if (call.ArgType(0) != ScriptType::kNumber) return;
  char name[kNameCapacity];
  // The name is returned only on success, so an index without a document never exposes the
  // uninitialised buffer.
  if (GetDocumentName(call.ArgInteger(0), name, sizeof name) == 0) call.ReturnText(name);
}

void SysOpenApp(HostCall& call) {
  if (!call.ArgIsText(0)) return;
  // The name is copied before the current application is closed, so the request posted afterwards
  // does not depend on the call's arguments.
  std::string name = call.ArgText(0);
  CloseApplication(GetCurrentAppName());
  PostOpenApplication(name);
}

// Unlike SysOpenApp, this does not close the current application itself; it only posts the
// request.
void SysLoadApp(HostCall& call) {
  if (!call.ArgIsText(0)) return;
  PostOpenApplication(call.ArgText(0));
}

void SysGetInstalledAppList(HostCall& call) {
  std::string names;
  if (GetInstalledAppList(names)) call.ReturnText(names);
}

void SysDeleteApp(HostCall& call) {
  if (!call.ArgIsText(0)) return;
  DeleteApp(call.ArgText(0));
}

void SysUpdateApp(HostCall& call) { UpdateApp(call.ArgText(0)); }

// A script's text arrives as 8-bit characters, so "\x80" (the reply's line
// break inside a value) is already the single byte of an 8-bit reply; a
// Buffer, or a reply that http fetched, arrives byte for byte.
void SysProcessInstructions(HostCall& call) {
  ScriptType type = call.ArgType(0);
  if (type == ScriptType::kUndefined || type == ScriptType::kNull) return;
  std::vector<char> bytes;
  // A buffer is passed on with its length, so zero bytes inside it do not end the instructions
  // early. If its bytes cannot be had, the text form below is used instead.
  if (type == ScriptType::kBuffer && call.ArgBytes(0, &bytes)) {
    return ProcessInstructions(std::string_view(bytes.data(), bytes.size()));
  }
  ProcessInstructions(call.ArgText(0));
}

void SysLoadAppConfig(HostCall& call) {
  call.ReturnText("");
  std::vector<char> bytes;
  // Works on bytes and not on text, and the empty result set above stands when there are none or
  // when loading fails.
  if (!call.ArgBytes(0, &bytes)) return;
  std::string name;
  if (LoadAppConfig(std::string_view(bytes.data(), bytes.size()), name, kScriptConfigNameCapacity) == 0) {
    call.ReturnText(name);
  }
}

void SysGetEventSourceName(HostCall& call) { call.ReturnText(GetEventSourceName()); }

// The desktop's handler opens it; no shell ever sees the text. Web pages and
// the application's own documents only: what a server sent must not start
// a program through the desktop.
void SysShowDocument(HostCall& call) {
  // An empty optional means the document is refused, and the script is not told. The calling
  // application is part of the decision because its own documents are allowed.
  if (std::optional<std::string> target = DocumentToShow(CallingApplication(), call.ArgText(0))) {
    platform::Windows().OpenDocument(*target);
  }
}

// Handlers that read argument 0 are listed with the bounds 1, 1 and the others with 0, 0; a
// handler that changes its arguments needs its row changed too.
constexpr HostMethod kSysMethods[] = {
    {"MessageBox", SysMessageBox, 1, 1, "nothing: shows an information box"},
    {"WarningBox", SysWarningBox, 1, 1, "nothing: shows a warning box"},
    {"Exit", SysExit, 0, 0, "nothing: the start application follows"},
    {"InstallApp", SysInstallApp, 1, 1, "string: the installed application's name"},
    {"GetAppCount", SysGetAppCount, 0, 0, "number: installed applications"},
    {"GetAppName", SysGetAppName, 1, 1, "string: the name at the index; nothing beyond the last"},
    {"OpenApp", SysOpenApp, 1, 1, "nothing: the application opens once the script returns"},
    {"LoadApp", SysLoadApp, 1, 1, "nothing: the application opens once the script returns"},
    {"GetInstalledAppList", SysGetInstalledAppList, 0, 0, "string: the installed applications' names; nothing when there are none"},
    {"DeleteApp", SysDeleteApp, 1, 1, "nothing"},
    {"UpdateApp", SysUpdateApp, 1, 1, "nothing"},
    {"ProcessInstructions", SysProcessInstructions, 1, 1, "nothing: the instructions have been carried out"},
    {"LoadAppConfig", SysLoadAppConfig, 1, 1, "string: the installed application's name"},
    {"GetEventSourceName", SysGetEventSourceName, 0, 0, "string: the name of the element whose event runs"},
    {"ShowDocument", SysShowDocument, 1, 1, "nothing: the desktop opens the document"},
};

}  // namespace

const HostTable& SysObjectTable() {
  // Static storage keeps the returned reference valid for the whole run.
  static constexpr HostTable table{"sys", HostObjectKind::kSingleton, kSysMethods};
  return table;
}

}  // namespace tovrel
