// The engine adapter: everything that knows the engine behind the reader.
//
// Every application has an engine heap of its own, made when it is invoked
// and destroyed with its `app` object; the reader has one more for
// compiling and for its tools. A heap's global object is its application's
// `app` object, whose prototype chain ends in the heap's first global object
// with the language's objects and the host objects, so the script's own
// functions and variables become members of `app` while `sys`, `http` and
// the standard library stay visible. Nothing in one heap refers to another:
// whatever one application has run in another goes through the host by name
// (CallAppFunction), so no script ever holds a reference to another
// application's objects. Host methods are reached through one trampoline
// (script/host_binding.cpp) that hands the call to the plain C++ function
// through HostCall. Texts are widened on their way in and narrowed on their
// way out (script/eight_bit_text.h). Every access from outside runs as one
// protected call (Enter), so no script can reach the fatal handler.
#include "script/engine.h"

#include <pthread.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unordered_set>

#include "documents/dom_tree.h"
#include "duktape.h"
#include "platform/blocking_wait.h"
#include "platform/message_box.h"
#include "report/error_report.h"
#include "script/engine_internal.h"
#include "script/script_call.h"

namespace tovrel {
using namespace engine_internal;

namespace engine_internal {
EngineState& engine = *new EngineState;
}  // namespace engine_internal

namespace {

// --- Accounting allocator --------------------------------------------------------

// Each block carries its size in front so that frees and resizes keep the
// count exact; the header keeps the engine's alignment. Every heap has the
// ceiling of its own, so no application can starve another of memory.
struct alignas(std::max_align_t) BlockHeader {
  size_t size;
};

size_t RoomLeft(const ScriptHeap* heap) {
  return engine.limits.heapLimitBytes - std::min(heap->bytes, engine.limits.heapLimitBytes);
}

void* EngineAlloc(void* udata, duk_size_t size) {
  auto* heap = static_cast<ScriptHeap*>(udata);
  if (engine.failAllocations > 0) {
    --engine.failAllocations;
    return nullptr;
  }
  if (size > RoomLeft(heap)) return nullptr;
  auto* block = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + size));
  if (block == nullptr) return nullptr;
  block->size = size;
  heap->bytes += size;
  return block + 1;
}

void EngineFree(void* udata, void* pointer) {
  if (pointer == nullptr) return;
  auto* heap = static_cast<ScriptHeap*>(udata);
  BlockHeader* block = static_cast<BlockHeader*>(pointer) - 1;
  heap->bytes -= block->size;
  std::free(block);
}

void* EngineRealloc(void* udata, void* pointer, duk_size_t size) {
  if (pointer == nullptr) return EngineAlloc(udata, size);
  if (size == 0) {
    EngineFree(udata, pointer);
    return nullptr;
  }
  auto* heap = static_cast<ScriptHeap*>(udata);
  BlockHeader* block = static_cast<BlockHeader*>(pointer) - 1;
  size_t old = block->size;
  if (size > old && size - old > RoomLeft(heap)) return nullptr;
  auto* grown = static_cast<BlockHeader*>(std::realloc(block, sizeof(BlockHeader) + size));
  if (grown == nullptr) return nullptr;
  grown->size = size;
  heap->bytes = heap->bytes - old + size;
  return grown + 1;
}

// What the fatal handler throws; the outermost entry catches it (see Enter).
struct EngineFatalError {
  std::string message;
};

// Every entry into the engine is protected, so this runs only on a broken
// invariant inside the engine. It must not return, and it must not take the
// reader down: it unwinds to the heap's outermost entry, which gives that
// heap up.
[[noreturn]] void EngineFatal(void*, const char* message) {
  throw EngineFatalError{message != nullptr ? message : "fatal script engine error"};
}

// The script line of the last error ErrorText read; 0 when it named none.
int lastScriptErrorLine = 0;

// The engine's text for the error value on top of the stack (left in place).
std::string ErrorText(duk_context* ctx) {
  std::string text;
  lastScriptErrorLine = 0;
  auto body = [&text](duk_context* c) -> duk_ret_t {
    // The line first: the text replaces the error value with a string.
    if (duk_is_error(c, -1)) {
      duk_get_prop_string(c, -1, "lineNumber");
      if (duk_is_number(c, -1)) lastScriptErrorLine = duk_get_int(c, -1);
      duk_pop(c);
    }
    duk_size_t length = 0;
    const char* chars = duk_safe_to_lstring(c, -1, &length);
    text = NarrowText(chars, length);
    if (lastScriptErrorLine > 0) text += " (line " + std::to_string(lastScriptErrorLine) + ")";
    return 0;
  };
  duk_dup_top(ctx);
  if (Protected(ctx, body, 1, 1) != DUK_EXEC_SUCCESS && text.empty()) text = "Error";
  duk_pop(ctx);
  return text;
}

// The two error callbacks of the engine: its text in an information box,
// then the numbered notice. Every script failure is reported here. A
// failure of an application's top-level code (compiling or running it)
// names the line in its document below 5637; a failed call names it in
// 5483 instead.
void ReportScriptFailure(duk_context* ctx, std::string_view placeApp = {}) {
  platform::ShowMessage(ErrorText(ctx), "", platform::MessageIcon::kInformation, 0,
                        platform::MessageOrigin::kScriptError);
  const std::string place = placeApp.empty() ? std::string() : ScriptLinePlace(placeApp, lastScriptErrorLine);
  if (place.empty()) {
    ReportError(kErrorScript, "Script error");
  } else {
    ReportErrorDetail(kErrorScript, "Script error", place.c_str());
  }
}

// --- Heaps -----------------------------------------------------------------------------

// Heaps given up after a fatal error: their state is unknown, so they are
// neither used nor destroyed (destroying would run their code again). Kept
// where leak checks see them.
std::vector<std::unique_ptr<ScriptHeap>>& Abandoned() {
  static auto* abandoned = new std::vector<std::unique_ptr<ScriptHeap>>;
  return *abandoned;
}

void DestroyHeap(ScriptHeap* heap) {
  if (heap == nullptr || heap->ctx == nullptr || heap->abandoned) return;
  // Whatever the destruction still runs reaches no element and no host method.
  heap->destroying = true;
  heap->records.clear();
  duk_destroy_heap(heap->ctx);
  heap->ctx = nullptr;
}

// Takes the heap out of whichever place owns it; null when nothing does
// (it is being made).
std::unique_ptr<ScriptHeap> Detach(ScriptHeap* heap) {
  std::unique_ptr<ScriptHeap> owned;
  if (engine.reader.get() == heap) return std::move(engine.reader);
  if (engine.spare.get() == heap) return std::move(engine.spare);
  for (auto at = engine.apps.begin(); at != engine.apps.end(); ++at) {
    if (at->second.get() == heap) {
      owned = std::move(at->second);
      engine.apps.erase(at);
      return owned;
    }
  }
  for (auto at = engine.closing.begin(); at != engine.closing.end(); ++at) {
    if (at->get() == heap) {
      owned = std::move(*at);
      engine.closing.erase(at);
      return owned;
    }
  }
  return owned;
}

std::unique_ptr<ScriptHeap> MakeHeap(int* status);

// The heap met a fatal error: it is given up and reported, and the program
// is told which application lost its script so that it can close it. Every
// other heap goes on as it was; the reader's own is made afresh when next needed.
void RecoverFromFatal(ScriptHeap* heap, const std::string& message) {
  const std::string appName = heap->appName;
  heap->abandoned = true;
  heap->records.clear();
  std::unique_ptr<ScriptHeap> owned = Detach(heap);
  // A heap being made is its maker's; the maker sees it abandoned.
  if (owned) Abandoned().push_back(std::move(owned));
  platform::ShowMessage(message, "", platform::MessageIcon::kError);
  ReportError(kErrorInvalidContext, "Invalid script engine context");
  if (!appName.empty() && engine.onFailure) engine.onFailure(appName);
}

// Gives a heap that was deleted while its code ran back once that code has returned.
void ReleaseClosing(ScriptHeap* heap) {
  std::unique_ptr<ScriptHeap> owned = Detach(heap);
  DestroyHeap(owned.get());
}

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
    if (outermost && engine.failNextEntry) {
      engine.failNextEntry = false;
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

// Runs body once on a heap that no script has touched yet (while it is made).
template <typename Body>
bool Setup(ScriptHeap* heap, Body& body) {
  try {
    const bool ok = Protected(heap->ctx, body, 0, 1) == DUK_EXEC_SUCCESS;
    duk_pop(heap->ctx);
    return ok;
  } catch (const EngineFatalError&) {
    heap->abandoned = true;
    return false;
  }
}

duk_ret_t EmptyConstructor(duk_context*) { return 0; }

// getArrayLength(value): the length of an array or a string, 0 for anything else.
duk_ret_t GetArrayLength(duk_context* ctx) {
  if (duk_is_array(ctx, 0) || duk_is_string(ctx, 0)) {
    duk_push_number(ctx, static_cast<double>(duk_get_length(ctx, 0)));
  } else {
    duk_push_int(ctx, 0);
  }
  return 1;
}

// Buffer.prototype.size: the byte count, as applications expect of a buffer.
duk_ret_t BufferSize(duk_context* ctx) {
  duk_push_this(ctx);
  duk_size_t size = 0;
  if (duk_is_buffer_data(ctx, -1)) duk_get_buffer_data(ctx, -1, &size);
  duk_push_number(ctx, static_cast<double>(size));
  return 1;
}

void DefineDataMember(duk_context* ctx, const std::string& member, duk_idx_t valueIndex);

// Getter of a shared global: the value it was defined with.
duk_ret_t SharedGlobalGetter(duk_context* ctx) {
  duk_push_current_function(ctx);
  duk_get_prop_string(ctx, -1, kValueKey);
  return 1;
}

// Setter of a shared global (value, then the name): an object that inherits
// the name and assigns it gets a member of its own; nobody can replace the
// shared value itself.
duk_ret_t SharedGlobalSetter(duk_context* ctx) {
  duk_push_this(ctx);
  PushMainGlobal(ctx);
  const bool onGlobal = duk_strict_equals(ctx, -1, -2) != 0;
  duk_pop(ctx);
  if (onGlobal || !duk_is_object(ctx, -1) || !duk_is_string(ctx, 1)) return 0;
  duk_dup(ctx, 1);
  duk_dup(ctx, 0);
  duk_def_prop(ctx, -3,
               DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_SET_WRITABLE | DUK_DEFPROP_SET_ENUMERABLE |
                   DUK_DEFPROP_SET_CONFIGURABLE);
  return 0;
}

// Defines name on the first global object (at globalIndex) as a shared
// global read through getter (pushed, with magic), never replaced or
// deleted by a script.
void DefineSharedAccessor(duk_context* ctx, duk_idx_t globalIndex, std::string_view name,
                          duk_c_function getter, int nargs, int magic) {
  globalIndex = duk_normalize_index(ctx, globalIndex);
  PushText(ctx, name);
  duk_push_c_function(ctx, getter, nargs);
  duk_set_magic(ctx, -1, magic);
  duk_freeze(ctx, -1);
  duk_push_c_function(ctx, SharedGlobalSetter, 2);
  duk_freeze(ctx, -1);
  duk_def_prop(ctx, globalIndex,
               DUK_DEFPROP_HAVE_GETTER | DUK_DEFPROP_HAVE_SETTER | DUK_DEFPROP_CLEAR_CONFIGURABLE |
                   DUK_DEFPROP_SET_ENUMERABLE | DUK_DEFPROP_FORCE);
}

// Defines name on the first global object (at globalIndex) as a shared
// global holding the value on top (popped).
void DefineSharedGlobal(duk_context* ctx, duk_idx_t globalIndex, std::string_view name) {
  globalIndex = duk_normalize_index(ctx, globalIndex);
  const duk_idx_t value = duk_get_top_index(ctx);
  PushText(ctx, name);
  duk_push_c_function(ctx, SharedGlobalGetter, 0);
  duk_dup(ctx, value);
  duk_put_prop_string(ctx, -2, kValueKey);
  duk_freeze(ctx, -1);
  duk_push_c_function(ctx, SharedGlobalSetter, 2);
  duk_freeze(ctx, -1);
  duk_def_prop(ctx, globalIndex,
               DUK_DEFPROP_HAVE_GETTER | DUK_DEFPROP_HAVE_SETTER | DUK_DEFPROP_CLEAR_CONFIGURABLE |
                   DUK_DEFPROP_SET_ENUMERABLE | DUK_DEFPROP_FORCE);
  duk_pop(ctx);
}

// Pushes the constructor of the host table (and for a singleton its one
// object). Methods, prototype, constructor and singleton are frozen,
// whatever table they come from; element objects themselves stay open.
void PushHostTableValue(duk_context* c, size_t tableIndex) {
  const HostTable& table = *engine.tables[tableIndex];
  duk_push_c_function(c, EmptyConstructor, 0);
  // Kept alive by the stash's cache of host objects, so the address stays its own.
  if (table.kind == HostObjectKind::kClass) HeapOf(c)->hostClasses.insert(duk_get_heapptr(c, -1));
  duk_push_object(c);
  const size_t base = engine.methodBase[tableIndex];
  for (size_t i = 0; i < table.methods.size(); ++i) {
    if (base + i >= engine.methods.size()) (void)duk_error(c, DUK_ERR_ERROR, "too many host methods");
    duk_push_c_function(c, HostTrampoline, DUK_VARARGS);
    duk_set_magic(c, -1, static_cast<duk_int_t>(base + i));
    duk_freeze(c, -1);
    PutTextProperty(c, -2, table.methods[i].name);
  }
  // The app object's chain ends in the first global object, so that an
  // application's code sees every global name (fixed before freezing).
  if (table.kind == HostObjectKind::kClass && &table == &AppClassTable()) {
    PushMainGlobal(c);
    duk_set_prototype(c, -2);
  }
  duk_freeze(c, -1);
  duk_put_prop_string(c, -2, "prototype");
  duk_freeze(c, -1);
  if (table.kind == HostObjectKind::kSingleton) {
    duk_new(c, 0);
    duk_freeze(c, -1);
  }
}

// Getter of a host object's global name (magic: the table's index). The
// object is made on the first read in this heap, so a heap pays only for the
// host objects its application uses; later reads give the same one.
duk_ret_t HostTableGetter(duk_context* ctx) {
  const int index = duk_get_current_magic(ctx);
  if (index < 0 || static_cast<size_t>(index) >= engine.tables.size()) return 0;
  duk_push_heap_stash(ctx);
  duk_get_prop_string(ctx, -1, kHostObjectsKey);
  duk_get_prop_index(ctx, -1, static_cast<duk_uarridx_t>(index));
  if (!duk_is_undefined(ctx, -1)) return 1;
  duk_pop(ctx);
  PushHostTableValue(ctx, static_cast<size_t>(index));
  duk_dup_top(ctx);
  duk_put_prop_index(ctx, -3, static_cast<duk_uarridx_t>(index));
  return 1;
}

// Getter of the app object's own copy of a shared name (given the name by
// the engine): the shared value, which then becomes a member of its own.
// The application's code finds its own copy first, so it may declare a
// function or a variable of any of these names for itself (a global
// function declaration would be refused against a frozen inherited one).
duk_ret_t AppSharedGetter(duk_context* ctx) {
  if (!duk_is_string(ctx, 0)) return 0;
  PushMainGlobal(ctx);
  duk_dup(ctx, 0);
  duk_get_prop(ctx, -2);
  DefineDataMember(ctx, ReadText(ctx, 0), -1);
  return 1;
}

// Setter of the app object's copy (value, then the name): the value replaces it.
duk_ret_t AppSharedSetter(duk_context* ctx) {
  if (duk_is_string(ctx, 1)) DefineDataMember(ctx, ReadText(ctx, 1), 0);
  return 0;
}

// Gives the app object at appIndex a member of its own for every shared
// global (read lazily) and every method of the app class.
void CopySharedNames(duk_context* ctx, duk_idx_t appIndex) {
  appIndex = duk_normalize_index(ctx, appIndex);
  duk_push_c_function(ctx, AppSharedGetter, 1);
  duk_push_c_function(ctx, AppSharedSetter, 2);
  const duk_idx_t getter = duk_get_top_index(ctx) - 1;
  auto lazyCopy = [&](std::string_view name) {
    PushText(ctx, name);
    duk_dup(ctx, getter);
    duk_dup(ctx, getter + 1);
    duk_def_prop(ctx, appIndex,
                 DUK_DEFPROP_HAVE_GETTER | DUK_DEFPROP_HAVE_SETTER | DUK_DEFPROP_SET_CONFIGURABLE |
                     DUK_DEFPROP_SET_ENUMERABLE | DUK_DEFPROP_FORCE);
  };
  lazyCopy("getArrayLength");
  for (const HostTable* table : engine.tables) lazyCopy(table->name);
  duk_pop_2(ctx);
  for (const HostMethod& method : AppClassTable().methods) {
    PushText(ctx, method.name);
    PushText(ctx, method.name);
    duk_get_prop(ctx, appIndex);
    duk_def_prop(ctx, appIndex,
                 DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_SET_WRITABLE | DUK_DEFPROP_SET_ENUMERABLE |
                     DUK_DEFPROP_SET_CONFIGURABLE);
  }
}

// What the engine has beyond what applications are offered: its own object
// (raw engine calls), CBOR (whose decoder turns any bytes into a string,
// forging engine-internal keys), the text codecs, the timer and the plain
// buffer makers. Each is removed from the global object at globalIndex.
void RemoveEngineExtras(duk_context* ctx, duk_idx_t globalIndex) {
  globalIndex = duk_normalize_index(ctx, globalIndex);
  for (const char* name : {"Duktape", "CBOR", "TextEncoder", "TextDecoder", "performance"}) {
    duk_del_prop_string(ctx, globalIndex, name);
  }
  duk_get_prop_string(ctx, globalIndex, "Uint8Array");
  for (const char* name : {"allocPlain", "plainOf"}) duk_del_prop_string(ctx, -1, name);
  duk_pop(ctx);
}

// Buffer.prototype.size on the Buffer of the global object at globalIndex.
void AddBufferSize(duk_context* ctx, duk_idx_t globalIndex) {
  globalIndex = duk_normalize_index(ctx, globalIndex);
  duk_get_prop_string(ctx, globalIndex, "Buffer");
  duk_get_prop_string(ctx, -1, "prototype");
  duk_push_string(ctx, "size");
  duk_push_c_function(ctx, BufferSize, 0);
  duk_def_prop(ctx, -3, DUK_DEFPROP_HAVE_GETTER | DUK_DEFPROP_SET_CONFIGURABLE);
  duk_pop_2(ctx);
}

// The library beyond the language's own objects. 0 on success.
int LoadLibrary(ScriptHeap* heap) {
  auto body = [](duk_context* c) -> duk_ret_t {
    duk_push_global_object(c);
    RemoveEngineExtras(c, -1);
    AddBufferSize(c, -1);
    // Kept in the stash: once the application runs, the global object is `app`.
    duk_push_heap_stash(c);
    duk_push_global_object(c);
    duk_put_prop_string(c, -2, kMainGlobalKey);
    duk_push_bare_object(c);
    duk_put_prop_string(c, -2, kElementsKey);
    duk_push_bare_object(c);
    duk_put_prop_string(c, -2, kHostObjectsKey);
    duk_pop(c);
    duk_push_c_function(c, GetArrayLength, 1);
    DefineSharedGlobal(c, -2, "getArrayLength");
    duk_pop(c);
    return 0;
  };
  return Setup(heap, body) ? 0 : 1;
}

// Gives the first global object the host table's name, its object made on
// the first read (HostTableGetter).
int RegisterTable(ScriptHeap* heap, const HostTable& table) {
  if (heap == nullptr || heap->ctx == nullptr || table.name == nullptr) return 1;
  size_t index = 0;
  while (index < engine.tables.size() && engine.tables[index] != &table) ++index;
  if (index == engine.tables.size()) return 1;
  auto body = [&table, index](duk_context* c) -> duk_ret_t {
    PushMainGlobal(c);
    DefineSharedAccessor(c, -1, table.name, HostTableGetter, 0, static_cast<int>(index));
    duk_pop(c);
    return 0;
  };
  return Setup(heap, body) ? 0 : 1;
}

// Makes a heap with the library and every host table. Null (with *status
// the code, already reported for a context that could not be made) on failure.
std::unique_ptr<ScriptHeap> MakeHeap(int* status) {
  struct Making {
    Making() { ++engine.makingHeaps; }
    ~Making() { --engine.makingHeaps; }
  } making;
  auto heap = std::make_unique<ScriptHeap>();
  heap->ctx = duk_create_heap(EngineAlloc, EngineRealloc, EngineFree, heap.get(), EngineFatal);
  if (heap->ctx == nullptr) {
    *status = kErrorInvalidContext;
    return nullptr;
  }
  if (LoadLibrary(heap.get()) != 0) ReportError(kErrorLoadLibrary, "LoadLibrary_All failed");
  engine.building = heap.get();
  *status = RegisterHostTables(engine.tables);
  engine.building = nullptr;
  if (*status != 0 || heap->abandoned) {
    if (heap->abandoned) Abandoned().push_back(std::move(heap));
    else DestroyHeap(heap.get());
    if (*status == 0) *status = kErrorInvalidContext;
    return nullptr;
  }
  return heap;
}

// The reader's own heap (compiling, syntax checks, tools), made on its first
// use: a start that runs its application from the store compiles nothing,
// so the heap it would cost is not made before the first frame.
ScriptHeap* ReaderHeap() {
  if (!engine.running) return nullptr;
  if (!engine.reader) {
    int status = 0;
    engine.reader = MakeHeap(&status);
    if (!engine.reader && status == kErrorInvalidContext)
      ReportError(kErrorInvalidContext, "Invalid script engine context");
  }
  return engine.reader.get();
}

// The heap of application appName; null when it has none.
ScriptHeap* AppHeap(std::string_view appName) {
  auto found = engine.apps.find(appName);
  return found != engine.apps.end() ? found->second.get() : nullptr;
}

// True when the value at index is a constructor the reader made for a host
// class in this heap (known natively, nothing a script could copy).
bool IsHostClass(duk_context* ctx, duk_idx_t index) {
  const ScriptHeap* heap = HeapOf(ctx);
  return heap != nullptr && heap->hostClasses.count(duk_get_heapptr(ctx, index)) != 0;
}

// Constructs the host class named type and binds it to node; pushes the
// object, or undefined after reporting 5164.
void PushElementObject(duk_context* ctx, std::string_view type, DomNode* node) {
  ScriptHeap* heap = HeapOf(ctx);
  PushMainGlobal(ctx);
  PushText(ctx, type);
  duk_get_prop(ctx, -2);
  duk_remove(ctx, -2);
  const bool isHostClass = duk_is_function(ctx, -1) && IsHostClass(ctx, -1);
  if (!isHostClass) {
    duk_pop(ctx);
    ReportError(5164, "Invalid object type");
    duk_push_undefined(ctx);
    return;
  }
  auto construct = [](duk_context* c) -> duk_ret_t {
    duk_new(c, 0);
    return 1;
  };
  if (Protected(ctx, construct, 1, 1) != DUK_EXEC_SUCCESS || !duk_is_object(ctx, -1)) {
    duk_pop(ctx);
    ReportError(5164, "Can't create object");
    duk_push_undefined(ctx);
    return;
  }
  heap->records[duk_get_heapptr(ctx, -1)] = node;
}

// Replaces the lazy member named member of the app object with a data property.
void DefineDataMember(duk_context* ctx, const std::string& member, duk_idx_t valueIndex) {
  valueIndex = duk_normalize_index(ctx, valueIndex);
  duk_push_global_object(ctx);
  PushText(ctx, member);
  duk_dup(ctx, valueIndex);
  duk_def_prop(ctx, -3,
               DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_SET_WRITABLE | DUK_DEFPROP_SET_ENUMERABLE |
                   DUK_DEFPROP_SET_CONFIGURABLE | DUK_DEFPROP_FORCE);
  duk_pop(ctx);
}

// Getter of every lazy element member, given the member's name by the engine:
// the first read makes the element object, kept in the heap stash for the
// heap's life (see ScriptHeap::records), so however often a script calls the
// getter (with whatever name) it gets the one object of that name, and only
// for a name an element of its own document bears.
duk_ret_t ElementGetter(duk_context* ctx) {
  ScriptHeap* heap = HeapOf(ctx);
  // An application deleted while its code still runs: its nodes are gone.
  if (heap == nullptr || heap->closing || heap->destroying || heap->appElement == nullptr) return 0;
  if (!duk_is_string(ctx, 0)) return 0;
  const std::string member = ReadText(ctx, 0);
  duk_push_heap_stash(ctx);
  duk_get_prop_string(ctx, -1, kElementsKey);
  duk_dup(ctx, 0);
  duk_get_prop(ctx, -2);
  if (!duk_is_object(ctx, -1)) {
    duk_pop(ctx);
    DomNode* element = FindElementByName(heap->appElement, member);
    if (element == nullptr || element->nameLength > kNameCapacity) return 0;
    PushElementObject(ctx, element->nameView(), element);
    if (duk_is_undefined(ctx, -1)) return 1;
    duk_dup(ctx, 0);
    duk_dup(ctx, -2);
    duk_put_prop(ctx, -4);
  }
  DefineDataMember(ctx, member, -1);
  return 1;
}

// Setter of every lazy element member (value, then the member's name): the
// assigned value replaces it.
duk_ret_t ElementSetter(duk_context* ctx) {
  if (duk_is_string(ctx, 1)) DefineDataMember(ctx, ReadText(ctx, 1), 0);
  return 0;
}

// Every `name` below appElement that a lookup would bind to this element (the
// first in document order), in document order.
void CollectElementNames(DomNode* appElement, std::vector<std::string>* names) {
  std::set<std::string> seen;
  DomNode* node = GetFirstChild(appElement);
  while (node != nullptr) {
    if (node->kind == NodeKind::kElement) {
      if (DomNode* attribute = FindAttribute(node, "name"); attribute != nullptr) {
        std::string name(attribute->textView());
        // The walk is the lookup's own, so the first element bearing a text
        // name the lookup can read is the one it binds; anything else is
        // asked of the lookup itself.
        const bool plain = attribute->valueType == ValueType::kText && name.size() < kElementNameValueCapacity;
        if (!name.empty() && seen.insert(name).second &&
            (plain || FindElementByName(appElement, name) == node)) {
          names->push_back(name);
        }
      }
    }
    // Depth first: down, else along, else up and along.
    if (node->firstChild != nullptr) {
      node = node->firstChild;
      continue;
    }
    while (node != nullptr && node != appElement && node->nextSibling == nullptr) node = node->parent;
    if (node == nullptr || node == appElement) break;
    node = node->nextSibling;
  }
}

// The lowest address the engine's C recursion may reach on this thread:
// enough of the stack is kept for raising the RangeError itself, whatever the
// build's frame sizes (sanitizers make them several times larger).
constexpr uintptr_t kNativeStackReserveBytes = 1024 * 1024;

uintptr_t NativeStackFloor() {
  thread_local uintptr_t floor = 0;
  if (floor != 0) return floor;
  pthread_attr_t attributes;
  void* low = nullptr;
  size_t size = 0;
  if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
    if (pthread_attr_getstack(&attributes, &low, &size) != 0) size = 0;
    pthread_attr_destroy(&attributes);
  }
  const auto base = reinterpret_cast<uintptr_t>(low);
  floor = size > 2 * kNativeStackReserveBytes ? base + kNativeStackReserveBytes : base + size / 2;
  if (floor == 0) floor = 1;
  return floor;
}

}  // namespace

extern "C" int tovrel_duk_exec_timeout_check(void*) {
  return engine.callDepth > 0 && Clock::now() >= engine.deadline ? 1 : 0;
}

extern "C" int tovrel_duk_native_stack_check(void) {
  return reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < NativeStackFloor() ? 1 : 0;
}

// --- Engine lifetime ---------------------------------------------------------------

namespace {

// A wait on the user or on a server begins: the clock stops, and the reader,
// which would sit idle, makes the next application's heap meanwhile (a reply
// arrives in the socket's buffer all the same), so that invoking it, often
// what the reply or the user asks for next, costs that much less.
void WaitBegins() {
  PauseScriptClock();
  if (std::this_thread::get_id() == engine.thread) PrepareSpareHeap();
}

void InstallClockHooks() {
  platform::SetBlockingWaitHooks({WaitBegins, ResumeScriptClock});
}

}  // namespace

int StartScriptEngine(std::span<const HostTable* const> tables, const EngineLimits& limits) {
  if (engine.running) return 0;
  // Engine start: limits that leave no usable engine.
  if (limits.timeLimitMs <= 0 || limits.heapLimitBytes < kMinimumHeapLimitBytes) {
    ReportError(kErrorMissingEngine, "Missing or invalid script engine");
    return kErrorMissingEngine;
  }
  engine.limits = limits;
  engine.tables.assign(tables.begin(), tables.end());
  engine.methods.clear();
  engine.methodBase.clear();
  for (const HostTable* table : tables) {
    engine.methodBase.push_back(engine.methods.size());
    if (table == nullptr) continue;
    for (const HostMethod& method : table->methods) {
      if (engine.methods.size() >= kMaxHostMethods) break;
      engine.methods.push_back(&method);
    }
  }
  // The first heap made is the start application's (the spare it takes), so
  // an engine that cannot make one fails here; the reader's own comes when
  // first needed (ReaderHeap).
  int status = 0;
  engine.spare = MakeHeap(&status);
  if (!engine.spare) {
    if (status == kErrorInvalidContext) ReportError(kErrorInvalidContext, "Invalid script engine context");
    return status;
  }
  engine.running = true;
  engine.thread = std::this_thread::get_id();
  InstallClockHooks();
  return 0;
}

void StopScriptEngine() {
  if (!engine.running) return;
  engine.running = false;
  for (auto& [name, heap] : engine.apps) DestroyHeap(heap.get());
  engine.apps.clear();
  for (auto& heap : engine.closing) DestroyHeap(heap.get());
  engine.closing.clear();
  DestroyHeap(engine.spare.get());
  engine.spare.reset();
  DestroyHeap(engine.reader.get());
  engine.reader.reset();
  engine.callDepth = 0;
  engine.callers.clear();
  platform::SetBlockingWaitHooks({});
}

bool IsScriptEngineRunning() { return engine.running; }

void SetEngineLimits(const EngineLimits& limits) {
  if (limits.timeLimitMs > 0) engine.limits.timeLimitMs = limits.timeLimitMs;
  if (limits.heapLimitBytes >= kMinimumHeapLimitBytes) engine.limits.heapLimitBytes = limits.heapLimitBytes;
}

size_t EngineHeapBytesInUse() {
  size_t total = 0;
  auto add = [&total](const ScriptHeap* heap) {
    if (heap != nullptr && !heap->abandoned) total += heap->bytes;
  };
  add(engine.reader.get());
  add(engine.spare.get());
  for (const auto& [name, heap] : engine.apps) add(heap.get());
  for (const auto& heap : engine.closing) add(heap.get());
  return total;
}

size_t EngineHeapBytesInUse(std::string_view appName) {
  const ScriptHeap* heap = AppHeap(appName);
  return heap != nullptr ? heap->bytes : 0;
}

void PrepareSpareHeap() {
  // Never while a heap is being made (a box it shows may wait on the user).
  if (!engine.running || engine.spare || engine.makingHeaps > 0) return;
  int status = 0;
  engine.spare = MakeHeap(&status);
}

void FailNextEngineAllocations(int count) { engine.failAllocations = count; }

void FailNextEngineEntry() { engine.failNextEntry = true; }

void SetEngineFailureHandler(std::function<void(std::string_view appName)> handler) {
  engine.onFailure = std::move(handler);
}

uint32_t EngineVersion() {
  // The dump format follows the engine's version, byte order and pointer width;
  // the revision counts changes in how sources are read (revision 1: every
  // source byte is one character), since older code means other characters.
  constexpr uint32_t kSourceRevision = 1;
  const uint16_t probe = 1;
  const bool littleEndian = *reinterpret_cast<const uint8_t*>(&probe) == 1;
  return static_cast<uint32_t>(DUK_VERSION) * 1000u + kSourceRevision * 100u + (littleEndian ? 10u : 20u) +
         static_cast<uint32_t>(sizeof(void*));
}

std::string CallerAppName() { return engine.callers.empty() ? std::string() : engine.callers.back()->appName; }

void CollectGarbage() {
  auto body = [](duk_context* c) -> duk_ret_t {
    duk_gc(c, 0);
    return 0;
  };
  Enter(engine.reader.get(), body);
  std::vector<ScriptHeap*> heaps;
  for (const auto& [name, heap] : engine.apps) heaps.push_back(heap.get());
  for (ScriptHeap* heap : heaps) Enter(heap, body);
}

// --- Registry operations that need the engine ----------------------------------------

int RegisterHostObject(const HostTable& table) {
  if (table.kind != HostObjectKind::kSingleton) return 1;
  return RegisterTable(engine.building ? engine.building : ReaderHeap(), table);
}

int RegisterHostClass(const HostTable& table) {
  if (table.kind != HostObjectKind::kClass) return 1;
  return RegisterTable(engine.building ? engine.building : ReaderHeap(), table);
}

int CreateAppObject(std::string_view appName, DomNode* appElement) {
  if (!engine.running || appName.empty() || appElement == nullptr) return 1;
  // A new object replaces an older one of the same name, as a new global member would.
  DeleteAppObject(appName);
  std::vector<std::string> names;
  CollectElementNames(appElement, &names);
  std::unique_ptr<ScriptHeap> heap = std::move(engine.spare);
  int status = 0;
  if (!heap) heap = MakeHeap(&status);
  if (!heap) return 1;
  heap->appName.assign(appName);
  heap->appElement = appElement;
  ScriptHeap* made = heap.get();
  auto body = [&](duk_context* c) -> duk_ret_t {
    PushMainGlobal(c);                          // [global]
    duk_get_prop_string(c, -1, "app");          // [global App]
    if (!duk_is_function(c, -1) || !IsHostClass(c, -1)) return duk_error(c, DUK_ERR_TYPE_ERROR, "no app class");
    duk_new(c, 0);                               // [global app]
    const duk_idx_t app = duk_get_top_index(c);
    CopySharedNames(c, app);
    // One getter and one setter serve every element name.
    duk_push_c_function(c, ElementGetter, 1);
    duk_push_c_function(c, ElementSetter, 2);
    const duk_idx_t getter = duk_get_top_index(c) - 1;
    for (const std::string& name : names) {
      PushText(c, name);
      duk_dup(c, getter);
      duk_dup(c, getter + 1);
      duk_def_prop(c, app,
                   DUK_DEFPROP_HAVE_GETTER | DUK_DEFPROP_HAVE_SETTER | DUK_DEFPROP_SET_CONFIGURABLE |
                       DUK_DEFPROP_SET_ENUMERABLE | DUK_DEFPROP_FORCE);
    }
    duk_pop_2(c);
    // Its own name reaches it from its code; nothing else of any other
    // application exists in this heap.
    duk_dup(c, app);
    DefineSharedGlobal(c, -3, appName);
    made->records[duk_get_heapptr(c, app)] = appElement;
    // Nothing more is planted on the first global object.
    duk_get_prop_string(c, -2, "Object");
    duk_get_prop_string(c, -1, "preventExtensions");
    duk_dup(c, -4);
    duk_call(c, 1);
    duk_pop_2(c);
    // The application's top-level code and undeclared names land on `app`.
    duk_set_global_object(c);
    duk_pop(c);
    return 0;
  };
  if (!Enter(made, body)) {
    if (made->abandoned) {
      if (heap) Abandoned().push_back(std::move(heap));
    } else {
      DestroyHeap(made);
    }
    return 1;
  }
  engine.apps.emplace(std::string(appName), std::move(heap));
  return 0;
}

void DeleteAppObject(std::string_view appName) {
  auto found = engine.apps.find(appName);
  if (found == engine.apps.end()) return;
  std::unique_ptr<ScriptHeap> heap = std::move(found->second);
  engine.apps.erase(found);
  // Its code may still be running (it deleted itself, or a host method it
  // called did): its objects reach nothing from now on, and the heap goes
  // when that code returns.
  if (heap->entryDepth > 0) {
    heap->closing = true;
    heap->records.clear();
    engine.closing.push_back(std::move(heap));
    return;
  }
  DestroyHeap(heap.get());
}

bool HasAppObject(std::string_view appName) { return AppHeap(appName) != nullptr; }

DomNode* GetAppObjectRecord(std::string_view appName) {
  const ScriptHeap* heap = AppHeap(appName);
  return heap != nullptr ? heap->appElement : nullptr;
}

bool IsAppObjectInCall(std::string_view appName) {
  // Only its own code reaches its objects, so a host method on one of them
  // runs inside an entry into its heap.
  const ScriptHeap* heap = AppHeap(appName);
  return heap != nullptr && heap->entryDepth > 0;
}

// --- Compiling, running, calling ---------------------------------------------------------

int CompileProgram(std::string_view text, std::vector<char>* byteCode, std::string_view appName) {
  byteCode->clear();
  if (!engine.running) return 1;
  bool compiled = false;
  auto body = [&](duk_context* c) -> duk_ret_t {
    auto compile = [&](duk_context* cc) -> duk_ret_t {
      PushText(cc, text);
      duk_push_string(cc, "script");
      duk_compile(cc, 0);
      duk_dump_function(cc);
      duk_size_t size = 0;
      const char* data = static_cast<const char*>(duk_get_buffer(cc, -1, &size));
      byteCode->assign(data, data + size);
      return 0;
    };
    compiled = Protected(c, compile) == DUK_EXEC_SUCCESS;
    if (!compiled) ReportScriptFailure(c, appName);
    duk_pop(c);
    return 0;
  };
  if (!Enter(ReaderHeap(), body) || !compiled) {
    byteCode->clear();
    return 1;
  }
  return 0;
}

bool CheckScriptSyntax(std::string_view text, ScriptSyntaxError* error) {
  *error = ScriptSyntaxError{};
  if (!engine.running) {
    error->message = "the script engine is not running";
    return false;
  }
  bool compiled = false;
  auto body = [&](duk_context* c) -> duk_ret_t {
    auto compile = [&](duk_context* cc) -> duk_ret_t {
      PushText(cc, text);
      duk_push_string(cc, "script");
      duk_compile(cc, 0);
      return 0;
    };
    compiled = Protected(c, compile) == DUK_EXEC_SUCCESS;
    if (compiled) return 0;
    auto read = [error](duk_context* cc) -> duk_ret_t {
      duk_size_t length = 0;
      const char* chars = duk_safe_to_lstring(cc, -1, &length);
      error->message = NarrowText(chars, length);
      if (duk_is_error(cc, -1)) {
        duk_get_prop_string(cc, -1, "lineNumber");
        if (duk_is_number(cc, -1)) error->line = duk_get_int(cc, -1);
        duk_pop(cc);
      }
      return 0;
    };
    duk_dup_top(c);
    Protected(c, read, 1, 1);
    return 0;
  };
  if (Enter(ReaderHeap(), body) && compiled) return true;
  if (error->message.empty()) error->message = "Error";
  // The compiler names the line in its message: " (line N)" at the end.
  constexpr std::string_view kLineMark = " (line ";
  size_t mark = error->message.rfind(kLineMark);
  if (mark != std::string::npos && error->message.ends_with(")")) {
    std::string digits = error->message.substr(mark + kLineMark.size(),
                                               error->message.size() - mark - kLineMark.size() - 1);
    bool numeric = !digits.empty() && digits.size() < 9 &&
                   digits.find_first_not_of("0123456789") == std::string::npos;
    if (numeric) {
      if (error->line == 0) error->line = std::stoi(digits);
      error->message.resize(mark);
    }
  }
  return false;
}

namespace {

// Runs code(ctx) in the heap with its global object (the app object, or the
// reader's own global) on the stack, with the time limit armed; failures are
// reported (naming the line in placeApp's document when given). *failed
// tells whether code failed; false when the heap could not be entered.
template <typename Code>
bool RunInHeap(ScriptHeap* heap, Code& code, bool* failed, std::string_view placeApp = {}) {
  *failed = false;
  auto body = [&](duk_context* c) -> duk_ret_t {
    ScriptCallScope scope;
    duk_push_global_object(c);
    *failed = Protected(c, code, 1, 1) != DUK_EXEC_SUCCESS;
    if (*failed) ReportScriptFailure(c, placeApp);
    duk_pop(c);
    return 0;
  };
  return Enter(heap, body);
}

}  // namespace

int RunProgram(std::span<const char> byteCode, std::string_view appName) {
  ScriptHeap* heap = AppHeap(appName);
  if (heap == nullptr || byteCode.empty()) return 1;
  bool failed = false;
  auto code = [byteCode](duk_context* t) -> duk_ret_t {
    void* data = duk_push_fixed_buffer(t, byteCode.size());
    std::memcpy(data, byteCode.data(), byteCode.size());
    duk_load_function(t);
    duk_call(t, 0);
    return 0;
  };
  return RunInHeap(heap, code, &failed, appName) && !failed ? 0 : 1;
}

int LastScriptErrorLine() { return lastScriptErrorLine; }

CallOutcome CallAppFunction(std::string_view appName, std::string_view functionName) {
  ScriptHeap* heap = AppHeap(appName);
  if (heap == nullptr) return CallOutcome::kNoApplication;
  CallOutcome outcome = CallOutcome::kCalled;
  bool failed = false;
  // On the stack: [app]. Calls app[functionName]() when the member exists.
  auto call = [&](duk_context* t) -> duk_ret_t {
    PushText(t, functionName);
    if (!duk_has_prop(t, -2)) {
      outcome = CallOutcome::kNoFunction;
      return 0;
    }
    PushText(t, functionName);
    duk_get_prop(t, -2);
    duk_dup(t, -2);
    duk_call_method(t, 0);
    return 0;
  };
  if (!RunInHeap(heap, call, &failed) || failed) return CallOutcome::kFailed;
  return outcome;
}

bool EvaluateText(std::string_view appName, std::string_view text, std::string* result) {
  if (!engine.running) return false;
  ScriptHeap* heap = appName.empty() ? ReaderHeap() : AppHeap(appName);
  if (heap == nullptr) return false;
  std::string value;
  bool failed = false;
  auto code = [&](duk_context* t) -> duk_ret_t {
    PushText(t, text);
    duk_push_string(t, "eval");
    duk_compile(t, DUK_COMPILE_EVAL);
    duk_call(t, 0);
    duk_size_t length = 0;
    const char* chars = duk_safe_to_lstring(t, -1, &length);
    value = NarrowText(chars, length);
    return 0;
  };
  if (!RunInHeap(heap, code, &failed) || failed) return false;
  if (result != nullptr) *result = value;
  return true;
}

}  // namespace tovrel
