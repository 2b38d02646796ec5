// The store format: the whole tree of a document as one file (or bytes),
// so that a stored application starts without parsing or compiling.
//
// File layout (numbers 32-bit little-endian): a 44-byte header (format 3,
// two reserved words, the work-area width and height, 24 reserved bytes),
// then one record per node in document order: parentId (file offset of the
// parent's record, 0 for the root), kind, nameLength, valueType, valueSize,
// the name with its NUL, the value bytes.
#pragma once

#include <cstddef>
#include <cstdint>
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

// Work-area size written into the header of every store file.
void SetStoreScreenSize(int width, int height);

// Writes the store file of root to path through a temporary file that
// replaces the old one only when complete: 0 on success, and 0 without
// writing when the directory does not exist; 1 when a step fails (the old
// file is then left as it was).
int SaveDocumentTo(const DomNode* root, const std::string& path);
// The bytes the store file of root holds.
int SaveDocumentToBytes(const DomNode* root, std::string& bytes);
// How a successful load ended: after the last record, or inside a record
// (the nodes before it are loaded, the rest of the file is lost).
enum class StoreEnd { kComplete, kCutShort };

// Reads a store file at an explicit path into a new loaded document (*root);
// nodes read before a failure stay in it. 0 on success, 1 otherwise; *end
// (when given) says whether the file ended inside a record.
int LoadDocumentFrom(const std::string& path, DomNode** root, StoreEnd* end = nullptr);
// Reads the bytes of a store file held in memory, as LoadDocumentFrom reads a file.
int LoadDocumentFromBytes(std::string_view bytes, DomNode** root, StoreEnd* end = nullptr);
// A new loaded document holding only the root's configuration attributes,
// from the store file at path.
int ReadStoredConfigurationFrom(const std::string& path, DomNode** root);
// The same from the bytes of a store file held in memory.
int ReadStoredConfigurationFromBytes(std::string_view bytes, DomNode** root);

}  // namespace tovrel
