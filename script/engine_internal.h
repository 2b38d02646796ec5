// The engine adapter's shared state and helpers, for script/engine.cpp and
// script/host_binding.cpp only: nothing outside script/ includes this, so
// the engine's types stay inside the adapter.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "duktape.h"
#include "script/eight_bit_text.h"
#include "script/engine.h"

namespace tovrel::engine_internal {

using Clock = std::chrono::steady_clock;

// Hidden members: the engine keeps keys starting with 0xFF out of reach of
// scripts, so a script can neither read nor forge them.
inline constexpr const char* kRecordKey = "\xFF" "TVR_REC_ID";
inline constexpr const char* kMethodKey = "\xFF" "hostMethod";
inline constexpr const char* kHostClassKey = "\xFF" "hostClass";
inline constexpr const char* kThreadKey = "\xFF" "appThread";
inline constexpr const char* kMemberKey = "\xFF" "member";
inline constexpr const char* kOwnerKey = "\xFF" "owner";
inline constexpr const char* kAppSerialKey = "\xFF" "appSerial";
inline constexpr const char* kValueKey = "\xFF" "value";
inline constexpr const char* kNameKey = "\xFF" "name";
inline constexpr const char* kMainGlobalKey = "mainGlobal";  // in the heap stash
inline constexpr const char* kAppObjectsKey = "appObjects";  // in the heap stash: name -> app object

// Ceilings below this are refused as an invalid engine: start-up needs a few
// hundred kilobytes, and an engine starved before its first protected call
// cannot even raise an error.
inline constexpr size_t kMinimumHeapLimitBytes = 1024 * 1024;

struct EngineState {
  duk_context* heap = nullptr;    // the main thread
  duk_context* active = nullptr;  // thread of the host method running now, else heap
  EngineLimits limits;
  size_t heapBytes = 0;
  int callDepth = 0;              // nesting of calls from C++ into scripts
  int failAllocations = 0;        // test hook: allocations still to refuse
  Clock::time_point deadline;
  // Serial numbers of the application objects that exist. An element object
  // whose application is gone may outlive it (a script kept it somewhere);
  // its nodes may have been freed, so it no longer reaches them. Serials are
  // never reused, unlike the addresses of freed nodes.
  std::unordered_set<double> liveApps;
  double nextAppSerial = 1;
  // Serials of the applications whose objects a host method is running on
  // right now: their documents must outlive the call.
  std::unordered_multiset<double> inCall;
  std::unordered_multiset<duk_context*> threads;  // the contexts entered and not yet left
  // Set while the heap is destroyed: no host method runs any more.
  bool stopping = false;
  int entryDepth = 0;                  // nesting of the public entries below
  Clock::duration pausedRemaining{};   // the budget left when a blocking wait began
  bool failNextEntry = false;          // test hook: the next outermost entry meets a fatal error
  std::vector<const HostTable*> tables;  // registered at start, again after a fatal error
  std::vector<std::string> sharedNames;  // the shared globals every app object copies
  std::function<void()> onFailure;
  // The applications whose code runs, innermost last.
  std::vector<std::string> running;
};

extern EngineState engine;  // defined in script/engine.cpp

// --- Texts in and out (conversion in script/eight_bit_text.h) ----------------------

// Pushes a core text as an engine string; an all-ASCII text is pushed as it is.
inline void PushText(duk_context* ctx, std::string_view text) {
  if (IsAscii(text.data(), text.size())) {
    duk_push_lstring(ctx, text.data(), text.size());
    return;
  }
  const std::string widened = WidenText(text);
  duk_push_lstring(ctx, widened.data(), widened.size());
}

// Sets member name of the object at index to the value on top (popped).
inline void PutTextProperty(duk_context* ctx, duk_idx_t object, std::string_view name) {
  object = duk_normalize_index(ctx, object);
  PushText(ctx, name);
  duk_swap_top(ctx, -2);
  duk_put_prop(ctx, object);
}

// The string at index as a core text (the value is not coerced).
inline std::string ReadText(duk_context* ctx, duk_idx_t index) {
  duk_size_t length = 0;
  const char* chars = duk_get_lstring(ctx, index, &length);
  return NarrowText(chars, length);
}

// --- Protected execution ---------------------------------------------------------

// Runs body(ctx) as a protected call: any engine error inside it is caught and
// left as the value on top of the stack. Returns DUK_EXEC_SUCCESS or DUK_EXEC_ERROR.
template <typename Body>
inline duk_int_t Protected(duk_context* ctx, Body& body, duk_idx_t nargs = 0, duk_idx_t nrets = 1) {
  return duk_safe_call(
      ctx, [](duk_context* c, void* data) -> duk_ret_t { return (*static_cast<Body*>(data))(c); }, &body,
      nargs, nrets);
}

inline duk_context* Active() { return engine.active ? engine.active : engine.heap; }

// Arms the time limit for a call from C++ into a script. The outermost call
// (an event, a posted message, start-up) sets one budget; calls made from
// inside it (a host instruction calling a script function) share it, so that
// nesting can never buy a script more time. Host methods count too.
class ScriptCallScope {
 public:
  ScriptCallScope() {
    if (engine.callDepth++ == 0) {
      engine.deadline = Clock::now() + std::chrono::milliseconds(engine.limits.timeLimitMs);
    }
  }
  ~ScriptCallScope() { --engine.callDepth; }
  ScriptCallScope(const ScriptCallScope&) = delete;
  ScriptCallScope& operator=(const ScriptCallScope&) = delete;
};

// Only time blocked on the user or on a server stops the clock: the budget
// left when the wait began is what remains when it ends.
inline void PauseScriptClock() { engine.pausedRemaining = engine.deadline - Clock::now(); }
inline void ResumeScriptClock() { engine.deadline = Clock::now() + engine.pausedRemaining; }

// Marks the application serial as in a call for its lifetime.
class InCallScope {
 public:
  explicit InCallScope(std::optional<double> serial) : serial_(serial) {
    if (serial_) engine.inCall.insert(*serial_);
  }
  ~InCallScope() {
    if (!serial_) return;
    if (auto at = engine.inCall.find(*serial_); at != engine.inCall.end()) engine.inCall.erase(at);
  }
  InCallScope(const InCallScope&) = delete;
  InCallScope& operator=(const InCallScope&) = delete;

 private:
  std::optional<double> serial_;
};

// Makes ctx the context that host methods and nested calls use, for its lifetime.
class ActiveScope {
 public:
  explicit ActiveScope(duk_context* ctx) : outer_(engine.active) {
    engine.active = ctx;
    engine.threads.insert(ctx);
  }
  ~ActiveScope() {
    if (auto at = engine.threads.find(engine.active); at != engine.threads.end()) engine.threads.erase(at);
    engine.active = outer_;
  }
  ActiveScope(const ActiveScope&) = delete;
  ActiveScope& operator=(const ActiveScope&) = delete;

 private:
  duk_context* outer_;
};

inline void PushMainGlobal(duk_context* ctx) {
  duk_push_heap_stash(ctx);
  duk_get_prop_string(ctx, -1, kMainGlobalKey);
  duk_remove(ctx, -2);
}

// Every host method of every table runs through here (script/host_binding.cpp).
duk_ret_t HostTrampoline(duk_context* ctx);

}  // namespace tovrel::engine_internal
