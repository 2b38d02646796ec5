// The document store: one file per document, "<name>.dom" in the cache
// directory, holding the whole tree so that a stored application starts
// without parsing or compiling.
#pragma once

#include <string>
#include <string_view>

#include "documents/dom_tree.h"

namespace tovrel {

// The directory of the store files; "cache" (relative to the working
// directory) unless the shell names another.
void SetCacheDirectory(std::string path);
const std::string& GetCacheDirectory();

// Work-area size written into the header of every store file.
void SetStoreScreenSize(int width, int height);

// Writes the file of the document. Returns 0 without writing when the
// directory does not exist.
int SaveDocument(const DomNode* root);
// Reads the file of name into a new loaded document (*root).
int LoadDocument(std::string_view name, DomNode** root);
// Names of all stored documents joined by separator, in directory order.
int ListDocuments(std::string_view separator, std::string& names);
// Creates the directory when missing; false (after error 5895) on failure.
bool EnsureCacheDirectory();
// 0 when the file was deleted, 1 otherwise.
int DeleteDocumentFile(std::string_view name);
// A new loaded document holding only the root's configuration attributes.
int ReadStoredConfiguration(std::string_view name, DomNode** root);

// True for names the store accepts as file names: not empty, no "/", "\" or NUL.
bool IsStorableName(std::string_view name);

}  // namespace tovrel
