// The dump tool's text form of a document tree, one node a line.
#pragma once

#include <string>
#include <string_view>

#include "documents/dom_tree.h"

namespace tovrel::dump {

// bytes with C escapes: \n \r \t \\ \" and \xHH for other bytes below 0x20
// or above 0x7E.
std::string Escape(std::string_view bytes);

// Appends the lines of the tree below and including node to out, two spaces
// of indent per depth: "D name", "E name", "A name \"value\"",
// "T name \"value\"", "B name N[ = decoded]".
void PrintTree(const DomNode* node, std::string& out);

}  // namespace tovrel::dump
