// The engine adapter's shared state and helpers, for script/engine*.cpp and
// script/host_binding.cpp only: nothing outside script/ includes this, so
// the engine's types stay inside the adapter.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "documents/forward.h"
#include "duktape.h"
#include "script/eight_bit_text.h"
#include "script/engine_allocator.h"
#include "script/engine.h"

namespace tovrel::engine_internal {

using Clock = std::chrono::steady_clock;

// The hidden member of a shared global's getter: the value it stands for
// (getArrayLength, the application's own app object). Which element an
// object stands for is never kept in an object (see ScriptHeap::records),
// nor which host method a trampoline runs (the function's magic number, an
// index into EngineState::methods), nor which constructors are host classes.
inline constexpr const char* kValueKey = "\xFF" "value";
inline constexpr const char* kMainGlobalKey = "mainGlobal";  // in the heap stash
inline constexpr const char* kElementsKey = "elements";      // in the heap stash: member -> element object
inline constexpr const char* kHostObjectsKey = "hosts";      // in the heap stash: table index -> its object

// Ceilings below this are refused as an invalid engine: start-up needs a few
// hundred kilobytes, and an engine starved before its first protected call
// cannot even raise an error.
inline constexpr size_t kMinimumHeapLimitBytes = 1024 * 1024;

// A trampoline's magic number is a signed 16-bit value.
inline constexpr size_t kMaxHostMethods = 32767;

// One engine heap: the reader's own (compiling, tools) or one application's.
// Nothing in one heap refers to anything in another, so no script can hold
// a reference into another application; whatever crosses goes through the
// host by name (CallAppFunction).
struct EngineState;

struct ScriptHeap {
  duk_context* ctx = nullptr;
  EngineState* engine = nullptr;  // the engine that made it, read by its allocator
  EngineArena arena;              // its small blocks
  std::string appName;          // empty for the reader's own heap and a spare one
  DomNode* appElement = nullptr;
  size_t bytes = 0;             // what its allocator holds
  int entryDepth = 0;           // entries from outside not yet left
  bool closing = false;         // deleted while entered: destroyed when the last entry leaves
  bool destroying = false;      // being destroyed: no host method runs any more
  bool abandoned = false;       // met a fatal error: never entered, destroyed or counted again
  // The element behind each element object, keyed by the object's heap
  // address. Element objects are kept alive by the heap stash for the
  // heap's whole life, so an address in this table is never reused for
  // another object; a copy, a forged object or one made by a script has an
  // address of its own that is not here. The table dies with the heap.
  std::unordered_map<void*, DomNode*> records;
  std::unordered_set<void*> hostClasses;  // heap addresses of its host class constructors
};

struct EngineState {
  bool running = false;
  std::thread::id thread;              // the one thread that runs scripts
  std::unique_ptr<ScriptHeap> reader;  // the reader's own heap
  std::unique_ptr<ScriptHeap> spare;   // made ahead, with the host tables: the next application's
  std::map<std::string, std::unique_ptr<ScriptHeap>, std::less<>> apps;
  std::vector<std::unique_ptr<ScriptHeap>> closing;  // deleted while their code still ran
  int makingHeaps = 0;                 // MakeHeap calls under way
  EngineLimits limits;
  int callDepth = 0;              // nesting of calls from C++ into scripts, every heap together
  int failAllocations = 0;        // test hook: allocations still to refuse
  int passAllocations = 0;        // test hook: allocations to let through before refusing
  Clock::time_point deadline;
  Clock::duration pausedRemaining{};   // the budget left when a blocking wait began
  bool failNextEntry = false;          // test hook: the next outermost entry meets a fatal error
  std::vector<const HostTable*> tables;  // registered in every heap
  std::vector<const HostMethod*> methods;  // every method of the tables, by magic number
  std::vector<size_t> methodBase;          // where each table's methods begin in methods
  std::vector<ScriptHeap*> callers;      // heaps of the host calls running, innermost last
  std::function<void(std::string_view)> onFailure;
  EngineChunkCache chunks;  // kept from destroyed heaps for the next ones
};

// The engine of the living Reader (its script part).
EngineState& Engine();

// The heap a context belongs to (its allocator's own data), set natively
// when the heap is made.
inline ScriptHeap* HeapOf(duk_context* ctx) {
  duk_memory_functions functions{};
  duk_get_memory_functions(ctx, &functions);
  return static_cast<ScriptHeap*>(functions.udata);
}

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

// Arms the time limit for a call from C++ into a script. The outermost call
// (an event, a posted message, start-up) sets one budget; calls made from
// inside it (a host instruction calling a script function, in this
// application or another) share it, so that nesting can never buy a script
// more time. Host methods count too.
class ScriptCallScope {
 public:
  ScriptCallScope() {
    if (Engine().callDepth++ == 0) {
      Engine().deadline = Clock::now() + std::chrono::milliseconds(Engine().limits.timeLimitMs);
    }
  }
  ~ScriptCallScope() { --Engine().callDepth; }
  ScriptCallScope(const ScriptCallScope&) = delete;
  ScriptCallScope& operator=(const ScriptCallScope&) = delete;
};

// Only time blocked on the user or on a server stops the clock: the budget
// left when the wait began is what remains when it ends.
inline void PauseScriptClock() { Engine().pausedRemaining = Engine().deadline - Clock::now(); }
inline void ResumeScriptClock() { Engine().deadline = Clock::now() + Engine().pausedRemaining; }

inline void PushMainGlobal(duk_context* ctx) {
  duk_push_heap_stash(ctx);
  duk_get_prop_string(ctx, -1, kMainGlobalKey);
  duk_remove(ctx, -2);
}

// The element the object at index stands for in its own heap; null for any
// object the reader did not make as an element object (or its app object),
// and for every object of a heap that is going away.
inline DomNode* RecordOf(duk_context* ctx, duk_idx_t index) {
  ScriptHeap* heap = HeapOf(ctx);
  if (heap == nullptr || heap->closing || heap->destroying || !duk_is_object(ctx, index)) return nullptr;
  auto found = heap->records.find(duk_get_heapptr(ctx, index));
  return found != heap->records.end() ? found->second : nullptr;
}

// --- The accounting allocator (script/engine_allocator.cpp) -----------------------

void* EngineAlloc(void* udata, duk_size_t size);
void* EngineRealloc(void* udata, void* pointer, duk_size_t size);
void EngineFree(void* udata, void* pointer);

// --- Heaps (script/engine_heaps.cpp) -----------------------------------------------

void DestroyHeap(ScriptHeap* heap);
// Takes the heap out of whichever place owns it; null when nothing does
// (it is being made).
std::unique_ptr<ScriptHeap> Detach(ScriptHeap* heap);
// Gives a heap that was deleted while its code ran back once that code has returned.
void ReleaseClosing(ScriptHeap* heap);
// Makes a heap with the library and every host table. Null (with *status
// the code, already reported for a context that could not be made) on failure.
std::unique_ptr<ScriptHeap> MakeHeap(int* status);
// The reader's own heap, made on its first use; null when the engine is not running.
ScriptHeap* ReaderHeap();
// The heap of application appName; null when it has none.
ScriptHeap* AppHeap(std::string_view appName);

// --- Fatal recovery (script/engine_recovery.cpp) -----------------------------------

// What the fatal handler throws; the outermost entry catches it (see Enter).
struct EngineFatalError {
  std::string message;
};

[[noreturn]] void EngineFatal(void*, const char* message);
// Heaps given up after a fatal error, never used or destroyed again.
std::vector<std::unique_ptr<ScriptHeap>>& Abandoned();
// The heap met a fatal error: it is given up, reported and its application told.
void RecoverFromFatal(ScriptHeap* heap, const std::string& message);

// Runs body(ctx) as the one protected call of an access to the heap from
// outside it: nothing touches the engine outside a protected call, so no
// error of any script can reach the fatal handler. Should the handler run all
// the same, the heap's outermost entry gives the heap up instead of the
// reader aborting. Body's own result is popped. True when body returned normally.
template <typename Body>
bool Enter(ScriptHeap* heap, Body& body) {
  if (heap == nullptr || heap->ctx == nullptr || heap->abandoned) return false;
  const bool outermost = heap->entryDepth == 0;
  ++heap->entryDepth;
  bool ok = false;
  try {
    if (outermost && Engine().failNextEntry) {
      Engine().failNextEntry = false;
      duk_fatal(heap->ctx, "engine failure (test)");
    }
    ok = Protected(heap->ctx, body, 0, 1) == DUK_EXEC_SUCCESS;
    duk_pop(heap->ctx);
  } catch (const EngineFatalError& failure) {
    --heap->entryDepth;
    if (!outermost) throw;
    RecoverFromFatal(heap, failure.message);
    return false;
  }
  --heap->entryDepth;
  if (heap->entryDepth == 0 && heap->closing) ReleaseClosing(heap);
  return ok;
}

// Every host method of every table runs through here (script/host_binding.cpp).
duk_ret_t HostTrampoline(duk_context* ctx);

}  // namespace tovrel::engine_internal
