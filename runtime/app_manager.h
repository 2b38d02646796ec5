// The application manager: installing an application from its configuration,
// fetching its document from the configured root, opening it by name (also
// from within another application), updating and deleting it.
//
// Opening by name is deferred: the request is posted to the content window
// and carried out once the script that asked for it has returned.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "documents/dom_tree.h"

namespace tovrel {

// pendingAppName keeps at most kPendingNameCapacity - 1 characters.
constexpr size_t kPendingNameCapacity = 64;
// "AppRootDir" is read through a buffer of this many bytes.
constexpr size_t kRootDirCapacity = 256;

// Reads a configuration location into the current response: a GET for an
// http:// or https:// URL (IsRemoteUrl), else a local file. 0 on success.
int FetchConfiguration(std::string_view location);

// Drops every loaded document (and the script objects of their applications),
// reads and installs the configuration at location and runs its application.
// On failure reports 5783 and loads the start application. 0 on success.
int OpenAppFromConfig(std::string_view location);

// Fetches, parses and invokes the installed (loaded) application name.
// Reports 7435, 7406, 7407, 7408 or 7409 on failure; 0 on success.
int InstallAndRunApplication(std::string_view name);

// Records name (cut to 63 characters) as the application to open and posts
// the open request to the content window. 0 on success.
int PostOpenApplication(std::string_view name);

// The name recorded by PostOpenApplication; "" before the first.
const std::string& GetPendingAppName();

// Opens the pending application: the loaded document, else its store file,
// else a new one fetched from the running application's root. Reports 7404
// when there is neither a document nor a running application. 0 on success.
// The start application is loaded as at start-up, never fetched.
int InvokePendingApplication();

// Fetches the pending application's document from the "AppRootDir" of
// document and parses it into document. Reports 7406 to 7409; 0 on success.
int DownloadApplication(DomNode* document);

// Reads the configuration at location and installs it. Returns 0 and the
// application name (cut to 127 characters); on a failed read reports 5731.
int InstallApp(std::string_view location, std::string& name);

// Removes the application from memory, from the store and from the script.
// A name that is neither loaded nor stored changes nothing. A live
// application is left alone: the running one (invoked and not closed), one
// whose frame is current or whose controls are on screen, and one whose code
// or host method is running, since all of them still use its document.
void DeleteApp(std::string_view name);

// Drops the application's content but keeps its configuration, then posts
// its opening, which downloads it anew. Reports 5732 or 5737. A live
// application is left alone, as for DeleteApp.
void UpdateApp(std::string_view name);

// The names of all store files joined by ","; false when the store
// directory cannot be made or holds none. Never cut to a buffer.
bool GetInstalledAppList(std::string& names);

}  // namespace tovrel
