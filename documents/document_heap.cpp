// The document heap: every node block comes from here, counted against the
// ceiling the way the device lays nodes out, so that the same documents fit.
//
// Blocks are carved from large chunks and recycled through free lists kept per
// size class, which makes a node as cheap as a pointer bump while parsing big
// documents. Under AddressSanitizer every block is its own allocation instead,
// so that the sanitizer sees each node's bounds.
#include "documents/document_heap.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_set>
#include <vector>

#include "platform/message_box.h"

#if defined(__SANITIZE_ADDRESS__)
#define TOVREL_NODE_PER_ALLOCATION 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOVREL_NODE_PER_ALLOCATION 1
#endif
#endif

namespace tovrel {
namespace {

constexpr size_t kDeviceFixedBytes = 40;
constexpr size_t kBlockAlignment = alignof(DomNode);
constexpr size_t kLargestPooledBlock = 1024;
constexpr size_t kSizeClassCount = kLargestPooledBlock / kBlockAlignment + 1;
constexpr size_t kChunkBytes = 256 * 1024;

struct FreeBlock {
  FreeBlock* next;
};

struct HeapState {
  size_t bytesInUse = 0;
  size_t ceiling = kDocumentHeapCeilingBytes;
  std::vector<std::unique_ptr<char[]>> chunks;
  char* chunkCursor = nullptr;
  char* chunkEnd = nullptr;
  FreeBlock* freeLists[kSizeClassCount] = {};
  std::unordered_set<void*> largeBlocks;
};

HeapState& Heap() {
  static HeapState heap;
  return heap;
}

size_t BlockBytes(uint32_t nameLength, ValueType valueType, uint32_t valueCapacity) {
  size_t bytes = sizeof(DomNode) + size_t{nameLength} + size_t{valueCapacity} +
                 (valueType == ValueType::kText ? 1 : 0);
  return (bytes + kBlockAlignment - 1) / kBlockAlignment * kBlockAlignment;
}

bool IsPooled(size_t blockBytes) {
#ifdef TOVREL_NODE_PER_ALLOCATION
  (void)blockBytes;
  return false;
#else
  return blockBytes <= kLargestPooledBlock;
#endif
}

void* TakePooled(HeapState& heap, size_t blockBytes) {
  FreeBlock*& list = heap.freeLists[blockBytes / kBlockAlignment];
  if (list != nullptr) {
    FreeBlock* block = list;
    list = block->next;
    return block;
  }
  if (static_cast<size_t>(heap.chunkEnd - heap.chunkCursor) < blockBytes) {
    // The tail of the old chunk is given up; it is smaller than one block.
    heap.chunks.push_back(std::unique_ptr<char[]>(new (std::nothrow) char[kChunkBytes]));
    if (heap.chunks.back() == nullptr) {
      heap.chunks.pop_back();
      return nullptr;
    }
    heap.chunkCursor = heap.chunks.back().get();
    heap.chunkEnd = heap.chunkCursor + kChunkBytes;
  }
  void* block = heap.chunkCursor;
  heap.chunkCursor += blockBytes;
  return block;
}

void ReportOutOfMemory() {
  platform::ShowMessage("Out of memory", "", platform::MessageIcon::kInformation);
}

}  // namespace

size_t DeviceNodeBytes(uint32_t nameLength, ValueType valueType, uint32_t valueCapacity) {
  return kDeviceFixedBytes + size_t{nameLength} + size_t{valueCapacity} +
         (valueType == ValueType::kText ? 1 : 0);
}

DomNode* AllocateNodeBlock(uint32_t nameLength, ValueType valueType, uint32_t valueCapacity,
                           ZeroFill zeroFill) {
  HeapState& heap = Heap();
  size_t deviceBytes = DeviceNodeBytes(nameLength, valueType, valueCapacity);
  if (deviceBytes > heap.ceiling || heap.bytesInUse > heap.ceiling - deviceBytes) {
    ReportOutOfMemory();
    return nullptr;
  }
  size_t blockBytes = BlockBytes(nameLength, valueType, valueCapacity);
  void* block = nullptr;
  if (IsPooled(blockBytes)) {
    block = TakePooled(heap, blockBytes);
  } else {
    block = std::malloc(blockBytes);
    if (block != nullptr) heap.largeBlocks.insert(block);
  }
  if (block == nullptr) {
    ReportOutOfMemory();
    return nullptr;
  }
  if (zeroFill == ZeroFill::kWhole) {
    std::memset(block, 0, blockBytes);
  } else {
    std::memset(block, 0, sizeof(DomNode));
    // The spare byte after a text value keeps the value NUL-terminated.
    if (valueType == ValueType::kText) {
      static_cast<char*>(block)[sizeof(DomNode) + nameLength + valueCapacity] = 0;
    }
  }
  auto* node = static_cast<DomNode*>(block);
  node->nameLength = nameLength;
  node->valueType = valueType;
  node->valueCapacity = valueCapacity;
  heap.bytesInUse += deviceBytes;
  return node;
}

void ReleaseNodeBlock(DomNode* node) {
  if (node == nullptr) return;
  HeapState& heap = Heap();
  heap.bytesInUse -= DeviceNodeBytes(node->nameLength, node->valueType, node->valueCapacity);
  size_t blockBytes = BlockBytes(node->nameLength, node->valueType, node->valueCapacity);
  if (IsPooled(blockBytes)) {
    auto* block = reinterpret_cast<FreeBlock*>(node);
    FreeBlock*& list = heap.freeLists[blockBytes / kBlockAlignment];
    block->next = list;
    list = block;
  } else {
    heap.largeBlocks.erase(node);
    std::free(node);
  }
}

void ReleaseAllNodeBlocks() {
  HeapState& heap = Heap();
  for (void* block : heap.largeBlocks) std::free(block);
  heap.largeBlocks.clear();
  heap.chunks.clear();
  heap.chunkCursor = heap.chunkEnd = nullptr;
  for (FreeBlock*& list : heap.freeLists) list = nullptr;
  heap.bytesInUse = 0;
}

size_t DocumentHeapBytesInUse() { return Heap().bytesInUse; }

void SetDocumentHeapCeiling(size_t bytes) { Heap().ceiling = bytes; }

size_t GetDocumentHeapCeiling() { return Heap().ceiling; }

DomNode* AllocateNode(uint32_t nameLength, ValueType valueType, uint32_t valueCapacity) {
  return AllocateNodeBlock(nameLength, valueType, valueCapacity, ZeroFill::kWhole);
}

}  // namespace tovrel
