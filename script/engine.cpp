// The engine adapter: everything that knows the engine behind the reader.
//
// One heap serves the whole run. Each application gets its own engine thread
// whose global object is the application's `app` object; that object's
// prototype chain ends in the main global object, so the script's own
// functions and variables become members of `app` while `sys`, `http` and the
// standard library stay visible. Host methods are reached through one
// trampoline (script/host_binding.cpp) that hands the call to the plain C++
// function through HostCall. Texts are widened on their way in and narrowed
// on their way out (script/eight_bit_text.h). Every access from outside runs
// as one protected call (Enter), so no script can reach the fatal handler.
#include "script/engine.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>

#include "documents/dom_tree.h"
#include "duktape.h"
#include "platform/blocking_wait.h"
#include "platform/message_box.h"
#include "script/engine_internal.h"
#include "script/error_report.h"

namespace tovrel {
using namespace engine_internal;

namespace engine_internal {
EngineState engine;
}  // namespace engine_internal

namespace {

// --- Accounting allocator --------------------------------------------------------

// Each block carries its size in front so that frees and resizes keep the
// count exact; the header keeps the engine's alignment.
struct alignas(std::max_align_t) BlockHeader {
  size_t size;
};

void* EngineAlloc(void*, duk_size_t size) {
  if (engine.failAllocations > 0) {
    --engine.failAllocations;
    return nullptr;
  }
  if (size > engine.limits.heapLimitBytes - std::min(engine.heapBytes, engine.limits.heapLimitBytes)) {
    return nullptr;
  }
  auto* block = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + size));
  if (block == nullptr) return nullptr;
  block->size = size;
  engine.heapBytes += size;
  return block + 1;
}

void EngineFree(void*, void* pointer) {
  if (pointer == nullptr) return;
  BlockHeader* block = static_cast<BlockHeader*>(pointer) - 1;
  engine.heapBytes -= block->size;
  std::free(block);
}

void* EngineRealloc(void* udata, void* pointer, duk_size_t size) {
  if (pointer == nullptr) return EngineAlloc(udata, size);
  if (size == 0) {
    EngineFree(udata, pointer);
    return nullptr;
  }
  BlockHeader* block = static_cast<BlockHeader*>(pointer) - 1;
  size_t old = block->size;
  if (size > old && size - old > engine.limits.heapLimitBytes -
                                     std::min(engine.heapBytes, engine.limits.heapLimitBytes)) {
    return nullptr;
  }
  auto* grown = static_cast<BlockHeader*>(std::realloc(block, sizeof(BlockHeader) + size));
  if (grown == nullptr) return nullptr;
  grown->size = size;
  engine.heapBytes = engine.heapBytes - old + size;
  return grown + 1;
}

// What the fatal handler throws; the outermost entry catches it (see Enter).
struct EngineFatalError {
  std::string message;
};

// Every entry into the engine is protected, so this runs only on a broken
// invariant inside the engine. It must not return, and it must not take the
// reader down: it unwinds to the outermost entry, which gives the heap up.
[[noreturn]] void EngineFatal(void*, const char* message) {
  throw EngineFatalError{message != nullptr ? message : "fatal script engine error"};
}

// The engine's text for the error value on top of the stack (left in place).
std::string ErrorText(duk_context* ctx) {
  std::string text;
  auto body = [&text](duk_context* c) -> duk_ret_t {
    duk_size_t length = 0;
    const char* chars = duk_safe_to_lstring(c, -1, &length);
    text = NarrowText(chars, length);
    if (duk_is_error(c, -1)) {
      duk_get_prop_string(c, -1, "lineNumber");
      if (duk_is_number(c, -1)) text += " (line " + std::to_string(duk_get_int(c, -1)) + ")";
      duk_pop(c);
    }
    return 0;
  };
  duk_dup_top(ctx);
  if (Protected(ctx, body, 1, 1) != DUK_EXEC_SUCCESS && text.empty()) text = "Error";
  duk_pop(ctx);
  return text;
}

// The two error callbacks of the engine: its text in an information box,
// then the numbered notice.
void ReportScriptFailure(duk_context* ctx) {
  platform::ShowMessage(ErrorText(ctx), "", platform::MessageIcon::kInformation, 0,
                        platform::MessageOrigin::kScriptError);
  ReportError(kErrorScript, "Script error");
}

// The heap met a fatal error: it is given up,
// a new one is started with the same tables, and the program is told so
// that it can drop the application that was running.
void RecoverFromFatal(const std::string& message) {
  // Given up: its state is unknown, so it is neither used nor destroyed
  // (destroying would run its code again). Kept where leak checks see it.
  static auto* abandoned = new std::vector<duk_context*>;
  abandoned->push_back(engine.heap);
  engine.heap = nullptr;
  engine.active = nullptr;
  engine.callDepth = 0;
  engine.entryDepth = 0;
  engine.heapBytes = 0;  // the abandoned heap's blocks are never freed or counted again
  engine.liveApps.clear();
  engine.inCall.clear();
  engine.threads.clear();
  engine.running.clear();
  platform::ShowMessage(message, "", platform::MessageIcon::kError);
  ReportError(kErrorInvalidContext, "Invalid script engine context");
  std::vector<const HostTable*> tables = engine.tables;
  StartScriptEngine(tables, engine.limits);
  if (engine.onFailure) engine.onFailure();
}

// Runs body(ctx) as the one protected call of an access to the engine from
// outside it: nothing touches the engine outside a protected call, so no
// error of any script can reach the fatal handler. Should the handler run all
// the same, the outermost entry recovers instead of the reader aborting.
// Body's own result is popped. True when body returned normally.
template <typename Body>
bool Enter(duk_context* ctx, Body& body) {
  const bool outermost = engine.entryDepth == 0;
  ++engine.entryDepth;
  bool ok = false;
  try {
    if (outermost && engine.failNextEntry) {
      engine.failNextEntry = false;
      duk_fatal(ctx, "engine failure (test)");
    }
    ok = Protected(ctx, body, 0, 1) == DUK_EXEC_SUCCESS;
    duk_pop(ctx);
  } catch (const EngineFatalError& failure) {
    --engine.entryDepth;
    if (!outermost) throw;
    RecoverFromFatal(failure.message);
    return false;
  }
  --engine.entryDepth;
  return ok;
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

// Getter of a shared global: the value it was defined with.
duk_ret_t SharedGlobalGetter(duk_context* ctx) {
  duk_push_current_function(ctx);
  duk_get_prop_string(ctx, -1, kValueKey);
  return 1;
}

// Setter of a shared global. An application's code that assigns the name
// (`var table = ...` in its scope) makes a member of its own `app` object,
// which then hides the shared one for that application only; nobody can
// replace the shared value itself.
duk_ret_t SharedGlobalSetter(duk_context* ctx) {
  duk_push_this(ctx);
  PushMainGlobal(ctx);
  const bool onGlobal = duk_strict_equals(ctx, -1, -2) != 0;
  duk_pop(ctx);
  if (onGlobal || !duk_is_object(ctx, -1)) return 0;
  duk_push_current_function(ctx);
  duk_get_prop_string(ctx, -1, kNameKey);
  duk_remove(ctx, -2);
  duk_dup(ctx, 0);
  duk_def_prop(ctx, -3,
               DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_SET_WRITABLE | DUK_DEFPROP_SET_ENUMERABLE |
                   DUK_DEFPROP_SET_CONFIGURABLE);
  return 0;
}

// Getter of an application's own name: its `app` object, for that
// application's code alone (the look-up starts at its own app object, which
// is then `this`). Any other application reads undefined, so none can reach
// into another's functions and variables and plant code that it would run.
duk_ret_t OwnAppGetter(duk_context* ctx) {
  duk_push_current_function(ctx);
  duk_get_prop_string(ctx, -1, kValueKey);
  duk_push_this(ctx);
  if (!duk_strict_equals(ctx, -1, -2)) duk_push_undefined(ctx);
  return 1;
}

enum class SharedReach { kEveryApplication, kOwnApplication };

// Defines name on the main global object (at globalIndex) as a shared global
// holding the value on top (popped): readable by every application (or, for
// an app object, by its own application), never replaced or deleted by a
// script. Redefines an earlier one.
void DefineSharedGlobal(duk_context* ctx, duk_idx_t globalIndex, std::string_view name,
                        SharedReach reach = SharedReach::kEveryApplication) {
  globalIndex = duk_normalize_index(ctx, globalIndex);
  const duk_idx_t value = duk_get_top_index(ctx);
  PushText(ctx, name);
  duk_push_c_function(ctx, reach == SharedReach::kOwnApplication ? OwnAppGetter : SharedGlobalGetter, 0);
  duk_dup(ctx, value);
  duk_put_prop_string(ctx, -2, kValueKey);
  duk_freeze(ctx, -1);
  duk_push_c_function(ctx, SharedGlobalSetter, 1);
  PushText(ctx, name);
  duk_put_prop_string(ctx, -2, kNameKey);
  duk_freeze(ctx, -1);
  duk_def_prop(ctx, globalIndex,
               DUK_DEFPROP_HAVE_GETTER | DUK_DEFPROP_HAVE_SETTER | DUK_DEFPROP_CLEAR_CONFIGURABLE |
                   DUK_DEFPROP_SET_ENUMERABLE | DUK_DEFPROP_FORCE);
  duk_pop(ctx);
}

// Gives the app object at appIndex a member of its own for every shared
// global and every method of the app class, holding the same value. The
// application's code finds its own copy first, so it may declare a
// function or a variable of any of these names for itself (a global
// function declaration would be refused against a frozen inherited one).
void CopySharedNames(duk_context* ctx, duk_idx_t appIndex) {
  appIndex = duk_normalize_index(ctx, appIndex);
  auto copy = [&](std::string_view name) {
    PushText(ctx, name);
    PushText(ctx, name);
    duk_get_prop(ctx, appIndex);
    duk_def_prop(ctx, appIndex,
                 DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_SET_WRITABLE | DUK_DEFPROP_SET_ENUMERABLE |
                     DUK_DEFPROP_SET_CONFIGURABLE);
  };
  for (const std::string& name : engine.sharedNames) copy(name);
  for (const HostMethod& method : AppClassTable().methods) copy(method.name);
}

// Removes a shared global defined by DefineSharedGlobal.
void DeleteSharedGlobal(duk_context* ctx, duk_idx_t globalIndex, std::string_view name) {
  globalIndex = duk_normalize_index(ctx, globalIndex);
  PushText(ctx, name);
  duk_def_prop(ctx, globalIndex, DUK_DEFPROP_SET_CONFIGURABLE | DUK_DEFPROP_FORCE);
  PushText(ctx, name);
  duk_del_prop(ctx, globalIndex);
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

// Freezes the language's objects reachable from the global object at
// globalIndex: each of its values and that value's prototype object, and
// the global's own names. Every application has a set of its own, so the
// reader's set (behind the host objects) is nobody's to change.
void FreezeLanguageObjects(duk_context* ctx, duk_idx_t globalIndex) {
  globalIndex = duk_normalize_index(ctx, globalIndex);
  duk_enum(ctx, globalIndex, DUK_ENUM_OWN_PROPERTIES_ONLY | DUK_ENUM_INCLUDE_NONENUMERABLE);
  while (duk_next(ctx, -1, 1)) {                 // [... enum key value]
    if (duk_is_object(ctx, -1)) {
      if (duk_get_prop_string(ctx, -1, "prototype") && duk_is_object(ctx, -1)) duk_freeze(ctx, -1);
      duk_pop(ctx);
      duk_freeze(ctx, -1);
    }
    duk_pop(ctx);
    duk_def_prop(ctx, globalIndex, DUK_DEFPROP_CLEAR_WRITABLE | DUK_DEFPROP_CLEAR_CONFIGURABLE);
  }
  duk_pop(ctx);
}

// Puts the global object of the application's own thread, made with a fresh
// set of the language's objects (Object, Array, String, Math, JSON ...),
// between the app object at appIndex and its class: what one application
// plants in them no other one ever runs.
void AdoptLanguageObjects(duk_context* ctx, duk_context* thread, duk_idx_t appIndex) {
  appIndex = duk_normalize_index(ctx, appIndex);
  duk_push_global_object(thread);
  duk_del_prop_string(thread, -1, "Duktape");
  AddBufferSize(thread, -1);
  duk_xmove_top(ctx, thread, 1);                 // [... realmGlobal]
  duk_get_prototype(ctx, appIndex);
  duk_set_prototype(ctx, -2);
  duk_set_prototype(ctx, appIndex);
}

// The library beyond the language's own objects. 0 on success.
int LoadLibrary(duk_context* ctx) {
  auto body = [](duk_context* c) -> duk_ret_t {
    duk_push_global_object(c);
    // The engine's own object (finalizers, raw engine calls) is not for scripts.
    duk_del_prop_string(c, -1, "Duktape");
    AddBufferSize(c, -1);
    FreezeLanguageObjects(c, -1);
    // Kept in the stash: inside an application's thread the global object is `app`.
    duk_push_heap_stash(c);
    duk_push_global_object(c);
    duk_put_prop_string(c, -2, kMainGlobalKey);
    duk_push_bare_object(c);
    duk_put_prop_string(c, -2, kAppObjectsKey);
    duk_pop(c);
    duk_push_c_function(c, GetArrayLength, 1);
    DefineSharedGlobal(c, -2, "getArrayLength");
    engine.sharedNames.assign({"getArrayLength"});
    duk_pop(c);
    return 0;
  };
  return Enter(ctx, body) ? 0 : 1;
}

// Host objects and classes are shared by every application, so all of them
// are frozen here, whatever table they come from: methods, prototypes,
// constructors and singletons can be neither replaced nor extended, and the
// global name is a shared global. Element objects themselves stay open: each
// belongs to one application.
int RegisterTable(const HostTable& table) {
  if (engine.heap == nullptr || table.name == nullptr) return 1;
  auto body = [&table](duk_context* c) -> duk_ret_t {
    PushMainGlobal(c);
    duk_push_c_function(c, EmptyConstructor, 0);
    duk_push_true(c);
    duk_put_prop_string(c, -2, kHostClassKey);
    duk_push_object(c);
    for (const HostMethod& method : table.methods) {
      duk_push_c_function(c, HostTrampoline, DUK_VARARGS);
      duk_push_pointer(c, const_cast<HostMethod*>(&method));
      duk_put_prop_string(c, -2, kMethodKey);
      duk_freeze(c, -1);
      PutTextProperty(c, -2, method.name);
    }
    // The app object's chain ends in the main global object, so that an
    // application's code sees every global name (fixed before freezing).
    if (table.kind == HostObjectKind::kClass && &table == &AppClassTable()) {
      duk_dup(c, -3);
      duk_set_prototype(c, -2);
    }
    duk_freeze(c, -1);
    duk_put_prop_string(c, -2, "prototype");
    duk_freeze(c, -1);
    if (table.kind == HostObjectKind::kSingleton) {
      duk_new(c, 0);
      duk_freeze(c, -1);
    }
    DefineSharedGlobal(c, -2, table.name);
    engine.sharedNames.emplace_back(table.name);
    duk_pop(c);
    return 0;
  };
  return Enter(Active(), body) ? 0 : 1;
}

// Pushes the global member appName when it is an object; false (nothing pushed) otherwise.
// The app objects by name, where scripts cannot reach them.
void PushAppObjects(duk_context* ctx) {
  duk_push_heap_stash(ctx);
  duk_get_prop_string(ctx, -1, kAppObjectsKey);
  duk_remove(ctx, -2);
}

bool PushAppObject(duk_context* ctx, std::string_view appName) {
  PushAppObjects(ctx);
  PushText(ctx, appName);
  duk_get_prop(ctx, -2);
  duk_remove(ctx, -2);
  if (duk_is_object(ctx, -1)) return true;
  duk_pop(ctx);
  return false;
}

// Constructs the host class named type and binds it to node; pushes the
// object, or undefined after reporting 5164.
void PushElementObject(duk_context* ctx, std::string_view type, DomNode* node, double appSerial) {
  PushMainGlobal(ctx);
  PushText(ctx, type);
  duk_get_prop(ctx, -2);
  duk_remove(ctx, -2);
  bool isHostClass = false;
  if (duk_is_function(ctx, -1)) {
    isHostClass = duk_get_prop_string(ctx, -1, kHostClassKey) != 0;
    duk_pop(ctx);
  }
  if (!isHostClass) {
    duk_pop(ctx);
    ReportError(5164, "Invalid object type");
    duk_push_undefined(ctx);
    return;
  }
  auto construct = [node, appSerial](duk_context* c) -> duk_ret_t {
    duk_new(c, 0);
    duk_push_pointer(c, node);
    duk_put_prop_string(c, -2, kRecordKey);
    duk_push_number(c, appSerial);
    duk_put_prop_string(c, -2, kAppSerialKey);
    return 1;
  };
  if (Protected(ctx, construct, 1, 1) != DUK_EXEC_SUCCESS || !duk_is_object(ctx, -1)) {
    duk_pop(ctx);
    ReportError(5164, "Can't create object");
    duk_push_undefined(ctx);
  }
}

// Replaces the lazy member named by the running accessor with a data property.
void DefineDataMember(duk_context* ctx, duk_idx_t valueIndex) {
  valueIndex = duk_normalize_index(ctx, valueIndex);
  duk_push_current_function(ctx);
  duk_get_prop_string(ctx, -1, kOwnerKey);
  duk_get_prop_string(ctx, -2, kMemberKey);
  duk_dup(ctx, valueIndex);
  duk_def_prop(ctx, -3,
               DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_SET_WRITABLE | DUK_DEFPROP_SET_ENUMERABLE |
                   DUK_DEFPROP_SET_CONFIGURABLE | DUK_DEFPROP_FORCE);
  duk_pop_2(ctx);
}

// Getter of a lazy element member: the first read makes the element object.
duk_ret_t ElementGetter(duk_context* ctx) {
  duk_push_current_function(ctx);
  duk_get_prop_string(ctx, -1, kOwnerKey);
  duk_get_prop_string(ctx, -1, kRecordKey);
  auto* appElement = static_cast<DomNode*>(duk_get_pointer(ctx, -1));
  duk_get_prop_string(ctx, -2, kAppSerialKey);
  double appSerial = duk_get_number(ctx, -1);
  duk_get_prop_string(ctx, -4, kMemberKey);
  const std::string member = ReadText(ctx, -1);
  duk_pop_n(ctx, 5);
  // An app object kept after its application was deleted: its nodes are gone.
  if (engine.liveApps.count(appSerial) == 0) return 0;
  DomNode* element = FindElementByName(appElement, member);
  if (element == nullptr || element->nameLength > kNameCapacity) return 0;
  PushElementObject(ctx, element->nameView(), element, appSerial);
  if (duk_is_undefined(ctx, -1)) return 1;
  DefineDataMember(ctx, -1);
  return 1;
}

// Setter of a lazy element member: the assigned value replaces it.
duk_ret_t ElementSetter(duk_context* ctx) {
  DefineDataMember(ctx, 0);
  return 0;
}

void PushLazyAccessor(duk_context* ctx, duk_c_function function, int nargs, duk_idx_t owner,
                      const std::string& member) {
  duk_push_c_function(ctx, function, nargs);
  duk_dup(ctx, owner);
  duk_put_prop_string(ctx, -2, kOwnerKey);
  PushText(ctx, member);
  duk_put_prop_string(ctx, -2, kMemberKey);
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

}  // namespace

extern "C" int tovrel_duk_exec_timeout_check(void*) {
  return engine.callDepth > 0 && Clock::now() >= engine.deadline ? 1 : 0;
}

// --- Engine lifetime ---------------------------------------------------------------

namespace {

// Closes the main global object to new members: what an application plants
// there would be seen by every other one.
void CloseMainGlobal(duk_context* ctx) {
  auto body = [](duk_context* c) -> duk_ret_t {
    PushMainGlobal(c);
    duk_get_prop_string(c, -1, "Object");
    duk_get_prop_string(c, -1, "preventExtensions");
    duk_dup(c, -3);
    duk_call(c, 1);
    duk_pop_3(c);
    return 0;
  };
  Protected(ctx, body);
  duk_pop(ctx);
}

void InstallClockHooks() {
  platform::SetBlockingWaitHooks({PauseScriptClock, ResumeScriptClock});
}

}  // namespace

int StartScriptEngine(std::span<const HostTable* const> tables, const EngineLimits& limits) {
  if (engine.heap != nullptr) return 0;
  // Engine start: limits that leave no usable engine.
  if (limits.timeLimitMs <= 0 || limits.heapLimitBytes < kMinimumHeapLimitBytes) {
    ReportError(kErrorMissingEngine, "Missing or invalid script engine");
    return kErrorMissingEngine;
  }
  engine.limits = limits;
  engine.tables.assign(tables.begin(), tables.end());
  engine.stopping = false;
  engine.heap = duk_create_heap(EngineAlloc, EngineRealloc, EngineFree, nullptr, EngineFatal);
  if (engine.heap == nullptr) {
    ReportError(kErrorInvalidContext, "Invalid script engine context");
    return kErrorInvalidContext;
  }
  if (LoadLibrary(engine.heap) != 0) ReportError(kErrorLoadLibrary, "LoadLibrary_All failed");
  if (int status = RegisterHostTables(tables); status != 0) {
    StopScriptEngine();
    return status;
  }
  CloseMainGlobal(engine.heap);
  InstallClockHooks();
  return 0;
}

void StopScriptEngine() {
  if (engine.heap == nullptr) return;
  // Whatever the heap's destruction still runs reaches no element and no host method.
  engine.liveApps.clear();
  engine.stopping = true;
  duk_destroy_heap(engine.heap);
  engine.heap = nullptr;
  engine.stopping = false;
  engine.active = nullptr;
  engine.callDepth = 0;
  engine.inCall.clear();
  engine.threads.clear();
  platform::SetBlockingWaitHooks({});
}

bool IsScriptEngineRunning() { return engine.heap != nullptr; }

void SetEngineLimits(const EngineLimits& limits) {
  if (limits.timeLimitMs > 0) engine.limits.timeLimitMs = limits.timeLimitMs;
  if (limits.heapLimitBytes >= kMinimumHeapLimitBytes) engine.limits.heapLimitBytes = limits.heapLimitBytes;
}

size_t EngineHeapBytesInUse() { return engine.heapBytes; }

void FailNextEngineAllocations(int count) { engine.failAllocations = count; }

void FailNextEngineEntry() { engine.failNextEntry = true; }

void SetEngineFailureHandler(std::function<void()> handler) { engine.onFailure = std::move(handler); }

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

std::string CallerAppName() { return engine.running.empty() ? std::string() : engine.running.back(); }

void CollectGarbage() {
  if (engine.heap == nullptr) return;
  auto body = [](duk_context* c) -> duk_ret_t {
    duk_gc(c, 0);
    return 0;
  };
  Enter(Active(), body);
}

// --- Registry operations that need the engine ----------------------------------------

int RegisterHostObject(const HostTable& table) {
  if (table.kind != HostObjectKind::kSingleton) return 1;
  return RegisterTable(table);
}

int RegisterHostClass(const HostTable& table) {
  if (table.kind != HostObjectKind::kClass) return 1;
  return RegisterTable(table);
}

namespace {

// The serial of the global app object appName; none when there is no such object.
std::optional<double> AppSerial(duk_context* ctx, std::string_view appName) {
  std::optional<double> serial;
  if (PushAppObject(ctx, appName)) {
    if (duk_get_prop_string(ctx, -1, kAppSerialKey) && duk_is_number(ctx, -1)) serial = duk_get_number(ctx, -1);
    duk_pop_2(ctx);
  }
  return serial;
}

}  // namespace

int CreateAppObject(std::string_view appName, DomNode* appElement) {
  if (engine.heap == nullptr || appName.empty() || appElement == nullptr) return 1;
  std::vector<std::string> names;
  CollectElementNames(appElement, &names);
  const double serial = engine.nextAppSerial++;
  auto body = [&](duk_context* c) -> duk_ret_t {
    PushMainGlobal(c);                          // [global]
    duk_get_prop_string(c, -1, "app");          // [global App]
    if (!duk_is_function(c, -1) || !duk_get_prop_string(c, -1, kHostClassKey)) {
      return duk_error(c, DUK_ERR_TYPE_ERROR, "no app class");
    }
    duk_pop(c);
    duk_new(c, 0);                               // [global app]
    duk_idx_t app = duk_get_top_index(c);
    duk_push_pointer(c, appElement);
    duk_put_prop_string(c, app, kRecordKey);
    duk_push_number(c, serial);
    duk_put_prop_string(c, app, kAppSerialKey);
    // The application's own thread, whose global object is the app object.
    duk_push_thread_new_globalenv(c);            // [global app thread]
    duk_context* thread = duk_get_context(c, -1);
    AdoptLanguageObjects(c, thread, app);
    CopySharedNames(c, app);
    for (const std::string& name : names) {
      PushText(c, name);
      PushLazyAccessor(c, ElementGetter, 0, app, name);
      PushLazyAccessor(c, ElementSetter, 1, app, name);
      duk_def_prop(c, app,
                   DUK_DEFPROP_HAVE_GETTER | DUK_DEFPROP_HAVE_SETTER | DUK_DEFPROP_SET_CONFIGURABLE |
                       DUK_DEFPROP_SET_ENUMERABLE | DUK_DEFPROP_FORCE);
    }
    duk_dup(c, app);
    duk_xmove_top(thread, c, 1);
    duk_set_global_object(thread);
    duk_put_prop_string(c, app, kThreadKey);
    PushAppObjects(c);
    PushText(c, appName);
    duk_dup(c, app);
    duk_put_prop(c, -3);
    duk_pop(c);
    // A shared global: no script can replace it with a getter of its own.
    DefineSharedGlobal(c, -2, appName, SharedReach::kOwnApplication);
    duk_pop(c);
    return 0;
  };
  if (!Enter(Active(), body)) return 1;
  engine.liveApps.insert(serial);
  return 0;
}

void DeleteAppObject(std::string_view appName) {
  if (engine.heap == nullptr) return;
  auto body = [appName](duk_context* c) -> duk_ret_t {
    if (std::optional<double> serial = AppSerial(c, appName)) engine.liveApps.erase(*serial);
    // Scripts have no finalizers, so nothing can observe when memory goes:
    // one collection after the object is unreachable frees its application's
    // functions, thread and language objects, cycles included.
    PushMainGlobal(c);
    DeleteSharedGlobal(c, -1, appName);
    duk_pop(c);
    PushAppObjects(c);
    PushText(c, appName);
    duk_del_prop(c, -2);
    duk_pop(c);
    duk_gc(c, 0);
    return 0;
  };
  Enter(Active(), body);
}

bool HasAppObject(std::string_view appName) {
  if (engine.heap == nullptr) return false;
  bool found = false;
  auto body = [&](duk_context* c) -> duk_ret_t {
    PushAppObjects(c);
    PushText(c, appName);
    found = duk_has_prop(c, -2) != 0;
    return 0;
  };
  return Enter(Active(), body) && found;
}

DomNode* GetAppObjectRecord(std::string_view appName) {
  if (engine.heap == nullptr) return nullptr;
  DomNode* node = nullptr;
  auto body = [&](duk_context* c) -> duk_ret_t {
    if (PushAppObject(c, appName) && duk_get_prop_string(c, -1, kRecordKey)) {
      node = static_cast<DomNode*>(duk_get_pointer(c, -1));
    }
    return 0;
  };
  return Enter(Active(), body) ? node : nullptr;
}

bool IsAppObjectInCall(std::string_view appName) {
  if (engine.heap == nullptr || engine.inCall.empty()) return false;
  std::optional<double> serial;
  auto body = [&](duk_context* c) -> duk_ret_t {
    serial = AppSerial(c, appName);
    return 0;
  };
  return Enter(Active(), body) && serial && engine.inCall.count(*serial) != 0;
}

// --- Compiling, running, calling ---------------------------------------------------------

int CompileProgram(std::string_view text, std::vector<char>* byteCode) {
  byteCode->clear();
  if (engine.heap == nullptr) return 1;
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
    if (!compiled) ReportScriptFailure(c);
    duk_pop(c);
    return 0;
  };
  if (!Enter(Active(), body) || !compiled) {
    byteCode->clear();
    return 1;
  }
  return 0;
}

bool CheckScriptSyntax(std::string_view text, ScriptSyntaxError* error) {
  *error = ScriptSyntaxError{};
  if (engine.heap == nullptr) {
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
  if (Enter(Active(), body) && compiled) return true;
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

// Runs code(thread, app) on the thread of the application appName, whose
// global object is its app object (so that even an undeclared assignment
// stays the application's own), with the time limit armed and the
// application marked as in a call; failures are reported. False when there
// is no such application; *failed tells whether code failed.
template <typename Code>
bool RunOnAppThread(duk_context* c, std::string_view appName, Code& code, bool* failed) {
  if (!PushAppObject(c, appName)) return false;
  const duk_idx_t app = duk_get_top_index(c);
  duk_get_prop_string(c, app, kThreadKey);
  duk_context* thread = duk_get_context(c, -1);
  if (thread == nullptr) return false;
  // A thread that is waiting for a call it made into another application
  // cannot be entered again; the call then runs on the current thread.
  if (thread != Active() && engine.threads.count(thread) != 0) thread = Active();
  std::optional<double> serial;
  if (duk_get_prop_string(c, app, kAppSerialKey) && duk_is_number(c, -1)) serial = duk_get_number(c, -1);
  InCallScope inCall(serial);
  ScriptCallScope scope;
  ActiveScope active(thread);
  engine.running.emplace_back(appName);
  struct RunningScope {
    ~RunningScope() { engine.running.pop_back(); }
  } running;
  duk_dup(c, app);
  if (thread != c) duk_xmove_top(thread, c, 1);
  *failed = Protected(thread, code, 1, 1) != DUK_EXEC_SUCCESS;
  if (*failed) ReportScriptFailure(thread);
  duk_pop(thread);
  return true;
}

}  // namespace

int RunProgram(std::span<const char> byteCode, std::string_view appName) {
  if (engine.heap == nullptr || byteCode.empty()) return 1;
  bool found = false;
  bool failed = false;
  auto body = [&](duk_context* c) -> duk_ret_t {
    auto code = [byteCode](duk_context* t) -> duk_ret_t {
      void* data = duk_push_fixed_buffer(t, byteCode.size());
      std::memcpy(data, byteCode.data(), byteCode.size());
      duk_load_function(t);
      duk_call(t, 0);
      return 0;
    };
    found = RunOnAppThread(c, appName, code, &failed);
    return 0;
  };
  return Enter(Active(), body) && found && !failed ? 0 : 1;
}

CallOutcome CallAppFunction(std::string_view appName, std::string_view functionName) {
  if (engine.heap == nullptr) return CallOutcome::kNoApplication;
  CallOutcome outcome = CallOutcome::kFailed;  // stays so when the engine itself failed
  bool failed = false;
  // On the thread: [app]. Calls app[functionName]() when the member exists.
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
  auto body = [&](duk_context* c) -> duk_ret_t {
    outcome = CallOutcome::kCalled;
    if (!RunOnAppThread(c, appName, call, &failed)) outcome = CallOutcome::kNoApplication;
    return 0;
  };
  if (!Enter(Active(), body) || failed) return CallOutcome::kFailed;
  return outcome;
}

bool EvaluateText(std::string_view appName, std::string_view text, std::string* result) {
  if (engine.heap == nullptr) return false;
  std::string value;
  bool failed = false;
  bool found = false;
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
  auto body = [&](duk_context* c) -> duk_ret_t {
    if (!appName.empty()) {
      found = RunOnAppThread(c, appName, code, &failed);
      return 0;
    }
    found = true;
    ScriptCallScope scope;
    failed = Protected(c, code) != DUK_EXEC_SUCCESS;
    if (failed) ReportScriptFailure(c);
    duk_pop(c);
    return 0;
  };
  if (!Enter(Active(), body) || !found || failed) return false;
  if (result != nullptr) *result = value;
  return true;
}

}  // namespace tovrel
