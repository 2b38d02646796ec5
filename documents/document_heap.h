// Node blocks of the document heap, for the tree and the reader only.
//
// Every document owns an arena: its nodes are carved from the arena's
// chunks, single nodes go back to the arena's free lists, and removing the
// document gives the whole arena back at once, with the copies of the texts
// its nodes were parsed from (AllocateSourceCopy). Nodes made outside any
// document (AllocateNode) live in one shared detached arena.
#pragma once

#include <cstddef>
#include <cstdint>

#include "documents/dom_tree.h"
#include "platform/reader_part.h"

namespace tovrel {

enum class ZeroFill { kWhole, kFixedPart };

namespace heap_detail {

constexpr size_t kDeviceFixedBytes = 40;
constexpr size_t kAlignment = alignof(DomNode);
// Chunks are aligned to their size; the first word of a chunk is its arena.
constexpr size_t kChunkBytes = 64 * 1024;
// Under AddressSanitizer every block gets a poisoned red zone and comes from
// the general path; TOVREL_HEAP_PLAIN keeps the plain layout and the paths
// of an optimised build, so that a sanitized fuzz build checks those too.
#if defined(TOVREL_HEAP_PLAIN)
#elif defined(__SANITIZE_ADDRESS__)
#define TOVREL_HEAP_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOVREL_HEAP_ASAN 1
#endif
#endif
#ifdef TOVREL_HEAP_ASAN
constexpr size_t kRedZoneBytes = 16;
#else
constexpr size_t kRedZoneBytes = 0;
#endif
// Size classes: 8-byte steps up to 1 KB, then eight steps per power of two
// up to 16 KB; bigger blocks get a region of their own.
constexpr size_t kFineClassLimit = 1024;
constexpr size_t kFineClassCount = kFineClassLimit / kAlignment + 1;
constexpr size_t kCoarseClassesPerDoubling = 8;
constexpr size_t kClassCount = kFineClassCount + 4 * kCoarseClassesPerDoubling;

struct FreeBlock {
  FreeBlock* next;
};
struct ChunkHeader;

}  // namespace heap_detail

// The blocks of one document.
struct NodeArena {
  heap_detail::ChunkHeader* chunks = nullptr;
  heap_detail::ChunkHeader* regions = nullptr;
  char* cursor = nullptr;
  char* limit = nullptr;
  heap_detail::FreeBlock* freeLists[heap_detail::kClassCount] = {};
  size_t deviceBytes = 0;
  // Bytes of the copies its kSource nodes point into (not counted against
  // the ceiling: see AllocateSourceCopy).
  size_t sourceCopyBytes = 0;
  // The document the heap keeps its reserve for (the start application).
  bool usesReserve = false;
  NodeArena* next = nullptr;
  NodeArena* previous = nullptr;
};

// The accounting of all arenas: one per Reader, held by its documents part.
struct DocumentHeapState {
  static constexpr const char* kPartName = "document heap";

  size_t bytesInUse = 0;
  size_t ceiling = kDocumentHeapCeilingBytes;
  size_t reserve = 0;  // bytes below the ceiling only a reserve arena may take
  NodeArena* arenas = nullptr;
  NodeArena* detached = nullptr;
  heap_detail::ChunkHeader* spareChunks = nullptr;
  size_t spareCount = 0;
  heap_detail::ChunkHeader* spareRegion = nullptr;  // the last region given back, kept for the next
};
// The heap of the living Reader; stops the program when none lives.
inline DocumentHeapState& DocumentHeap() { return platform::ReaderPart<DocumentHeapState>(); }

// The ceiling that holds for blocks of arena: the heap's, less the reserve
// unless arena is the one it is kept for.
inline size_t CeilingFor(const NodeArena* arena) {
  const DocumentHeapState& heap = DocumentHeap();
  if (arena != nullptr && arena->usesReserve) return heap.ceiling;
  // A ceiling lowered far (tests, tools) keeps most of itself for the rest.
  const size_t reserve = heap.reserve < heap.ceiling / 8 ? heap.reserve : heap.ceiling / 8;
  return heap.ceiling - reserve;
}

// The bytes a node counts against the ceiling: the device's 40-byte fixed
// part, the name, the value capacity and one spare byte after a text value.
size_t DeviceNodeBytes(uint32_t nameLength, ValueType valueType, uint32_t valueCapacity);

// A new empty arena for a document; null when no memory is left.
NodeArena* CreateNodeArena();
// The arena of nodes that belong to no document.
NodeArena* DetachedNodeArena();
// The arena a block was carved from: its chunk, found by masking the
// block's address, names it.
inline NodeArena* ArenaOf(const DomNode* node) {
  if (node == nullptr) return nullptr;
  auto chunk = reinterpret_cast<uintptr_t>(node) & ~(uintptr_t{heap_detail::kChunkBytes} - 1);
  return *reinterpret_cast<NodeArena* const*>(chunk);
}
// Gives back every block of the arena and the arena itself.
void ReleaseNodeArena(NodeArena* arena);

// A block from the arena with nameLength, valueType and valueCapacity set and
// the rest of the fixed part zero; kFixedPart leaves the name and value bytes
// for the caller to fill (the spare byte after a text value is zero either
// way). Over the ceiling, or without memory, shows "Out of memory" and
// returns null.
DomNode* AllocateNodeBlock(NodeArena* arena, uint32_t nameLength, ValueType valueType, uint32_t valueCapacity,
                           ZeroFill zeroFill);

// The same for the common case: a small block, taken without a call when it
// can be.
inline DomNode* AllocateSmallNodeBlock(NodeArena* arena, uint32_t nameLength, ValueType valueType,
                                       uint32_t valueCapacity) {
  using namespace heap_detail;
#ifndef TOVREL_HEAP_ASAN
  size_t spare = valueType == ValueType::kText ? 1 : 0;
  size_t usable = sizeof(DomNode) + size_t{nameLength} + size_t{valueCapacity} + spare;
  size_t deviceBytes = kDeviceFixedBytes + size_t{nameLength} + size_t{valueCapacity} + spare;
  DocumentHeapState& heap = DocumentHeap();
  if (arena != nullptr && usable <= kFineClassLimit && heap.bytesInUse + deviceBytes <= CeilingFor(arena)) {
    size_t rounded = (usable + kAlignment - 1) & ~(kAlignment - 1);
    FreeBlock*& list = arena->freeLists[rounded / kAlignment];
    char* block = nullptr;
    if (list != nullptr) {
      block = reinterpret_cast<char*>(list);
      list = list->next;
    } else if (static_cast<size_t>(arena->limit - arena->cursor) >= rounded) {
      block = arena->cursor;
      arena->cursor += rounded;
    }
    if (block != nullptr) {
      auto* node = reinterpret_cast<DomNode*>(block);
      *node = DomNode{};
      if (spare) block[usable - 1] = 0;
      node->nameBytes = block + sizeof(DomNode);
      node->valueBytes = block + sizeof(DomNode) + nameLength;
      node->nameLength = nameLength;
      node->valueType = valueType;
      node->valueCapacity = valueCapacity;
      heap.bytesInUse += deviceBytes;
      arena->deviceBytes += deviceBytes;
      return node;
    }
  }
#endif
  return AllocateNodeBlock(arena, nameLength, valueType, valueCapacity, ZeroFill::kFixedPart);
}

// The block of a node whose name and value lie in the document's copy of
// its source text (NodeStorage::kSource): the fixed part alone, zero but for
// storage, nameLength, valueType and valueCapacity; nameBytes and valueBytes
// are the caller's to set. Counted against the ceiling as any node of these
// lengths, and as AllocateNodeBlock fails, it fails.
DomNode* AllocateSourceNodeBlock(NodeArena* arena, uint32_t nameLength, ValueType valueType, uint32_t valueCapacity);

// Room for the arena's own copy of a source text of bytes bytes, which its
// kSource nodes point into; it lives until the arena is released and is not
// counted against the ceiling (its nodes are). Null without memory, with no
// box: the reader then copies names and values into the nodes instead.
char* AllocateSourceCopy(NodeArena* arena, size_t bytes);

// A source copy keeps every byte of the text, markup the reader drops too,
// for as long as its document lives and outside the ceiling. It is kept
// whole while it is at most twice the bytes its nodes count against the
// ceiling (so that what the ceiling leaves uncounted stays bounded by what
// it counts) plus this allowance: a copy that small costs less than a few of
// the arena's chunks, and an application document, mostly names and values,
// stays well within it, so its parse makes no second pass over its nodes.
#ifdef TOVREL_SMALL_SOURCE_ALLOWANCE
constexpr size_t kSourceCopyAllowance = 64;  // fuzz builds: short inputs reach CompactSourceCopy
#else
constexpr size_t kSourceCopyAllowance = 64 * 1024;
#endif

// Whether a copy of copyBytes, whose document's nodes made from it count
// countedBytes against the ceiling, keeps too much beyond them.
inline bool SourceCopyKeepsTooMuch(size_t copyBytes, size_t countedBytes) {
  return copyBytes > countedBytes * 2 + kSourceCopyAllowance;
}

// Moves the name and value bytes (with the spare byte after a text value)
// of every node of document that points into copy (copyBytes, from
// AllocateSourceCopy) into a new copy of the arena just big enough for them,
// in document order, each node's own, and gives copy back. The nodes stay
// kSource. Without memory for the new copy, everything stays as it was.
void CompactSourceCopy(DomNode* document, char* copy, size_t copyBytes);

// Bytes past a block the reader's copies may write over (see
// AllocateParsedNodeBlock).
constexpr size_t kParsedBlockSlack = 32;

// The block of a node the reader appends to the document it builds, its
// fixed part filled: parent and previousSibling as given, no next sibling or
// children yet, storage as given; for kInline the name, the value and the
// spare byte after a text value are the caller's to write, for kSource
// nameBytes and valueBytes are the caller's to set. Carved from the arena's chunk by a bump of its
// cursor (a new document has nothing on its free lists), counted as
// AllocateSmallNodeBlock counts it against ceiling, which the reader takes
// once (CeilingFor(arena)) for the parse, as it takes heap. *slackAfter is
// true when the kParsedBlockSlack bytes past the block are the chunk's free
// bytes, which the caller may write over before the next block is carved
// there; false for a block from elsewhere, and always under the sanitizer,
// whose red zones follow every block.
inline DomNode* AllocateParsedNodeBlock(DocumentHeapState& heap, NodeArena* arena, size_t ceiling, DomNode* parent,
                                        DomNode* previousSibling, NodeKind kind, uint32_t nameLength,
                                        ValueType valueType, uint32_t valueSize, NodeStorage storage,
                                        bool* slackAfter) {
  using namespace heap_detail;
  const uint32_t valueCapacity = valueSize;
  DomNode* node = nullptr;
#ifndef TOVREL_HEAP_ASAN
  const size_t spare = valueType == ValueType::kText ? 1 : 0;
  const size_t deviceBytes = kDeviceFixedBytes + size_t{nameLength} + size_t{valueCapacity} + spare;
  const size_t usable = storage == NodeStorage::kSource ? sizeof(DomNode) : deviceBytes - kDeviceFixedBytes + sizeof(DomNode);
  const size_t rounded = (usable + kAlignment - 1) & ~(kAlignment - 1);
  // A kSource block is never written past.
  const size_t slack = storage == NodeStorage::kSource ? 0 : kParsedBlockSlack;
  if (usable <= kFineClassLimit && heap.bytesInUse + deviceBytes <= ceiling &&
      static_cast<size_t>(arena->limit - arena->cursor) >= rounded + slack) {
    char* block = arena->cursor;
    arena->cursor += rounded;
    heap.bytesInUse += deviceBytes;
    arena->deviceBytes += deviceBytes;
    *slackAfter = slack != 0;
    node = reinterpret_cast<DomNode*>(block);
  } else
#else
  (void)heap, (void)ceiling;
#endif
  {
    *slackAfter = false;
    node = storage == NodeStorage::kSource
               ? AllocateSourceNodeBlock(arena, nameLength, valueType, valueCapacity)
               : AllocateNodeBlock(arena, nameLength, valueType, valueCapacity, ZeroFill::kFixedPart);
    if (node == nullptr) return nullptr;
  }
  // Every field written once (a block fresh from the chunk holds anything).
  node->parent = parent;
  node->nextSibling = nullptr;
  node->previousSibling = previousSibling;
  node->firstChild = nullptr;
  node->lastChild = nullptr;
  node->kind = kind;
  node->nameLength = nameLength;
  node->valueType = valueType;
  node->valueSize = valueSize;
  node->valueCapacity = valueCapacity;
  node->storage = storage;
  if (storage == NodeStorage::kInline) {
    node->nameBytes = reinterpret_cast<char*>(node + 1);
    node->valueBytes = reinterpret_cast<char*>(node + 1) + nameLength;
  }
  return node;
}

// memcpy for the short names and values that make up most nodes, without a
// library call; reads and writes only the n bytes.
inline void CopyNodeBytes(char* to, const char* from, size_t n) {
  if (n > 16 && n <= 32) {
    struct Block16 {
      uint64_t words[2];
    };
    Block16 head;
    Block16 tail;
    __builtin_memcpy(&head, from, 16);
    __builtin_memcpy(&tail, from + n - 16, 16);
    __builtin_memcpy(to, &head, 16);
    __builtin_memcpy(to + n - 16, &tail, 16);
  } else if (n >= 8 && n <= 16) {
    uint64_t head;
    uint64_t tail;
    __builtin_memcpy(&head, from, 8);
    __builtin_memcpy(&tail, from + n - 8, 8);
    __builtin_memcpy(to, &head, 8);
    __builtin_memcpy(to + n - 8, &tail, 8);
  } else if (n >= 4 && n < 8) {
    uint32_t head;
    uint32_t tail;
    __builtin_memcpy(&head, from, 4);
    __builtin_memcpy(&tail, from + n - 4, 4);
    __builtin_memcpy(to, &head, 4);
    __builtin_memcpy(to + n - 4, &tail, 4);
  } else if (n < 4) {
    for (size_t i = 0; i < n; ++i) to[i] = from[i];
  } else {
    __builtin_memcpy(to, from, n);
  }
}

// Gives one block back to its arena; its links are not looked at.
void ReleaseNodeBlock(DomNode* node);

// Gives every block of every arena back and resets the accounting.
void ReleaseAllNodeBlocks();

}  // namespace tovrel
