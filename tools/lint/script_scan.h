// A light reading of an application script, enough to check it against the
// document: which functions it declares, which names it uses, and which
// methods it calls on which objects with how many arguments. It is not a
// parser: it skips strings, comments and regular expressions, and counts the
// top-level commas of each call. Offsets are into the script text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovrel::lint {

// Names and texts are views into the scanned text, which must outlive the scan.
struct ScriptName {
  std::string_view name;
  size_t offset = 0;
};

// OBJECT.METHOD(ARGUMENTS), where OBJECT is a plain name (not itself a member).
struct MemberCall {
  std::string_view object;
  std::string_view method;
  int argCount = 0;
  size_t offset = 0;  // of OBJECT
  std::optional<std::string_view> firstArgText;  // the first argument when it is one string literal
};

struct ScriptScan {
  std::vector<ScriptName> functions;  // `function NAME`, `NAME = function`, `var NAME = function`
  std::vector<ScriptName> declared;   // every name the script declares or assigns (vars, parameters, functions)
  std::vector<ScriptName> uses;       // every plain name read, not after "." and not where it is declared
  std::vector<MemberCall> calls;
  std::vector<ScriptName> objects;    // every plain name read right before "." (calls' objects too)
  std::vector<ScriptName> strings;    // the text of every string literal
};

// Scans text; any bytes are accepted.
ScriptScan ScanScript(std::string_view text);

// What holds a byte of a script, read as the scan reads it.
enum class ScriptPlace { kCode, kLineComment, kBlockComment, kString, kRegExp };
struct PlaceInScript {
  ScriptPlace place = ScriptPlace::kCode;
  size_t start = 0;  // where that comment, string or expression begins; the offset itself for code
};
// The place of the byte at offset (below text.size()).
PlaceInScript PlaceOf(std::string_view text, size_t offset);

}  // namespace tovrel::lint
