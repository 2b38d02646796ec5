// The authors' reference (docs/reference.md), printed from the reader's own
// tables: element kinds and their attributes, host objects and methods,
// configuration keys, host-instruction codes, error numbers, runner actions
// and expectations.
#pragma once

#include <string>

namespace tovrel {

// The whole reference as Markdown.
std::string GenerateReference();

// tovrelapp.dtd, the document type the applications name: every element of
// the attribute table, each attribute optional text.
std::string GenerateDtd();

}  // namespace tovrel
