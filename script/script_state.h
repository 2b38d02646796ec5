// What the script layer holds while the reader runs: the engine and its
// heaps, where each application's script lies in its document, the line of
// the last script error, and the store's byte-code key. One part of the Reader.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/reader_part.h"
#include "script/byte_code.h"

namespace tovrel {

namespace engine_internal {
struct EngineState;
}  // namespace engine_internal

// Where an application's script text begins in its document (script/script_call.cpp).
struct ScriptPlace {
  std::string fileName;
  int firstLine = 0;
};

// The key byte code in the store is tagged with (script/byte_code.cpp).
struct ByteCodeKeyState {
  bool loaded = false;
  std::string directory;  // the store directory the key belongs to
  std::array<unsigned char, kByteCodeKeyBytes> key{};
  std::array<unsigned char, kByteCodeTagBytes> versionKey{};  // HMAC(key, engine version): the key tags are made with
};

struct ScriptState {
  static constexpr const char* kPartName = "script";

  ScriptState();
  ~ScriptState();
  ScriptState(const ScriptState&) = delete;
  ScriptState& operator=(const ScriptState&) = delete;

  // The engine's own record; its types stay inside the engine adapter.
  std::unique_ptr<engine_internal::EngineState> engine;
  int lastScriptErrorLine = 0;  // of the last error text read; 0 when it named none
  std::map<std::string, ScriptPlace, std::less<>> places;  // by application name
  ByteCodeKeyState byteCodeKey;
};

inline ScriptState& ScriptPart() { return platform::ReaderPart<ScriptState>(); }

}  // namespace tovrel
