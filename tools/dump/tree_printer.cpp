/*
 * Prints a document tree as indented text, one node a line. PrintTree walks the nodes in document
 * order and keeps the depth; PrintNode writes each line, passing binary values to
 * DecodeHiddenRecord and names and texts through Escape, so a line break inside a value cannot
 * split the line.
 */
#include "tools/dump/tree_printer.h"

#include <cstdio>

#include "documents/text_escapes.h"
#include "tools/dump/hidden_records.h"

namespace tovrel::dump {
namespace {

void PrintNode(const DomNode* node, int depth, std::string& out) {
  out.append(static_cast<size_t>(depth) * 2, ' ');
  std::string_view value(node->value(), node->valueSize);
  if (node->valueType == ValueType::kBinary) {
    out += "B " + Escape(node->nameView()) + ' ' + std::to_string(node->valueSize);
    auto decoded = DecodeHiddenRecord(node->nameView(), reinterpret_cast<const unsigned char*>(node->value()),
                                      node->valueSize);
    // A record that cannot be decoded still shows its name and byte count.
    if (decoded) out += " = " + *decoded;
  } else if (node->kind == NodeKind::kAttribute || node->kind == NodeKind::kText) {
    // A text value counts its NUL; bytes after an inner NUL are shown too.
    if (node->valueType == ValueType::kText && !value.empty() && value.back() == '\0') value.remove_suffix(1);
    out += node->kind == NodeKind::kAttribute ? "A " : "T ";
    out += Escape(node->nameView()) + " \"" + Escape(value) + '"';
  } else {
    out += node->kind == NodeKind::kDocument ? "D " : "E ";
    out += Escape(node->nameView());
  }
  out += '\n';
}

}  // namespace

std::string Escape(std::string_view bytes) { return EscapeBytes(bytes); }

void PrintTree(const DomNode* top, std::string& out) {
  if (top == nullptr) return;
  // Walks the links instead of recursing, so any depth prints.
  const DomNode* node = top;
  int depth = 0;
  while (true) {
    PrintNode(node, depth, out);
    if (node->firstChild != nullptr) {
      node = node->firstChild;
      ++depth;
      continue;
    }
    // Climbs to the nearest node with a next sibling, lowering depth by one for each level.
    // Stopping at top keeps top's own siblings out of the output.
    while (node != top && node->nextSibling == nullptr) {
      node = node->parent;
      --depth;
    }
    if (node == top) return;
    node = node->nextSibling;
  }
}

}  // namespace tovrel::dump
