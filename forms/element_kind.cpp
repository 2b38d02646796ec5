/*
 * Finds an element's kind by searching a table expanded from TOVREL_ELEMENT_KINDS, the list that
 * also makes the enum, so a kind added there needs no change here.
 */
#include "forms/element_kind.h"

#include <array>

#include "documents/dom_tree.h"

namespace tovrel {
namespace {

struct KindName {
  ElementKind kind;
  std::string_view name;
};

constexpr std::array kKindNames = {
#define TOVREL_KIND_ROW(id, text) KindName{ElementKind::id, text},
    TOVREL_ELEMENT_KINDS(TOVREL_KIND_ROW)
#undef TOVREL_KIND_ROW
};

}  // namespace

ElementKind ElementKindFromName(std::string_view name) {
  for (const KindName& row : kKindNames) {
    if (row.name == name) return row.kind;
  }
  return ElementKind::kOther;
}

bool HasUnreadableName(const DomNode* node) {
  return node == nullptr || node->nameLength > kElementNameCapacity;
}

// The null test must come first, as the next one reads the node.
ElementKind GetElementKind(const DomNode* node) {
  if (node == nullptr || node->kind != NodeKind::kElement || HasUnreadableName(node)) {
    return ElementKind::kOther;
  }
  return ElementKindFromName(node->nameView());
}

}  // namespace tovrel
