// A one-line picture of a tree for test expectations:
//   E app(A name=x, E frame, T content=hi)
// Attributes and text show their value (binary values as their size in
// brackets); children in parentheses; every link is checked on the way and a
// broken one shows up as "!link" in the text.
#pragma once

#include <string>

#include "documents/dom_tree.h"

namespace tovrel::testing {

inline std::string Outline(const DomNode* node) {
  if (node == nullptr) return "null";
  static constexpr char kKinds[] = {'D', 'E', 'A', 'T'};
  std::string text(1, kKinds[static_cast<int>(node->kind) & 3]);
  text += ' ';
  text += node->nameView();
  if (node->valueType == ValueType::kText) {
    text += '=';
    text += node->textView();
  } else if (node->valueType == ValueType::kBinary) {
    text += "[" + std::to_string(node->valueSize) + "]";
  }
  if (node->firstChild == nullptr) {
    if (node->lastChild != nullptr) text += "!link";
    return text;
  }
  text += '(';
  const DomNode* previous = nullptr;
  for (const DomNode* child = node->firstChild; child != nullptr; child = child->nextSibling) {
    if (previous != nullptr) text += ", ";
    if (child->parent != node || child->previousSibling != previous) text += "!link ";
    text += Outline(child);
    previous = child;
  }
  if (previous != node->lastChild) text += " !link";
  text += ')';
  return text;
}

}  // namespace tovrel::testing
