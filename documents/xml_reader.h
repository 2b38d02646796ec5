// The application document reader: one pass of a character-driven state
// machine over a writable, NUL-terminated text, building a document tree.
#pragma once

#include <cstddef>
#include <string_view>

#include "documents/dom_tree.h"

namespace tovrel {

// Result codes of ParseDocument.
constexpr int kParseOk = 0;
constexpr int kParseUnterminated = 1;    // the text ended inside markup or an open leaf text
constexpr int kParseBadInTag = 2;        // a character a tag cannot hold between attributes
constexpr int kParseBadAttributeName = 3;
constexpr int kParseBadAttributeValue = 4;  // no double quote after "="
constexpr int kParseStructure = 5;       // nesting deeper than the stack, or an element after the root closed
constexpr int kParseNoNode = 6;          // a node could not be made (the document heap is full)

// Entries of the reader's element stack: the root and 8 levels of elements.
constexpr int kParseStackDepth = 9;

struct ParseResult {
  int code = 0;  // one of the kParse codes
  int line = 0;  // line feeds seen between markup
  size_t offset = 0;  // where a failed parse stopped: the failing character, or the last "<" when the text ended early
};

// Told where in the text each node was made (tools that point authors at
// lines use it; the reader itself passes none).
class ParseObserver {
 public:
  virtual ~ParseObserver() = default;
  // offset: an element's name, an attribute's name, or the first stored byte of a text.
  virtual void NodeMade(const DomNode* node, size_t offset) = 0;
};

// Parses text (changed in place; it ends at its first NUL) into *root. An
// empty *root gets a new document named documentName; otherwise the parse adds
// to that document. Returns the result code; nodes made before an error stay
// in the document. A null text or root pointer returns 1 without a box.
int ParseDocument(std::string_view documentName, char* text, DomNode** root, ParseResult* result,
                  ParseObserver* observer = nullptr);

}  // namespace tovrel
