// The document store: one file per document, "<name>.dom" in the cache
// directory, holding the whole tree so that a stored application starts
// without parsing or compiling.
//
// File layout (numbers 32-bit little-endian): a 44-byte header (format 3,
// two reserved words, the work-area width and height, 24 reserved bytes),
// then one record per node in document order: parentId (file offset of the
// parent's record, 0 for the root), kind, nameLength, valueType, valueSize,
// the name with its NUL, the value bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "documents/dom_tree.h"

namespace tovrel {

constexpr uint32_t kStoreFormat = 3;
constexpr size_t kStoreHeaderBytes = 44;
constexpr size_t kStoreRecordBytes = 20;
constexpr uint32_t kStoreRootId = 44;
// Names of up to 34 characters are written, and read back: every file the
// writer makes loads again (a reader stopping at 33 would lose the rest of a
// document after its first 34-character name).
constexpr uint32_t kStoreWriteNameLengthMax = 35;
constexpr uint32_t kStoreReadNameLengthMax = 35;
// Entries of the loader's table of open parents: the tree's depth limit.
constexpr size_t kStoreParentTableEntries = 100;

// The directory of the store files; "cache" (relative to the working
// directory) unless the shell names another.
void SetCacheDirectory(std::string path);
const std::string& GetCacheDirectory();

// Work-area size written into the header of every store file.
void SetStoreScreenSize(int width, int height);

// The path of the store file of a document name (no check of the name).
std::string StoreFilePath(std::string_view name);

// Writes the file of the document through a temporary file that replaces the
// old one only when complete: 0 on success, and 0 without writing when the
// directory does not exist; 1 when the name is not storable or a step fails
// (the old file is then left as it was).
int SaveDocument(const DomNode* root);
// Writes the store file of root to an explicit path, the same way.
int SaveDocumentTo(const DomNode* root, const std::string& path);
// The bytes the store file of root holds.
int SaveDocumentToBytes(const DomNode* root, std::string& bytes);
// How a successful load ended: after the last record, or inside a record
// (the nodes before it are loaded, the rest of the file is lost).
enum class StoreEnd { kComplete, kCutShort };

// Reads the file of name into a new loaded document (*root); nodes read before
// a failure stay in it. 0 on success, 1 otherwise; *end (when given) says
// whether the file ended inside a record.
int LoadDocument(std::string_view name, DomNode** root, StoreEnd* end = nullptr);
// Reads a store file at an explicit path, the same way.
int LoadDocumentFrom(const std::string& path, DomNode** root, StoreEnd* end = nullptr);
// Reads the bytes of a store file held in memory, the same way.
int LoadDocumentFromBytes(std::string_view bytes, DomNode** root, StoreEnd* end = nullptr);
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
// A new loaded document holding only the root's configuration attributes.
int ReadStoredConfiguration(std::string_view name, DomNode** root);
// The same from the bytes of a store file held in memory.
int ReadStoredConfigurationFromBytes(std::string_view bytes, DomNode** root);

// True for names the store accepts as file names: not empty, no "/", "\" or NUL.
bool IsStorableName(std::string_view name);

}  // namespace tovrel
