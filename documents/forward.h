// The document layer's types by name only, for headers that pass them by
// pointer or reference and need not see the tree.
#pragma once

#include <cstdint>

namespace tovrel {

struct DomNode;
struct ParseResult;
class ParseObserver;
enum class NodeKind : uint32_t;
enum class ValueType : uint32_t;

}  // namespace tovrel
