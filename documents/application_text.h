// An application's document read from its text: the tree, and where in the
// text its script begins (script errors name lines of the document).
#pragma once

#include <string_view>
#include <vector>

#include "documents/dom_tree.h"

namespace tovrel {

struct ApplicationText {
  // Made by the parse when empty; a document given is added to, as ParseDocument does.
  DomNode* document = nullptr;
  DomNode* app = nullptr;  // the document's `app` element
  // The document line (from 1) where the script text begins; 0 when it has none.
  int scriptFirstLine = 0;
};

// Parses text (the reader works on a copy of it) into parsed->document, a new
// document named name when that is empty. 0 on success; the parse's result code when it fails, kNotFound when
// the document has no `app` element (the document stays made in both cases).
int ParseApplicationText(std::string_view name, std::string_view text, ApplicationText* parsed);

// The script text of an application, with the NUL it is stored with: the text
// of the last child of `app`. Anything after the `script` element makes this
// fail, as it should. Hidden attributes the program appends later
// ("!byte_code") are passed over, so that a stored application can still be
// compiled again from its text.
int CopyScriptText(const DomNode* appElement, std::vector<char>* text);

}  // namespace tovrel
