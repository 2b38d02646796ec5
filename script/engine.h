// The script engine behind the reader: one engine context for the whole run.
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
  size_t heapLimitBytes = 64u * 1024 * 1024;    // everything the engine allocates
};

// Starts the engine, creates the context, loads the library and registers the
// tables in order. 0 on success, else the code of the first failure (which
// has been reported); with a failure the engine is left stopped.
int StartScriptEngine(std::span<const HostTable* const> tables, const EngineLimits& limits = {});
// Destroys the context; harmless when the engine is not running.
void StopScriptEngine();
bool IsScriptEngineRunning();
// Changes the limits of a running engine (the next call sees them).
void SetEngineLimits(const EngineLimits& limits);
// Bytes the engine holds right now.
size_t EngineHeapBytesInUse();
// Test hook: the next count allocations of the engine fail as if memory ran out.
void FailNextEngineAllocations(int count);
// Test hook: the next outermost entry into the engine meets the engine's fatal error.
void FailNextEngineEntry();

// Called after the engine met a fatal error. It never aborts the reader: the
// failure is reported (its text, then 5628), the broken heap is given up and a
// new one started with the same host tables, so every application's script
// object is gone; the handler then drops the running application.
void SetEngineFailureHandler(std::function<void()> handler);

// A number that changes whenever compiled code from an older engine could
// not be loaded by this one.
uint32_t EngineVersion();

// Compiles script text as top-level program code. On success byteCode holds
// the engine's dump of it; on a syntax error the engine's text is reported
// (information box and 5637) and the result is non-zero.
int CompileProgram(std::string_view text, std::vector<char>* byteCode);

// Where a script does not compile: the engine's message and the line of the
// script text (from 1; 0 when the engine names none).
struct ScriptSyntaxError {
  std::string message;
  int line = 0;
};
// Compiles text as CompileProgram does, but shows nothing: true when it
// compiles, else false with the engine's reading of the fault in *error.
bool CheckScriptSyntax(std::string_view text, ScriptSyntaxError* error);

// Runs compiled top-level code with the global appName (an `app` object) as
// its scope, so that its functions and variables become members of that
// object. Non-zero (after reporting the engine's error) when it fails.
int RunProgram(std::span<const char> byteCode, std::string_view appName);

enum class CallOutcome {
  kCalled,           // the function ran to its end
  kNoApplication,    // no global member appName
  kNoFunction,       // the application has no member functionName
  kFailed,           // it ran and failed (reported as a script error)
};
// Calls appName.functionName() with no arguments.
CallOutcome CallAppFunction(std::string_view appName, std::string_view functionName);

// Runs text as code in the scope of appName (or the global scope when appName
// is empty) and gives the result as text. Used by tools and tests. Failures
// are reported as script errors and give false.
bool EvaluateText(std::string_view appName, std::string_view text, std::string* result = nullptr);

// The name of the application whose code made the host call that is running
// now; empty when no application's code is running (the reader itself called
// the host method). Kept by the engine itself, out of every script's reach.
std::string CallerAppName();

// Runs the garbage collector once.
void CollectGarbage();

}  // namespace tovrel
