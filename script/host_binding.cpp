// The binding between scripts and host methods: every call from a script into
// a host table runs through HostTrampoline, which checks the argument bounds,
// turns every argument into plain data (running whatever conversion script
// there is) before the method runs, records which application's code made
// the call, and hands the method a HostCall that never touches the engine.
#include <cmath>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "script/engine_internal.h"
#include "script/host_call.h"

namespace tovrel {
using namespace engine_internal;

namespace {

enum class ResultKind { kNone, kText, kNumber, kBoolean, kBuffer };

// One argument as plain data, taken before the host method runs: the method
// never touches an engine value, so no conversion can run script under it.
struct PlainArg {
  ScriptType type = ScriptType::kUndefined;
  std::string text;      // as the language's ToString gives it ("" when that threw)
  double number = NAN;   // as ToNumber gives it (NaN when that threw)
  bool boolean = false;  // ToBoolean, which never runs script
  std::vector<char> bytes;  // a buffer's bytes
};

struct CallFrame {
  duk_context* ctx = nullptr;
  std::vector<PlainArg> args;
  ResultKind resultKind = ResultKind::kNone;
  std::string text;
  double number = 0;
  bool boolean = false;
  std::vector<char> bytes;
};

CallFrame& FrameOf(void* context) { return *static_cast<CallFrame*>(context); }

bool IsPlainBufferOrBufferObject(duk_context* ctx, duk_idx_t index) {
  return duk_is_buffer_data(ctx, index) != 0;
}

ScriptType TypeOf(duk_context* ctx, duk_idx_t index) {
  switch (duk_get_type(ctx, index)) {
    case DUK_TYPE_NULL: return ScriptType::kNull;
    case DUK_TYPE_BOOLEAN: return ScriptType::kBoolean;
    case DUK_TYPE_NUMBER: return ScriptType::kNumber;
    case DUK_TYPE_STRING: return ScriptType::kString;
    case DUK_TYPE_BUFFER: return ScriptType::kBuffer;
    case DUK_TYPE_OBJECT:
      return IsPlainBufferOrBufferObject(ctx, index) ? ScriptType::kBuffer : ScriptType::kObject;
    case DUK_TYPE_POINTER:
    case DUK_TYPE_LIGHTFUNC: return ScriptType::kObject;
    default: return ScriptType::kUndefined;
  }
}

// Converts every argument of the running host call to plain data. Each
// conversion runs in a protected call of its own, so a throwing toString or
// valueOf costs only that value; whatever they do (even deleting the
// application) happens before the method looks at anything.
void TakeArguments(duk_context* ctx, int argCount, std::vector<PlainArg>* args) {
  args->resize(static_cast<size_t>(argCount));
  for (int i = 0; i < argCount; ++i) {
    PlainArg& arg = (*args)[static_cast<size_t>(i)];
    arg.type = TypeOf(ctx, i);
    duk_dup(ctx, i);
    arg.boolean = duk_to_boolean(ctx, -1) != 0;  // coerces in place, hence the copy
    duk_pop(ctx);
    if (arg.type == ScriptType::kBuffer) {
      duk_size_t size = 0;
      const char* data = static_cast<const char*>(duk_get_buffer_data(ctx, i, &size));
      if (data != nullptr) arg.bytes.assign(data, data + size);
    }
    auto toText = [&arg](duk_context* c) -> duk_ret_t {
      duk_size_t length = 0;
      const char* chars = duk_to_lstring(c, -1, &length);
      arg.text = NarrowText(chars, length);
      return 0;
    };
    duk_dup(ctx, i);
    if (Protected(ctx, toText, 1, 1) != DUK_EXEC_SUCCESS) arg.text.clear();
    duk_pop(ctx);
    auto toNumber = [&arg](duk_context* c) -> duk_ret_t {
      arg.number = duk_to_number(c, -1);
      return 0;
    };
    duk_dup(ctx, i);
    if (Protected(ctx, toNumber, 1, 1) != DUK_EXEC_SUCCESS) arg.number = NAN;
    duk_pop(ctx);
  }
}

// ToInt32 of the language on a number that is already converted.
int32_t ToInt32(double number) {
  if (!std::isfinite(number)) return 0;
  constexpr double kTwo32 = 4294967296.0;
  double wrapped = std::fmod(std::trunc(number), kTwo32);
  if (wrapped < 0) wrapped += kTwo32;
  return static_cast<int32_t>(static_cast<uint32_t>(wrapped));
}

const PlainArg* ArgAt(void* context, int index) {
  const CallFrame& frame = FrameOf(context);
  if (index < 0 || static_cast<size_t>(index) >= frame.args.size()) return nullptr;
  return &frame.args[static_cast<size_t>(index)];
}

}  // namespace

// The engine's side of HostCall.
class HostCallAccess {
 public:
  static HostCall Make(CallFrame* frame) { return HostCall(frame); }
};

int HostCall::ArgCount() const { return static_cast<int>(FrameOf(context_).args.size()); }

ScriptType HostCall::ArgType(int index) const {
  const PlainArg* arg = ArgAt(context_, index);
  return arg != nullptr ? arg->type : ScriptType::kUndefined;
}

std::string HostCall::ArgText(int index) const {
  const PlainArg* arg = ArgAt(context_, index);
  return arg != nullptr ? arg->text : std::string();
}

double HostCall::ArgNumber(int index) const {
  const PlainArg* arg = ArgAt(context_, index);
  return arg != nullptr ? arg->number : NAN;
}

int32_t HostCall::ArgInteger(int index) const {
  const PlainArg* arg = ArgAt(context_, index);
  return arg != nullptr ? ToInt32(arg->number) : 0;
}

bool HostCall::ArgBoolean(int index) const {
  const PlainArg* arg = ArgAt(context_, index);
  return arg != nullptr && arg->boolean;
}

bool HostCall::ArgBytes(int index, std::vector<char>* bytes) const {
  bytes->clear();
  const PlainArg* arg = ArgAt(context_, index);
  if (arg == nullptr) return false;
  if (arg->type == ScriptType::kBuffer) {
    *bytes = arg->bytes;
    return true;
  }
  if (arg->type == ScriptType::kString) {
    bytes->assign(arg->text.begin(), arg->text.end());
    return true;
  }
  return false;
}

DomNode* HostCall::ThisRecord() const {
  const CallFrame& frame = FrameOf(context_);
  duk_push_this(frame.ctx);
  DomNode* node = RecordOf(frame.ctx, -1);
  duk_pop(frame.ctx);
  return node;
}

void HostCall::ReturnText(std::string_view text) {
  CallFrame& frame = FrameOf(context_);
  frame.resultKind = ResultKind::kText;
  frame.text.assign(text);
}

void HostCall::ReturnNumber(double number) {
  CallFrame& frame = FrameOf(context_);
  frame.resultKind = ResultKind::kNumber;
  frame.number = number;
}

void HostCall::ReturnBoolean(bool value) {
  CallFrame& frame = FrameOf(context_);
  frame.resultKind = ResultKind::kBoolean;
  frame.boolean = value;
}

void HostCall::ReturnBuffer(const void* data, size_t size) {
  CallFrame& frame = FrameOf(context_);
  frame.resultKind = ResultKind::kBuffer;
  const char* bytes = static_cast<const char*>(data);
  frame.bytes.assign(bytes, bytes + size);
}

namespace {


void PushBuffer(duk_context* ctx, const std::vector<char>& bytes) {
  void* data = duk_push_fixed_buffer(ctx, bytes.size());
  if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
  duk_push_buffer_object(ctx, -1, 0, bytes.size(), DUK_BUFOBJ_NODEJS_BUFFER);
  duk_remove(ctx, -2);
}

duk_ret_t PushResultUnsafe(duk_context* ctx, void* data) {
  const CallFrame& frame = *static_cast<const CallFrame*>(data);
  if (frame.resultKind == ResultKind::kText) {
    PushText(ctx, frame.text);
  } else {
    PushBuffer(ctx, frame.bytes);
  }
  return 1;
}

// A text or buffer result larger than the heap has room for would raise the
// engine's "alloc failed" in the script: host methods never throw, so the
// script gets an empty result of the same kind instead.
void PushLargeResult(duk_context* ctx, CallFrame& frame) {
  if (duk_safe_call(ctx, PushResultUnsafe, &frame, 0, 1) == DUK_EXEC_SUCCESS) return;
  duk_pop(ctx);  // the error
  frame.text.clear();
  frame.bytes.clear();
  if (duk_safe_call(ctx, PushResultUnsafe, &frame, 0, 1) == DUK_EXEC_SUCCESS) return;
  duk_pop(ctx);
  duk_push_string(ctx, "");  // the engine's built-in empty string: no allocation
}

}  // namespace

namespace engine_internal {

duk_ret_t HostTrampoline(duk_context* ctx) {
  int argCount = duk_get_top(ctx);
  const int index = duk_get_current_magic(ctx);
  if (index < 0 || static_cast<size_t>(index) >= Engine().methods.size()) return 0;
  const HostMethod* method = Engine().methods[static_cast<size_t>(index)];
  if (method == nullptr || method->function == nullptr) return 0;
  if (argCount < method->minArgs || argCount > method->maxArgs) {
    // The engine's own error for a call outside the table's bounds.
    const std::string message = WidenText(std::string(method->name) + ": " + std::to_string(argCount) +
                                          " argument(s) given, " + std::to_string(method->minArgs) + " to " +
                                          std::to_string(method->maxArgs) + " expected");
    return duk_error(ctx, DUK_ERR_RANGE_ERROR, "%s", message.c_str());
  }
  ScriptHeap* heap = HeapOf(ctx);
  if (heap == nullptr || heap->destroying) return 0;
  CallFrame frame;
  frame.ctx = ctx;
  TakeArguments(ctx, argCount, &frame.args);
  HostCall call = HostCallAccess::Make(&frame);
  {
    // The heap of the calling code is entered until the method returns, so
    // its application stays loaded and a node it resolved survives calls
    // back into script. Its name is the caller's, kept here and nowhere a
    // script can reach.
    Engine().callers.push_back(heap);
    struct CallerScope {
      ~CallerScope() { Engine().callers.pop_back(); }
    } caller;
    try {
      method->function(call);
    } catch (const std::exception&) {
      // Host methods never throw into the script: a failure (memory ran out) returns nothing.
      frame.resultKind = ResultKind::kNone;
    }
  }
  // A method that called into another application's heap, or took long
  // itself, may have used up the time: the calling code stops here rather
  // than at its own heap's next check.
  if (Engine().callDepth > 0 && Clock::now() >= Engine().deadline) {
    return duk_error(ctx, DUK_ERR_RANGE_ERROR, "execution timeout");
  }
  switch (frame.resultKind) {
    case ResultKind::kNone: return 0;
    case ResultKind::kText:
    case ResultKind::kBuffer: PushLargeResult(ctx, frame); return 1;
    case ResultKind::kNumber: duk_push_number(ctx, frame.number); return 1;
    case ResultKind::kBoolean: duk_push_boolean(ctx, frame.boolean); return 1;
  }
  return 0;
}

}  // namespace engine_internal
}  // namespace tovrel
