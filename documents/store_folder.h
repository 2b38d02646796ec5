// The store folder: one file per document, "<name>.dom" in the cache
// directory, the folder and its files the user's alone; listing, the
// temporaries saves leave behind, and loading and saving by name.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "documents/dom_tree.h"
#include "documents/store_format.h"

namespace tovrel {

// The directory of the store files; "cache" (relative to the working
// directory) unless the shell names another.
void SetCacheDirectory(std::string path);
const std::string& GetCacheDirectory();

// The path of the store file of a document name (no check of the name).
std::string StoreFilePath(std::string_view name);

// Writes the file of the document as SaveDocumentTo does; 1 as well when
// the name is not storable.
int SaveDocument(const DomNode* root);
// Reads the file of name as LoadDocumentFrom does.
int LoadDocument(std::string_view name, DomNode** root, StoreEnd* end = nullptr);
// Names of all stored documents joined by separator, in name order; every
// name is returned however long the list. 1 when there are none.
int ListDocuments(std::string_view separator, std::string& names);
// Store files hold typed values, passwords included: the folder and every
// file in it are for the user alone.
constexpr unsigned kStoreDirectoryMode = 0700;
constexpr unsigned kStoreFileMode = 0600;

// Creates the directory (mode kStoreDirectoryMode) when missing; false
// (after error 5895) on failure.
bool EnsureCacheDirectory();
// Gives the store folder and each of the store's own files in it (store
// files, the temporaries of saves, and the files named in others) the modes
// above, for stores that earlier versions made readable by everyone. Other
// files, links and what they point to are left alone: a store pointed at a
// folder that holds more keeps what is not the store's. Returns how many
// modes it changed.
int RestrictStoreModes(std::span<const std::string_view> others = {});
// Deletes the temporary files of saves that were stopped before they
// finished ("<name>.dom.saving-XXXXXX"); files of a save still running and
// every other file are left alone. Returns how many were deleted.
int RemoveStaleTemporaries();
// True when the store holds a file for name.
bool StoreFileExists(std::string_view name);
// 0 when the file was deleted, 1 otherwise.
int DeleteDocumentFile(std::string_view name);
// Bytes the store files (".dom") take together.
uint64_t StoredDocumentBytes();
// A new loaded document holding only the root's configuration attributes.
int ReadStoredConfiguration(std::string_view name, DomNode** root);
// True for names the store accepts as file names: not empty, no "/", "\" or NUL.
bool IsStorableName(std::string_view name);

}  // namespace tovrel
