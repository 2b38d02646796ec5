// The accounting allocator of every engine heap: each heap counts what it
// holds against a ceiling of its own.

#include <algorithm>
#include <cstddef>
#include <cstdlib>

#include "duktape.h"
#include "script/engine_internal.h"

namespace tovrel::engine_internal {

namespace {

// Each block carries its size in front so that frees and resizes keep the
// count exact; the header keeps the engine's alignment. Every heap has the
// ceiling of its own, so no application can starve another of memory.
struct alignas(std::max_align_t) BlockHeader {
  size_t size;
};

size_t RoomLeft(const ScriptHeap* heap) {
  return Engine().limits.heapLimitBytes - std::min(heap->bytes, Engine().limits.heapLimitBytes);
}

}  // namespace

void* EngineAlloc(void* udata, duk_size_t size) {
  auto* heap = static_cast<ScriptHeap*>(udata);
  if (Engine().failAllocations > 0) {
    --Engine().failAllocations;
    return nullptr;
  }
  if (size > RoomLeft(heap)) return nullptr;
  auto* block = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + size));
  if (block == nullptr) return nullptr;
  block->size = size;
  heap->bytes += size;
  return block + 1;
}

void EngineFree(void* udata, void* pointer) {
  if (pointer == nullptr) return;
  auto* heap = static_cast<ScriptHeap*>(udata);
  BlockHeader* block = static_cast<BlockHeader*>(pointer) - 1;
  heap->bytes -= block->size;
  std::free(block);
}

void* EngineRealloc(void* udata, void* pointer, duk_size_t size) {
  if (pointer == nullptr) return EngineAlloc(udata, size);
  if (size == 0) {
    EngineFree(udata, pointer);
    return nullptr;
  }
  auto* heap = static_cast<ScriptHeap*>(udata);
  BlockHeader* block = static_cast<BlockHeader*>(pointer) - 1;
  size_t old = block->size;
  if (size > old && size - old > RoomLeft(heap)) return nullptr;
  auto* grown = static_cast<BlockHeader*>(std::realloc(block, sizeof(BlockHeader) + size));
  if (grown == nullptr) return nullptr;
  grown->size = size;
  heap->bytes = heap->bytes - old + size;
  return grown + 1;
}

}  // namespace tovrel::engine_internal
