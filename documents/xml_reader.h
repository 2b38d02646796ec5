// The application document reader: one pass of a character-driven state
// machine over a writable, NUL-terminated text, building a document tree.
#pragma once

#include <string_view>

#include "documents/dom_tree.h"

namespace tovrel {

struct ParseResult {
  int code = 0;  // 0 success; 1 text ended inside markup; 2, 3, 4 syntax errors
  int line = 0;  // line feeds seen between markup
};

// Parses text (changed in place) into *root. An empty *root gets a new
// document named documentName; otherwise the parse adds to that document.
// Returns the result code; nodes made before an error stay in the document.
int ParseDocument(std::string_view documentName, char* text, DomNode** root, ParseResult* result);

}  // namespace tovrel
