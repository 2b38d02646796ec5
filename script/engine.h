// The script engine behind the reader: one engine heap for each application
// that has been invoked, and one of the reader's own for compiling and tools.
//
// This header is engine-neutral; the engine's own types appear only in
// script/engine.cpp. Everything the rest of the program does with scripts
// (compile, run with an application's scope, call a function, host objects)
// goes through these operations or through script/host_registry.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "script/host_registry.h"

namespace tovrel {

// Failures of start-up, each also shown as a numbered box.
constexpr int kErrorMissingEngine = 5627;     // "Missing or invalid script engine"
constexpr int kErrorInvalidContext = 5628;    // "Invalid script engine context"
constexpr int kErrorLoadLibrary = 5629;       // "LoadLibrary_All failed"
constexpr int kErrorScript = 5637;            // "Script error"

// Limits that keep a faulty script from taking the reader down.
struct EngineLimits {
  // One outermost call into the engine (an event, a posted message, start-up)
  // and every call nested in it; only waits on the user or a server
  // (platform/blocking_wait.h) stop the clock.
  int timeLimitMs = 10'000;
  size_t heapLimitBytes = 64u * 1024 * 1024;    // everything one heap allocates (each has its own)
};

// Starts the engine, creates the reader's own heap, loads the library and
// registers the tables in order (every application's heap gets the same).
// 0 on success, else the code of the first failure (which has been
// reported); with a failure the engine is left stopped.
int StartScriptEngine(std::span<const HostTable* const> tables, const EngineLimits& limits = {});
// Destroys every heap; harmless when the engine is not running.
void StopScriptEngine();
bool IsScriptEngineRunning();
// Changes the limits of a running engine (the next call sees them).
void SetEngineLimits(const EngineLimits& limits);
// Bytes the engine holds right now, every heap together.
size_t EngineHeapBytesInUse();
// Bytes the heap of application appName holds (0 when it has none).
size_t EngineHeapBytesInUse(std::string_view appName);
// Makes the next application's heap ahead of time (with the library and the
// host tables), so that invoking it costs less then; harmless when one is
// ready. The engine does this itself whenever the reader starts waiting on
// the user or on a server.
void PrepareSpareHeap();
// Test hook: the next count allocations of the engine fail as if memory ran out.
void FailNextEngineAllocations(int count);
// Test hook: after passing allocations of the engine succeed, the next count fail.
void FailEngineAllocationsAfter(int passing, int count);
// Test hook: the next outermost entry into the engine meets the engine's fatal error.
void FailNextEngineEntry();

// Called after a heap met a fatal error. It never aborts the reader: the
// failure is reported (its text, then 5628) and that heap alone is given up,
// so the application it belonged to has lost its script object (the
// reader's own heap is made afresh); the handler then closes that
// application, whose name it gets. Every other application goes on.
void SetEngineFailureHandler(std::function<void(std::string_view appName)> handler);

// A number that changes whenever compiled code from an older engine could
// not be loaded by this one.
uint32_t EngineVersion();

// Compiles script text as top-level program code. On success byteCode holds
// the engine's dump of it, which any heap loads; on a syntax error the engine's text is reported
// (information box and 5637) and the result is non-zero. When the text is
// appName's script, 5637 names the line in its document (see
// SetScriptDocumentPlace).
int CompileProgram(std::string_view text, std::vector<char>* byteCode, std::string_view appName = {});

// Where a script does not compile: the engine's message (without the line it
// names) and the line of the script text (from 1; 0 when the engine names
// none). endOfInput: the engine ran out of text while reading that line's
// code (a brace, bracket or comment left open above, or a stray last token).
struct ScriptSyntaxError {
  std::string message;
  int line = 0;
  bool endOfInput = false;
};
// Compiles text as CompileProgram does, but shows nothing: true when it
// compiles, else false with the engine's reading of the fault in *error.
bool CheckScriptSyntax(std::string_view text, ScriptSyntaxError* error);

// Runs compiled top-level code in the heap of appName with its `app` object
// as scope, so that its functions and variables become members of that
// object. Non-zero (after reporting the engine's error, 5637 with the
// line in the application's document) when it fails.
int RunProgram(std::span<const char> byteCode, std::string_view appName);

enum class CallOutcome {
  kCalled,           // the function ran to its end
  kNoApplication,    // no global member appName
  kNoFunction,       // the application has no member functionName
  kFailed,           // it ran and failed (reported as a script error)
};
// Calls appName.functionName() with no arguments, in appName's own heap:
// whoever asks (another application through a host instruction, a notify
// or scan procedure, an event), only the name crosses.
CallOutcome CallAppFunction(std::string_view appName, std::string_view functionName);

// The line inside the script of the last script error reported (the "(line N)"
// of its text); 0 when it named none.
int LastScriptErrorLine();

// Runs text as code in the scope of appName (or in the reader's own heap when
// appName is empty) and gives the result as text. Used by tools and tests. Failures
// are reported as script errors and give false.
bool EvaluateText(std::string_view appName, std::string_view text, std::string* result = nullptr);

// The name of the application whose code made the host call that is running
// now; empty when no application's code is running (the reader itself called
// the host method). Kept by the engine itself, out of every script's reach.
std::string CallerAppName();

// Runs the garbage collector once in every heap.
void CollectGarbage();

}  // namespace tovrel
