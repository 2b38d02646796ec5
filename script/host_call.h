// The engine-neutral view of one call from a script into a host method.
//
// Host objects are written against this header only: a method is a plain
// function that reads its arguments and `this`'s element through HostCall and
// sets at most one return value. No engine type appears here, so forms, net,
// shell and the rest never see the engine behind script/engine.*.
//
// Rules for host-method authors. Scripts are hostile; the binding makes these
// hold for every table, so a new object needs no care of its own beyond them:
// - Arguments are plain values, converted once before the method runs (a
//   script's toString or valueOf has already run, and may have deleted any
//   application). Read them in any order, as often as you like.
// - Resolve the element with GetHostRecord after that, never cache it in a
//   static, and treat null as "no element": do nothing, return nothing.
// - The element's application cannot be deleted while the method runs (the
//   deletion is refused), but anything else may change under a call that can
//   run script (a host instruction, CallScriptFunction, a message box that
//   lets events through): after such a call, call GetHostRecord again and
//   look up other nodes anew instead of keeping pointers from before.
// - Never throw, and never touch the engine other than through HostCall.
// - Blocking on the user or a server inside platform::BlockingWait (message
//   boxes and sockets already do) keeps that wait off the script's time limit;
//   everything else a method does counts against it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "documents/forward.h"

namespace tovrel {

// The type of a script value as a host method sees it.
enum class ScriptType {
  kUndefined,  // also every index past the last argument
  kNull,
  kBoolean,
  kNumber,
  kString,
  kBuffer,  // a `Buffer` object (or any plain byte buffer)
  kObject,  // any other object, functions and arrays included
};

class HostCall;

// A host method. It never raises a script error: on bad arguments it does
// nothing and returns nothing, "" or -1, and reports failures itself.
using HostFunction = void (*)(HostCall& call);

// One method row of a host table. The engine refuses a call with fewer than
// minArgs or more than maxArgs arguments with a script error before the
// function runs, so a method may read indexes below minArgs without checking.
struct HostMethod {
  const char* name;
  HostFunction function;
  int minArgs;
  int maxArgs;
  // What the script gets back, for the generated reference ("nothing", or
  // the kind of value and what it holds).
  const char* result = nullptr;
};

// One call in progress. Only the engine creates these; a host method gets a
// reference that is valid until it returns.
class HostCall {
 public:
  HostCall(const HostCall&) = delete;
  HostCall& operator=(const HostCall&) = delete;

  // Number of arguments the script passed.
  int ArgCount() const;
  // Type of argument index; kUndefined past the end.
  ScriptType ArgType(int index) const;
  // True when argument index is a string value.
  bool ArgIsText(int index) const { return ArgType(index) == ScriptType::kString; }
  // The argument converted to text as the language converts it ("" past the end).
  std::string ArgText(int index) const;
  // The text of a string, number or boolean argument; none for undefined,
  // null, objects and missing arguments, which have no text to give.
  std::optional<std::string> ArgScalarText(int index) const {
    switch (ArgType(index)) {
      case ScriptType::kString:
      case ScriptType::kNumber:
      case ScriptType::kBoolean:
        return ArgText(index);
      default:
        return std::nullopt;
    }
  }
  // The argument converted to a number (NaN past the end).
  double ArgNumber(int index) const;
  // The argument converted to a 32-bit integer as the language's ToInt32 does (0 past the end).
  int32_t ArgInteger(int index) const;
  // The argument converted to a boolean (false past the end).
  bool ArgBoolean(int index) const;
  // A `Buffer` gives its bytes, a string its characters; false (bytes empty) for anything else.
  bool ArgBytes(int index, std::vector<char>* bytes) const;

  // The element node bound to `this` (the engine's own table of the objects
  // it made, never a member a script could copy); null when `this` is no
  // such object or its application has been deleted. Checked anew on each call.
  DomNode* ThisRecord() const;

  // Each Return* replaces any earlier one; with none the method returns undefined.
  void ReturnText(std::string_view text);
  void ReturnNumber(double number);
  void ReturnBoolean(bool value);
  // A new `Buffer` object holding a copy of the bytes, its `size` set to their count.
  void ReturnBuffer(const void* data, size_t size);

 private:
  friend class HostCallAccess;  // the engine's side, in script/engine.cpp
  explicit HostCall(void* engineContext) : context_(engineContext) {}
  void* context_;
};

// The element node behind the object that a host method was called on; null
// when `this` is bound to none. Every element method starts with it.
inline DomNode* GetHostRecord(const HostCall& call) { return call.ThisRecord(); }

}  // namespace tovrel
