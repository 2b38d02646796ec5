// Properties every document tree must keep, checked by the document fuzzers;
// a broken one aborts so that the fuzzer keeps the input.
#pragma once

#include <cstdlib>
#include <string>

#include "documents/dom_tree.h"

namespace tovrel::fuzzing {

// Walks the whole tree without recursion; aborts on a link that does not match.
inline void CheckTree(const DomNode* top) {
  if (top == nullptr) return;
  const DomNode* node = top;
  while (true) {
    if ((node->firstChild == nullptr) != (node->lastChild == nullptr)) std::abort();
    if (node->valueType == ValueType::kText && node->valueSize > node->valueCapacity) std::abort();
    const DomNode* previous = nullptr;
    for (const DomNode* c = node->firstChild; c != nullptr; c = c->nextSibling) {
      if (c->parent != node || c->previousSibling != previous) std::abort();
      previous = c;
    }
    if (previous != node->lastChild) std::abort();
    if (node->firstChild != nullptr) {
      node = node->firstChild;
      continue;
    }
    while (node != top && node->nextSibling == nullptr) node = node->parent;
    if (node == top) return;
    node = node->nextSibling;
  }
}

}  // namespace tovrel::fuzzing
