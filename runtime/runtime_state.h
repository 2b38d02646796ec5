// The runtime's process-wide record and the small services around it.
//
// One RuntimeState lives from start-up to shut-down; Parts of the runtime,
// forms and the sys object read it through the accessors below.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "documents/dom_tree.h"
#include "platform/window_system.h"

namespace tovrel {

constexpr size_t kAppNameCapacity = 36;          // currentAppName: 35 characters and a NUL
constexpr size_t kEventSourceCapacity = 35;      // eventSourceName: 34 characters and a NUL
constexpr size_t kOverridePathCapacity = 260;    // overridePath: 259 characters and a NUL

struct RuntimeState {
  bool started = false;
  bool cacheEnabled = true;   // the document store is used
  bool boldLabels = false;    // labels and check boxes in the bold font
  platform::WindowHandle contentWindow = nullptr;
  std::string currentAppName;   // its script object bears the same name
  std::string eventSourceName;  // `name` of the element whose event is handled
  DomNode* currentDocument = nullptr;
  DomNode* currentApp = nullptr;  // the `app` element of currentDocument
  std::string overridePath;       // file that replaces the built-in start application
  std::string dataDirectory;     // the shipped samples, with a final "/"
};

// The record, to read. The runtime itself changes it, through its own part
// (runtime/runtime_layer_state.h) or the setters below.
const RuntimeState& GetRuntimeState();

// Stores the content window, which receives the private messages.
void SetContentWindow(platform::WindowHandle window);
platform::WindowHandle GetContentWindow();
// Stores the replacement file of the built-in start application; a path of
// 260 characters or more is ignored (the built-in text is used).
void SetOverridePath(std::string_view path);
// Stores the reader's data directory (the shipped samples): the default start
// URL points at the sample configuration below it.
void SetDataDirectory(std::string_view directory);
// Switches the document store on or off.
void SetDocumentCacheEnabled(bool enabled);
bool IsDocumentCacheEnabled();

const std::string& GetCurrentAppName();
// Records name as the current application (cut to 35 characters).
void SetCurrentAppName(std::string_view name);
const std::string& GetEventSourceName();

// IsBoldLabel lives with the forms (forms/forms_environment.h); the runtime
// feeds it boldLabels through the forms environment at start-up.

// Draws text at once in the status strip in place of what it showed.
void ShowProgress(const char* text);
// Invalidates the whole content window, with erase.
void RepaintContent();
// Posts the return to the start application; it runs after the current script call.
void PostReturnToMenu();

// The start URL placed in the start application's URL field: the setting
// startUrl, else the sample configuration in the data directory.
std::string DefaultStartUrl();

}  // namespace tovrel
