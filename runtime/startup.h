// Bringing the runtime up once the shell's windows exist, showing the start
// application, and taking everything down again at the end of the run.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "documents/dom_tree.h"
#include "script/host_registry.h"

namespace tovrel {

constexpr int kErrorLoadDefault = 7004;  // "Failed to load default application"
constexpr std::string_view kStartAppName = "ApplicationMenu";
// Document heap bytes kept for the start application alone, so that a
// document that filled the heap never keeps it from loading again. The
// built-in one takes under 16 KB; the rest is for a replacement file.
constexpr size_t kStartAppHeapReserveBytes = 256 * 1024;

// Opens the document heap, starts the script engine with the host objects of
// hostTables (the program's catalog, in registration order) and opens the
// network; installs the runtime's window callbacks and the hosts of the
// network, the devices and the media. Returns the engine's start result; a
// second call returns 0 and does nothing.
int StartRuntime(std::span<const HostTable* const> hostTables);

// Loads and invokes the start application: the loaded document, else its
// store file, else the override file, else the built-in application (its
// image, or its text).
void LoadDefaultApplication();
// The built-in start application from the image the build made of it
// (runtime/start_application_image.h), left as the parse and compile of
// BuiltInApplicationMenu() leave it: the byte code wrapped with this
// installation's key and, with the store on, the store file saved. Null, with
// nothing left loaded, when the start URL is one the text carries escaped or
// beyond printable ASCII (its text is parsed then), or the image does not load.
DomNode* LoadStartApplicationImage();

// Closes the current application and releases documents, network and engine.
void ShutdownRuntime();

// The built-in start application with the default start URL (XML-escaped)
// in the `defaultValue` of tfURL.
std::string BuiltInApplicationMenu();

// Handles a private message posted to the content window.
void HandleAppMessage(int message);

// Stops the current application because its posted work kept the user's
// input waiting too long: the notifications of its requests still on their
// way are dropped, it is closed as sys.Exit closes it, the start application
// comes back, and box kErrorKeptBusy says why.
void StopBusyApplication();

}  // namespace tovrel
