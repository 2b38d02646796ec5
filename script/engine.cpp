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

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>

#include "documents/dom_tree.h"
#include "duktape.h"
#include "platform/blocking_wait.h"
#include "platform/message_box.h"
#include "platform/thread_stack.h"
#include "report/error_report.h"
#include "script/engine_internal.h"
#include "script/script_call.h"
#include "script/script_state.h"

namespace tovrel {
using namespace engine_internal;

namespace engine_internal {
EngineState& Engine() { return *ScriptPart().engine; }
}  // namespace engine_internal

namespace {

// Whether text already ends with the compiler's own mark for line: " (line N)",
// or " (line N, end of input)" when the text ended before the code did.
bool NamesItsLine(std::string_view text, int line) {
  const std::string mark = " (line " + std::to_string(line);
  for (std::string_view end : {std::string_view(")"), std::string_view(", end of input)")}) {
    if (text.size() >= mark.size() + end.size() && text.ends_with(end) &&
        text.substr(text.size() - end.size() - mark.size(), mark.size()) == mark) {
      return true;
    }
  }
  return false;
}

// The engine's text for the error value on top of the stack (left in place),
// naming the line once: a compile error's text names it already.
std::string ErrorText(duk_context* ctx) {
  std::string text;
  ScriptPart().lastScriptErrorLine = 0;
  auto body = [&text](duk_context* c) -> duk_ret_t {
    // The line first: the text replaces the error value with a string.
    if (duk_is_error(c, -1)) {
      duk_get_prop_string(c, -1, "lineNumber");
      if (duk_is_number(c, -1)) ScriptPart().lastScriptErrorLine = duk_get_int(c, -1);
      duk_pop(c);
    }
    duk_size_t length = 0;
    const char* chars = duk_safe_to_lstring(c, -1, &length);
    text = NarrowText(chars, length);
    const int line = ScriptPart().lastScriptErrorLine;
    if (line > 0 && !NamesItsLine(text, line)) text += " (line " + std::to_string(line) + ")";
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
  const std::string place = placeApp.empty() ? std::string() : ScriptLinePlace(placeApp, ScriptPart().lastScriptErrorLine);
  if (place.empty()) {
    ReportError(kErrorScript, "Script error");
  } else {
    ReportErrorDetail(kErrorScript, "Script error", place.c_str());
  }
}

// The lowest address the engine's C recursion may reach on this thread:
// enough of the stack is kept for raising the RangeError itself, whatever the
// build's frame sizes (sanitizers make them several times larger).
constexpr uintptr_t kNativeStackReserveBytes = 1024 * 1024;

uintptr_t NativeStackFloor() {
  thread_local uintptr_t floor = 0;
  if (floor != 0) return floor;
  const platform::StackBounds stack = platform::CurrentThreadStack();
  const uintptr_t base = stack.low;
  const size_t size = stack.size;
  floor = size > 2 * kNativeStackReserveBytes ? base + kNativeStackReserveBytes : base + size / 2;
  if (floor == 0) floor = 1;
  return floor;
}

}  // namespace

extern "C" int tovrel_duk_exec_timeout_check(void*) {
  return Engine().callDepth > 0 && Clock::now() >= Engine().deadline ? 1 : 0;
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
  if (std::this_thread::get_id() == Engine().thread) PrepareSpareHeap();
}

void InstallClockHooks() {
  platform::SetBlockingWaitHooks({WaitBegins, ResumeScriptClock});
}

}  // namespace

int StartScriptEngine(std::span<const HostTable* const> tables, const EngineLimits& limits) {
  if (Engine().running) return 0;
  // Engine start: limits that leave no usable engine.
  if (limits.timeLimitMs <= 0 || limits.heapLimitBytes < kMinimumHeapLimitBytes) {
    ReportError(kErrorMissingEngine, "Missing or invalid script engine");
    return kErrorMissingEngine;
  }
  Engine().limits = limits;
  Engine().tables.assign(tables.begin(), tables.end());
  Engine().methods.clear();
  Engine().methodBase.clear();
  for (const HostTable* table : tables) {
    Engine().methodBase.push_back(Engine().methods.size());
    if (table == nullptr) continue;
    for (const HostMethod& method : table->methods) {
      if (Engine().methods.size() >= kMaxHostMethods) break;
      Engine().methods.push_back(&method);
    }
  }
  // The first heap made is the start application's (the spare it takes), so
  // an engine that cannot make one fails here; the reader's own comes when
  // first needed (ReaderHeap).
  int status = 0;
  Engine().spare = MakeHeap(&status);
  if (!Engine().spare) {
    if (status == kErrorInvalidContext) ReportError(kErrorInvalidContext, "Invalid script engine context");
    return status;
  }
  Engine().running = true;
  Engine().thread = std::this_thread::get_id();
  InstallClockHooks();
  return 0;
}

void StopScriptEngine() {
  if (!Engine().running) return;
  Engine().running = false;
  for (auto& [name, heap] : Engine().apps) DestroyHeap(heap.get());
  Engine().apps.clear();
  for (auto& heap : Engine().closing) DestroyHeap(heap.get());
  Engine().closing.clear();
  DestroyHeap(Engine().spare.get());
  Engine().spare.reset();
  DestroyHeap(Engine().reader.get());
  Engine().reader.reset();
  Engine().callDepth = 0;
  Engine().callers.clear();
  platform::SetBlockingWaitHooks({});
}

bool IsScriptEngineRunning() { return Engine().running; }

void SetEngineLimits(const EngineLimits& limits) {
  if (limits.timeLimitMs > 0) Engine().limits.timeLimitMs = limits.timeLimitMs;
  if (limits.heapLimitBytes >= kMinimumHeapLimitBytes) Engine().limits.heapLimitBytes = limits.heapLimitBytes;
}

size_t EngineHeapBytesInUse() {
  size_t total = 0;
  auto add = [&total](const ScriptHeap* heap) {
    if (heap != nullptr && !heap->abandoned) total += heap->bytes;
  };
  add(Engine().reader.get());
  add(Engine().spare.get());
  for (const auto& [name, heap] : Engine().apps) add(heap.get());
  for (const auto& heap : Engine().closing) add(heap.get());
  return total;
}

size_t EngineHeapBytesInUse(std::string_view appName) {
  const ScriptHeap* heap = AppHeap(appName);
  return heap != nullptr ? heap->bytes : 0;
}


void FailNextEngineAllocations(int count) { FailEngineAllocationsAfter(0, count); }

void FailEngineAllocationsAfter(int passing, int count) {
  Engine().passAllocations = passing;
  Engine().failAllocations = count;
}

void FailNextEngineEntry() { Engine().failNextEntry = true; }

void SetEngineFailureHandler(std::function<void(std::string_view appName)> handler) {
  Engine().onFailure = std::move(handler);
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

std::string CallerAppName() { return Engine().callers.empty() ? std::string() : Engine().callers.back()->appName; }

void CollectGarbage() {
  auto body = [](duk_context* c) -> duk_ret_t {
    duk_gc(c, 0);
    return 0;
  };
  Enter(Engine().reader.get(), body);
  std::vector<ScriptHeap*> heaps;
  for (const auto& [name, heap] : Engine().apps) heaps.push_back(heap.get());
  for (ScriptHeap* heap : heaps) Enter(heap, body);
}

// --- Compiling, running, calling ---------------------------------------------------------

int CompileProgram(std::string_view text, std::vector<char>* byteCode, std::string_view appName) {
  byteCode->clear();
  if (!Engine().running) return 1;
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
  if (!Engine().running) {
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
      // The line first: the text replaces the error value with a string.
      if (duk_is_error(cc, -1)) {
        duk_get_prop_string(cc, -1, "lineNumber");
        if (duk_is_number(cc, -1)) error->line = duk_get_int(cc, -1);
        duk_pop(cc);
      }
      duk_size_t length = 0;
      const char* chars = duk_safe_to_lstring(cc, -1, &length);
      error->message = NarrowText(chars, length);
      return 0;
    };
    duk_dup_top(c);
    Protected(c, read, 1, 1);
    return 0;
  };
  if (Enter(ReaderHeap(), body) && compiled) return true;
  if (error->message.empty()) error->message = "Error";
  // The compiler names the line in its message: " (line N)" at the end, or
  // " (line N, end of input)" when the text ended before the code did.
  constexpr std::string_view kLineMark = " (line ";
  constexpr std::string_view kEndMark = ", end of input";
  size_t mark = error->message.rfind(kLineMark);
  if (mark != std::string::npos && error->message.ends_with(")")) {
    std::string digits = error->message.substr(mark + kLineMark.size(),
                                               error->message.size() - mark - kLineMark.size() - 1);
    error->endOfInput = digits.ends_with(kEndMark);
    if (error->endOfInput) digits.resize(digits.size() - kEndMark.size());
    bool numeric = !digits.empty() && digits.size() < 9 &&
                   digits.find_first_not_of("0123456789") == std::string::npos;
    if (numeric) {
      if (error->line == 0) error->line = std::stoi(digits);
      error->message.resize(mark);
    } else {
      error->endOfInput = false;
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
    // Loaded from the caller's bytes, read in place: loading copies what the
    // program needs into the heap and drops the buffer before anything runs.
    duk_push_external_buffer(t);
    duk_config_buffer(t, -1, const_cast<char*>(byteCode.data()), byteCode.size());
    duk_load_function(t);
    duk_call(t, 0);
    return 0;
  };
  return RunInHeap(heap, code, &failed, appName) && !failed ? 0 : 1;
}

int LastScriptErrorLine() { return ScriptPart().lastScriptErrorLine; }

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
  if (!Engine().running) return false;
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
