// The document heap: every node block comes from here, counted against the
// ceiling the way the device lays nodes out, so that the same documents fit.
//
// Blocks are carved from 64 KB chunks aligned to their size, so the chunk
// (and with it the arena) of any block is found by masking its address.
// Freed blocks wait on per-arena free lists, one per size class; blocks too
// big for a chunk get a region of their own. Under AddressSanitizer free
// memory and a red zone after every block are poisoned, so that the
// sanitizer sees each node's bounds.
#include "documents/document_heap.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/message_box.h"

#ifdef TOVREL_HEAP_ASAN
#include <sanitizer/asan_interface.h>
#define TOVREL_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define TOVREL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define TOVREL_POISON(p, n) ((void)(p), (void)(n))
#define TOVREL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace tovrel {
namespace {

using namespace heap_detail;

constexpr size_t kChunkHeaderBytes = 64;
constexpr size_t kLargestChunkBlock = 16 * 1024;
// Freed chunks are kept for the next document, as a device heap keeps its
// pages until it is destroyed: up to twice the ceiling (blocks take more
// bytes than they count), and at least this many.
constexpr size_t kSpareChunksMin = 128;

}  // namespace

namespace heap_detail {

struct ChunkHeader {
  NodeArena* arena;  // first, where ArenaOf reads it
  ChunkHeader* next;
  ChunkHeader* previous;  // used by large regions only
  size_t bytes;
};
static_assert(sizeof(ChunkHeader) <= kChunkHeaderBytes && offsetof(ChunkHeader, arena) == 0);

}  // namespace heap_detail

namespace {

DocumentHeapState& Heap() { return DocumentHeap(); }

struct SizeClass {
  size_t index;
  size_t bytes;  // block bytes every block of the class takes
};

SizeClass ClassOf(size_t bytes) {
  if (bytes <= kFineClassLimit) {
    size_t rounded = (bytes + kAlignment - 1) / kAlignment * kAlignment;
    return {rounded / kAlignment, rounded};
  }
  size_t index = kFineClassCount;
  for (size_t low = kFineClassLimit; low < kLargestChunkBlock; low *= 2) {
    size_t step = low / kCoarseClassesPerDoubling;
    if (bytes <= low * 2) {
      size_t steps = (bytes - low + step - 1) / step;
      return {index + steps - 1, low + steps * step};
    }
    index += kCoarseClassesPerDoubling;
  }
  return {kClassCount, bytes};  // past the classes: a region of its own
}

// Bytes the node's fixed part, name and value take, as the caller may use them.
size_t UsableBytes(uint32_t nameLength, ValueType valueType, uint32_t valueCapacity) {
  return sizeof(DomNode) + size_t{nameLength} + size_t{valueCapacity} + (valueType == ValueType::kText ? 1 : 0);
}

// The same for a node as it is: a kSource node's block is its fixed part.
size_t UsableBytes(const DomNode* node) {
  if (node->storage == NodeStorage::kSource) return sizeof(DomNode);
  return UsableBytes(node->nameLength, node->valueType, node->valueCapacity);
}

ChunkHeader* HeaderOf(const void* block) {
  return reinterpret_cast<ChunkHeader*>(reinterpret_cast<uintptr_t>(block) & ~(uintptr_t{kChunkBytes} - 1));
}

void* AlignedAllocate(size_t bytes) { return std::aligned_alloc(kChunkBytes, bytes); }

void ReportOutOfMemory() { platform::ShowMessage("Out of memory", "", platform::MessageIcon::kInformation); }

char* NewChunk(NodeArena* arena) {
  DocumentHeapState& heap = Heap();
  ChunkHeader* chunk = heap.spareChunks;
  if (chunk != nullptr) {
    heap.spareChunks = chunk->next;
    --heap.spareCount;
  } else {
    chunk = static_cast<ChunkHeader*>(AlignedAllocate(kChunkBytes));
    if (chunk == nullptr) return nullptr;
    TOVREL_POISON(reinterpret_cast<char*>(chunk) + kChunkHeaderBytes, kChunkBytes - kChunkHeaderBytes);
  }
  chunk->arena = arena;
  chunk->next = arena->chunks;
  chunk->previous = nullptr;
  chunk->bytes = kChunkBytes;
  arena->chunks = chunk;
  arena->cursor = reinterpret_cast<char*>(chunk) + kChunkHeaderBytes;
  arena->limit = reinterpret_cast<char*>(chunk) + kChunkBytes;
  return arena->cursor;
}

void* TakeFromChunk(NodeArena* arena, SizeClass sizeClass) {
  FreeBlock*& list = arena->freeLists[sizeClass.index];
  if (list != nullptr) {
    FreeBlock* block = list;
    TOVREL_UNPOISON(block, sizeof(FreeBlock));
    list = block->next;
    return block;
  }
  size_t step = sizeClass.bytes + kRedZoneBytes;
  if (static_cast<size_t>(arena->limit - arena->cursor) < step && NewChunk(arena) == nullptr) return nullptr;
  void* block = arena->cursor;
  arena->cursor += step;
  return block;
}

// Bytes of spare chunks and a spare region the heap may keep: twice the
// ceiling (blocks take more bytes than they count), and at least this many
// chunks.
size_t SpareLimit(const DocumentHeapState& heap) {
  return std::max(kSpareChunksMin * kChunkBytes, heap.ceiling / kChunkBytes * 2 * kChunkBytes);
}

void* TakeRegion(NodeArena* arena, size_t blockBytes) {
  DocumentHeapState& heap = Heap();
  size_t bytes = (kChunkHeaderBytes + blockBytes + kChunkBytes - 1) / kChunkBytes * kChunkBytes;
  // The spare region serves a need of at least half its size, so that a
  // document parsed again and again (or one of like size) maps no new pages.
  ChunkHeader* region = heap.spareRegion;
  if (region != nullptr && region->bytes >= bytes && region->bytes / 2 <= bytes) {
    heap.spareRegion = nullptr;
    bytes = region->bytes;
  } else {
    region = static_cast<ChunkHeader*>(AlignedAllocate(bytes));
    if (region == nullptr) return nullptr;
  }
  region->arena = arena;
  region->bytes = bytes;
  region->previous = nullptr;
  region->next = arena->regions;
  if (arena->regions != nullptr) arena->regions->previous = region;
  arena->regions = region;
  char* block = reinterpret_cast<char*>(region) + kChunkHeaderBytes;
  TOVREL_POISON(block, bytes - kChunkHeaderBytes);
  return block;
}

void FreeChunk(ChunkHeader* chunk) {
  DocumentHeapState& heap = Heap();
  TOVREL_POISON(reinterpret_cast<char*>(chunk) + kChunkHeaderBytes, kChunkBytes - kChunkHeaderBytes);
  if (heap.spareCount < SpareLimit(heap) / kChunkBytes) {
    chunk->next = heap.spareChunks;
    heap.spareChunks = chunk;
    ++heap.spareCount;
    return;
  }
  TOVREL_UNPOISON(chunk, kChunkBytes);
  std::free(chunk);
}

void FreeRegion(ChunkHeader* region) {
  DocumentHeapState& heap = Heap();
  TOVREL_POISON(reinterpret_cast<char*>(region) + kChunkHeaderBytes, region->bytes - kChunkHeaderBytes);
  if (region->bytes <= SpareLimit(heap)) std::swap(region, heap.spareRegion);
  if (region == nullptr) return;
  TOVREL_UNPOISON(region, region->bytes);
  std::free(region);
}

}  // namespace

size_t DeviceNodeBytes(uint32_t nameLength, ValueType valueType, uint32_t valueCapacity) {
  return heap_detail::kDeviceFixedBytes + size_t{nameLength} + size_t{valueCapacity} + (valueType == ValueType::kText ? 1 : 0);
}

NodeArena* CreateNodeArena() {
  auto* arena = new (std::nothrow) NodeArena;
  if (arena == nullptr) return nullptr;
  DocumentHeapState& heap = Heap();
  arena->next = heap.arenas;
  if (heap.arenas != nullptr) heap.arenas->previous = arena;
  heap.arenas = arena;
  return arena;
}

NodeArena* DetachedNodeArena() {
  DocumentHeapState& heap = Heap();
  if (heap.detached == nullptr) heap.detached = CreateNodeArena();
  return heap.detached;
}

void ReleaseNodeArena(NodeArena* arena) {
  if (arena == nullptr) return;
  DocumentHeapState& heap = Heap();
  heap.bytesInUse -= arena->deviceBytes;
  for (ChunkHeader* chunk = arena->chunks; chunk != nullptr;) {
    ChunkHeader* next = chunk->next;
    FreeChunk(chunk);
    chunk = next;
  }
  for (ChunkHeader* region = arena->regions; region != nullptr;) {
    ChunkHeader* next = region->next;
    FreeRegion(region);
    region = next;
  }
  if (arena->previous != nullptr) {
    arena->previous->next = arena->next;
  } else {
    heap.arenas = arena->next;
  }
  if (arena->next != nullptr) arena->next->previous = arena->previous;
  if (heap.detached == arena) heap.detached = nullptr;
  delete arena;
}

namespace {

// A block of usable bytes for a node of the given lengths, counted against
// the ceiling; null ("Out of memory" shown) over it or without memory.
void* AllocateCountedBlock(NodeArena* arena, size_t deviceBytes, size_t usable) {
  DocumentHeapState& heap = Heap();
  const size_t ceiling = CeilingFor(arena);
  if (arena == nullptr || deviceBytes > ceiling || heap.bytesInUse > ceiling - deviceBytes) {
    ReportOutOfMemory();
    return nullptr;
  }
  SizeClass sizeClass = ClassOf(usable);
  void* block = sizeClass.bytes <= kLargestChunkBlock ? TakeFromChunk(arena, sizeClass) : TakeRegion(arena, usable);
  if (block == nullptr) {
    ReportOutOfMemory();
    return nullptr;
  }
  TOVREL_UNPOISON(block, usable);
  heap.bytesInUse += deviceBytes;
  arena->deviceBytes += deviceBytes;
  return block;
}

}  // namespace

DomNode* AllocateNodeBlock(NodeArena* arena, uint32_t nameLength, ValueType valueType, uint32_t valueCapacity,
                           ZeroFill zeroFill) {
  size_t usable = UsableBytes(nameLength, valueType, valueCapacity);
  auto* block = static_cast<char*>(AllocateCountedBlock(arena, DeviceNodeBytes(nameLength, valueType, valueCapacity), usable));
  if (block == nullptr) return nullptr;
  if (zeroFill == ZeroFill::kWhole) {
    std::memset(block, 0, usable);
  } else {
    std::memset(block, 0, sizeof(DomNode));
    // The spare byte after a text value keeps the value NUL-terminated.
    if (valueType == ValueType::kText) block[usable - 1] = 0;
  }
  auto* node = reinterpret_cast<DomNode*>(block);
  node->nameLength = nameLength;
  node->valueType = valueType;
  node->valueCapacity = valueCapacity;
  node->nameBytes = block + sizeof(DomNode);
  node->valueBytes = block + sizeof(DomNode) + nameLength;
  return node;
}

DomNode* AllocateSourceNodeBlock(NodeArena* arena, uint32_t nameLength, ValueType valueType, uint32_t valueCapacity) {
  void* block = AllocateCountedBlock(arena, DeviceNodeBytes(nameLength, valueType, valueCapacity), sizeof(DomNode));
  if (block == nullptr) return nullptr;
  std::memset(block, 0, sizeof(DomNode));
  auto* node = static_cast<DomNode*>(block);
  node->nameLength = nameLength;
  node->valueType = valueType;
  node->valueCapacity = valueCapacity;
  node->storage = NodeStorage::kSource;
  return node;
}

char* AllocateSourceCopy(NodeArena* arena, size_t bytes) {
  if (arena == nullptr || bytes == 0) return nullptr;
  // A short text shares the arena's chunks; a long one gets a region.
  SizeClass sizeClass = ClassOf(bytes);
  void* copy = sizeClass.bytes <= kLargestChunkBlock ? TakeFromChunk(arena, sizeClass) : TakeRegion(arena, bytes);
  if (copy == nullptr) return nullptr;
  TOVREL_UNPOISON(copy, bytes);
  arena->sourceCopyBytes += bytes;
  return static_cast<char*>(copy);
}

namespace {

// Puts a block of the arena back: a region of its own is unlinked and freed,
// a block of a chunk goes onto its class's free list.
void GiveBackBlock(NodeArena* arena, void* block, SizeClass sizeClass) {
  if (sizeClass.bytes > kLargestChunkBlock) {
    ChunkHeader* header = HeaderOf(block);
    if (header->previous != nullptr) {
      header->previous->next = header->next;
    } else {
      arena->regions = header->next;
    }
    if (header->next != nullptr) header->next->previous = header->previous;
    FreeRegion(header);
    return;
  }
  auto* freed = static_cast<FreeBlock*>(block);
  FreeBlock*& list = arena->freeLists[sizeClass.index];
  freed->next = list;
  list = freed;
  TOVREL_POISON(freed, sizeClass.bytes + kRedZoneBytes);
}

// Gives back a copy AllocateSourceCopy made.
void ReleaseSourceCopy(NodeArena* arena, char* copy, size_t bytes) {
  arena->sourceCopyBytes -= bytes;
  GiveBackBlock(arena, copy, ClassOf(bytes));
}

// The node after node in document order below (and including) top.
DomNode* NextInDocument(DomNode* node, const DomNode* top) {
  if (node->firstChild != nullptr) return node->firstChild;
  while (node != top && node->nextSibling == nullptr) node = node->parent;
  return node == top ? nullptr : node->nextSibling;
}

}  // namespace

void CompactSourceCopy(DomNode* document, char* copy, size_t copyBytes) {
  NodeArena* arena = ArenaOf(document);
  if (arena == nullptr || copy == nullptr) return;
  const auto first = reinterpret_cast<uintptr_t>(copy);
  auto inCopy = [&](const char* p) { return reinterpret_cast<uintptr_t>(p) - first < copyBytes; };
  // A node's value bytes: its capacity and the spare byte after a text.
  auto valueBytes = [](const DomNode* node) {
    return size_t{node->valueCapacity} + (node->valueType == ValueType::kText ? 1 : 0);
  };
  // Nodes of other parses of the document point into copies of their own,
  // and a text's name is the reader's constant.
  size_t needed = 0;
  for (DomNode* node = document; node != nullptr; node = NextInDocument(node, document)) {
    if (node->storage != NodeStorage::kSource) continue;
    if (inCopy(node->nameBytes)) needed += node->nameLength;
    if (node->valueType != ValueType::kContainer && inCopy(node->valueBytes)) needed += valueBytes(node);
  }
  char* kept = nullptr;
  if (needed > 0) {
    kept = AllocateSourceCopy(arena, needed);
    if (kept == nullptr) return;
  }
  char* to = kept;
  for (DomNode* node = document; node != nullptr; node = NextInDocument(node, document)) {
    if (node->storage != NodeStorage::kSource) continue;
    if (inCopy(node->nameBytes)) {
      std::memcpy(to, node->nameBytes, node->nameLength);
      node->nameBytes = to;
      to += node->nameLength;
      // A container's empty value lies past its name, as the reader set it.
      if (node->valueType == ValueType::kContainer) node->valueBytes = to;
    }
    if (node->valueType != ValueType::kContainer && inCopy(node->valueBytes)) {
      std::memcpy(to, node->valueBytes, valueBytes(node));
      node->valueBytes = to;
      to += valueBytes(node);
    }
  }
  ReleaseSourceCopy(arena, copy, copyBytes);
}

void ReleaseNodeBlock(DomNode* node) {
  if (node == nullptr) return;
  DocumentHeapState& heap = Heap();
  NodeArena* arena = HeaderOf(node)->arena;
  size_t deviceBytes = DeviceNodeBytes(node->nameLength, node->valueType, node->valueCapacity);
  heap.bytesInUse -= deviceBytes;
  arena->deviceBytes -= deviceBytes;
  GiveBackBlock(arena, node, ClassOf(UsableBytes(node)));
}

void ReleaseAllNodeBlocks() {
  DocumentHeapState& heap = Heap();
  while (heap.arenas != nullptr) ReleaseNodeArena(heap.arenas);
  // Closing the heap gives its memory back.
  while (heap.spareChunks != nullptr) {
    ChunkHeader* chunk = heap.spareChunks;
    heap.spareChunks = chunk->next;
    TOVREL_UNPOISON(chunk, kChunkBytes);
    std::free(chunk);
  }
  heap.spareCount = 0;
  if (heap.spareRegion != nullptr) {
    TOVREL_UNPOISON(heap.spareRegion, heap.spareRegion->bytes);
    std::free(heap.spareRegion);
    heap.spareRegion = nullptr;
  }
  heap.bytesInUse = 0;
}

size_t DocumentHeapBytesInUse() { return Heap().bytesInUse; }

void SetDocumentHeapCeiling(size_t bytes) { Heap().ceiling = bytes; }

size_t GetDocumentHeapCeiling() { return Heap().ceiling; }

DomNode* AllocateNode(uint32_t nameLength, ValueType valueType, uint32_t valueCapacity) {
  return AllocateNodeBlock(DetachedNodeArena(), nameLength, valueType, valueCapacity, ZeroFill::kWhole);
}

}  // namespace tovrel
