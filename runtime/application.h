// Applications: turning a parsed document into a running application,
// closing it again, and turning user actions into calls of script functions.
//
// A document's `app` element holds the forms and, as its last child, the
// `script` element. The script is compiled once into the hidden attribute
// "!byte_code", which travels with the document into the store, so a stored
// application starts without compiling.
#pragma once

#include <span>
#include <string_view>

#include "documents/dom_tree.h"
#include "platform/window_system.h"

namespace tovrel {

constexpr int kErrorAppElementMissing = 7410;   // "App element missing"
constexpr int kErrorCreateApp = 7412;           // " Unable to CreateApp"
constexpr int kErrorBytecodeMissing = 7414;     // "Bytecode missing"
constexpr int kErrorBytecodeHandle = 7415;      // "Invalid bytecode handle"
constexpr int kErrorLoadScript = 7014;          // "Failed to load script for this application"
constexpr int kErrorKeptBusy = 7416;            // "APP kept the reader busy and was stopped."

// taskNames is read through a buffer of this many bytes (63 characters).
constexpr size_t kTaskNamesCapacity = 64;
// initTasklist is read through a buffer of this many bytes.
constexpr size_t kInitTasklistCapacity = 128;

constexpr std::string_view kByteCodeAttribute = "!byte_code";

// Parses text into *document (a new document named name when *document is
// null), compiles its script into "!byte_code" and, with the store on, saves
// it. 0 on success; the parser's code, or 1 for a missing script or a failed
// compile. A failed document stays loaded with what was read.
int ParseApplication(std::string_view name, std::string_view text, DomNode** document);

// Compiles scriptText and stores the block as "!byte_code" of appElement
// (replacing an older one). 0 on success; 1 after the engine's report,
// which names the line in appName's document.
int CompileScript(DomNode* appElement, std::string_view scriptText, std::string_view appName = {});

// Runs a stored "!byte_code" block with the global appName as scope. 0 on
// success; 1 when the block is not one of this engine or the code failed.
int RunByteCode(std::string_view appName, std::span<const char> block);

// Makes the application's script object (once per process), runs its code
// and calls its initTasklist function. 0 when that function was called.
int InvokeApplication(DomNode* document, std::string_view appName);

// Saves the shown frame's values, destroys its windows and stores the
// document. 1 when appName is not the current application (an empty name is
// the current one while no application has been recorded).
int CloseApplication(std::string_view appName);

// Removes a loaded document together with the script object of the
// application of that name, so that no script object outlives the nodes it is
// bound to (a document read again may even come back at the same address).
int DropDocument(DomNode* root);

// Removes the document's `app` element (its forms and script) with the
// script object of the application of the document's name and whatever else
// refers into it, keeping the document and its configuration.
int DropAppElement(DomNode* document);

enum class EventResult { kNotHandled, kHandled };

// Calls the function named by the taskNames of element's child eventName.
EventResult DispatchEvent(DomNode* element, std::string_view eventName);
// The same with the holder of the event and its source kept apart: source's
// `name` becomes the event source (empty when source is null).
EventResult DispatchEventFrom(DomNode* holder, std::string_view eventName, const DomNode* source);
// DispatchEvent(the element of window, "ActionEvent").
EventResult DispatchActionFromWindow(platform::WindowHandle window);

}  // namespace tovrel
