// Application isolation: making, keeping and destroying the engine heaps
// (the reader's own, each application's and the spare one made ahead), the
// shared globals and host tables of a new heap, and the native table of the
// element behind each element object.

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

void DestroyHeap(ScriptHeap* heap) {
  if (heap == nullptr || heap->ctx == nullptr || heap->abandoned) return;
  // Whatever the destruction still runs reaches no element and no host method.
  heap->destroying = true;
  heap->records.clear();
  duk_destroy_heap(heap->ctx);
  heap->ctx = nullptr;
  heap->arena.Release(heap->engine != nullptr ? &heap->engine->chunks : nullptr);
}

// Takes the heap out of whichever place owns it; null when nothing does
// (it is being made).
std::unique_ptr<ScriptHeap> Detach(ScriptHeap* heap) {
  std::unique_ptr<ScriptHeap> owned;
  if (Engine().reader.get() == heap) return std::move(Engine().reader);
  if (Engine().spare.get() == heap) return std::move(Engine().spare);
  for (auto at = Engine().apps.begin(); at != Engine().apps.end(); ++at) {
    if (at->second.get() == heap) {
      owned = std::move(at->second);
      Engine().apps.erase(at);
      return owned;
    }
  }
  for (auto at = Engine().closing.begin(); at != Engine().closing.end(); ++at) {
    if (at->get() == heap) {
      owned = std::move(*at);
      Engine().closing.erase(at);
      return owned;
    }
  }
  return owned;
}

// Gives a heap that was deleted while its code ran back once that code has returned.
void ReleaseClosing(ScriptHeap* heap) {
  std::unique_ptr<ScriptHeap> owned = Detach(heap);
  DestroyHeap(owned.get());
}

}  // namespace engine_internal

namespace {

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
  const HostTable& table = *Engine().tables[tableIndex];
  duk_push_c_function(c, EmptyConstructor, 0);
  // Kept alive by the stash's cache of host objects, so the address stays its own.
  if (table.kind == HostObjectKind::kClass) HeapOf(c)->hostClasses.insert(duk_get_heapptr(c, -1));
  duk_push_object(c);
  const size_t base = Engine().methodBase[tableIndex];
  for (size_t i = 0; i < table.methods.size(); ++i) {
    if (base + i >= Engine().methods.size()) (void)duk_error(c, DUK_ERR_ERROR, "too many host methods");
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
  if (index < 0 || static_cast<size_t>(index) >= Engine().tables.size()) return 0;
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
  for (const HostTable* table : Engine().tables) lazyCopy(table->name);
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
  while (index < Engine().tables.size() && Engine().tables[index] != &table) ++index;
  if (index == Engine().tables.size()) return 1;
  auto body = [&table, index](duk_context* c) -> duk_ret_t {
    PushMainGlobal(c);
    DefineSharedAccessor(c, -1, table.name, HostTableGetter, 0, static_cast<int>(index));
    duk_pop(c);
    return 0;
  };
  return Setup(heap, body) ? 0 : 1;
}

// Gives the first global object of a heap being made the name of every host
// table in one protected call, as RegisterTable does for one.
int RegisterEveryTable(ScriptHeap* heap) {
  const std::vector<const HostTable*>& tables = Engine().tables;
  for (const HostTable* table : tables) {
    if (table == nullptr || table->name == nullptr) return 1;
  }
  auto body = [&tables](duk_context* c) -> duk_ret_t {
    PushMainGlobal(c);
    for (size_t index = 0; index < tables.size(); ++index) {
      DefineSharedAccessor(c, -1, tables[index]->name, HostTableGetter, 0, static_cast<int>(index));
    }
    duk_pop(c);
    return 0;
  };
  return Setup(heap, body) ? 0 : 1;
}

}  // namespace

namespace engine_internal {

// Makes a heap with the library and every host table. Null (with *status
// the code, already reported for a context that could not be made) on failure.
std::unique_ptr<ScriptHeap> MakeHeap(int* status) {
  struct Making {
    Making() { ++Engine().makingHeaps; }
    ~Making() { --Engine().makingHeaps; }
  } making;
  auto heap = std::make_unique<ScriptHeap>();
  heap->engine = &Engine();
  try {
    heap->ctx = duk_create_heap(EngineAlloc, EngineRealloc, EngineFree, heap.get(),
                                EngineFatal);
  } catch (const EngineFatalError&) {
    // Memory ran out while the engine made its own objects, outside any
    // protected call: whatever it made is given up, never used again.
    heap->abandoned = true;
    Abandoned().push_back(std::move(heap));
    *status = kErrorInvalidContext;
    return nullptr;
  }
  if (heap->ctx == nullptr) {
    *status = kErrorInvalidContext;
    return nullptr;
  }
  if (LoadLibrary(heap.get()) != 0) ReportError(kErrorLoadLibrary, "LoadLibrary_All failed");
  *status = RegisterEveryTable(heap.get());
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
  if (!Engine().running) return nullptr;
  if (!Engine().reader) {
    int status = 0;
    Engine().reader = MakeHeap(&status);
    if (!Engine().reader && status == kErrorInvalidContext)
      ReportError(kErrorInvalidContext, "Invalid script engine context");
  }
  return Engine().reader.get();
}

// The heap of application appName; null when it has none.
ScriptHeap* AppHeap(std::string_view appName) {
  auto found = Engine().apps.find(appName);
  return found != Engine().apps.end() ? found->second.get() : nullptr;
}

}  // namespace engine_internal

namespace {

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
// first in document order), in document order. The names are views of the
// attributes' values, valid while the document is not changed.
void CollectElementNames(DomNode* appElement, std::vector<std::string_view>* names) {
  std::unordered_set<std::string_view> seen;
  DomNode* node = GetFirstChild(appElement);
  while (node != nullptr) {
    if (node->kind == NodeKind::kElement) {
      if (DomNode* attribute = FindAttribute(node, "name"); attribute != nullptr) {
        const std::string_view name = attribute->textView();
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

void PrepareSpareHeap() {
  // Never while a heap is being made (a box it shows may wait on the user).
  if (!Engine().running || Engine().spare || Engine().makingHeaps > 0) return;
  int status = 0;
  Engine().spare = MakeHeap(&status);
}

// --- Registry operations that need the engine ----------------------------------------

int RegisterHostObject(const HostTable& table) {
  if (table.kind != HostObjectKind::kSingleton) return 1;
  return RegisterTable(ReaderHeap(), table);
}

int RegisterHostClass(const HostTable& table) {
  if (table.kind != HostObjectKind::kClass) return 1;
  return RegisterTable(ReaderHeap(), table);
}

int CreateAppObject(std::string_view appName, DomNode* appElement) {
  if (!Engine().running || appName.empty() || appElement == nullptr) return 1;
  // A new object replaces an older one of the same name, as a new global member would.
  DeleteAppObject(appName);
  std::unique_ptr<ScriptHeap> heap = std::move(Engine().spare);
  int status = 0;
  if (!heap) heap = MakeHeap(&status);
  if (!heap) return 1;
  // Collected once the heap is made (making one may show a box and wait):
  // from here to their use nothing can change the document.
  std::vector<std::string_view> names;
  CollectElementNames(appElement, &names);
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
    for (std::string_view name : names) {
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
  Engine().apps.emplace(std::string(appName), std::move(heap));
  return 0;
}

void DeleteAppObject(std::string_view appName) {
  auto found = Engine().apps.find(appName);
  if (found == Engine().apps.end()) return;
  std::unique_ptr<ScriptHeap> heap = std::move(found->second);
  Engine().apps.erase(found);
  // Its code may still be running (it deleted itself, or a host method it
  // called did): its objects reach nothing from now on, and the heap goes
  // when that code returns.
  if (heap->entryDepth > 0) {
    heap->closing = true;
    heap->records.clear();
    Engine().closing.push_back(std::move(heap));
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

}  // namespace tovrel
