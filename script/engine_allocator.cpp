// The accounting allocator of every engine heap: each heap counts what it
// holds against a ceiling of its own, and keeps its small blocks in chunks
// of its own (script/engine_allocator.h).

#include "script/engine_allocator.h"

#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "duktape.h"
#include "script/engine_internal.h"

namespace tovrel::engine_internal {

namespace {

// Each block carries its size in front so that frees and resizes keep the
// count exact; the header keeps the engine's alignment. Every heap has the
// ceiling of its own, so no application can starve another of memory.
// Under AddressSanitizer the headers, the free blocks, the unused end of
// every body and of every chunk are poisoned, so that an overrun of any
// block of the chunks is seen as it would be with blocks of their own.
struct alignas(kEngineBlockAlignment) BlockHeader {
  size_t size;
  size_t sizeClass;  // 0: a block of its own from the system
};
static_assert(sizeof(BlockHeader) == kEngineBlockAlignment);

void Poison(const void* at, size_t bytes) { ASAN_POISON_MEMORY_REGION(at, bytes); }
void Unpoison(const void* at, size_t bytes) { ASAN_UNPOISON_MEMORY_REGION(at, bytes); }

BlockHeader* HeaderOf(void* body) { return static_cast<BlockHeader*>(body) - 1; }

BlockHeader ReadHeader(void* body) {
  BlockHeader* header = HeaderOf(body);
  Unpoison(header, sizeof(BlockHeader));
  BlockHeader copy = *header;
  if (copy.sizeClass != 0) Poison(header, sizeof(BlockHeader));
  return copy;
}

// Writes the header of a block whose body now holds size bytes; of a pooled
// body only those bytes stay addressable.
void* Label(BlockHeader* header, size_t size, size_t sizeClass) {
  Unpoison(header, sizeof(BlockHeader));
  header->size = size;
  header->sizeClass = sizeClass;
  void* body = header + 1;
  if (sizeClass != 0) {
    Poison(header, sizeof(BlockHeader));
    Poison(body, EngineArena::BodyBytes(sizeClass));
    Unpoison(body, size);
  }
  return body;
}

size_t RoomLeft(size_t bytes, size_t ceiling) { return ceiling - std::min(bytes, ceiling); }

// A block whose body holds size bytes: from the heap's chunks when it is
// small and they have room, else one of its own. Not counted yet.
void* NewBlock(ScriptHeap* heap, size_t size, size_t ceiling) {
  if (size <= kEnginePooledLimit) {
    const size_t sizeClass = EngineArena::ClassOf(size);
    if (void* block = heap->arena.Take(sizeClass, ceiling, &heap->engine->chunks); block != nullptr) {
      return Label(static_cast<BlockHeader*>(block), size, sizeClass);
    }
  }
  if (size > SIZE_MAX - sizeof(BlockHeader)) return nullptr;
  auto* block = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + size));
  if (block == nullptr) return nullptr;
  return Label(block, size, 0);
}

// Frees a block already taken out of the count.
void DropBlock(ScriptHeap* heap, void* body, const BlockHeader& header) {
  if (header.sizeClass == 0) {
    std::free(HeaderOf(body));
  } else if (!heap->destroying) {
    // A heap being destroyed gives its chunks back whole afterwards.
    heap->arena.Give(HeaderOf(body), header.sizeClass);
  }
}

}  // namespace

struct EngineArena::Chunk {
  Chunk* next;
};
struct EngineArena::FreeBlock {
  FreeBlock* next;
};

EngineChunkCache::~EngineChunkCache() {
  while (count_ > 0) {
    void* chunk = chunks_[--count_];
    Unpoison(chunk, kEngineChunkBytes);
    std::free(chunk);
  }
}

void* EngineChunkCache::Take() {
  if (count_ == 0) return nullptr;
  void* chunk = chunks_[--count_];
  Unpoison(chunk, kEngineBlockAlignment);  // where the arena links its chunks
  return chunk;
}

bool EngineChunkCache::Keep(void* chunk) {
  if (count_ == kEngineKeptChunks) return false;
  Poison(chunk, kEngineChunkBytes);
  chunks_[count_++] = chunk;
  return true;
}

void* EngineArena::Take(size_t sizeClass, size_t chunkBudget, EngineChunkCache* cache) {
  static_assert(sizeof(Chunk) <= kEngineBlockAlignment);
  const size_t bytes = BlockBytes(sizeClass);
  if (FreeBlock* block = free_[sizeClass]; block != nullptr) {
    Unpoison(block, sizeof(FreeBlock));
    free_[sizeClass] = block->next;
    Unpoison(block, bytes);
    return block;
  }
  if (static_cast<size_t>(limit_ - cursor_) < bytes) {
    if (chunkBytes_ > chunkBudget || chunkBudget - chunkBytes_ < kEngineChunkBytes) return nullptr;
    void* memory = cache != nullptr ? cache->Take() : nullptr;
    if (memory == nullptr) memory = std::malloc(kEngineChunkBytes);
    if (memory == nullptr) return nullptr;
    // What is left of the previous chunk (less than one block) stays unused.
    chunks_ = new (memory) Chunk{chunks_};
    chunkBytes_ += kEngineChunkBytes;
    cursor_ = static_cast<char*>(memory) + kEngineBlockAlignment;
    limit_ = static_cast<char*>(memory) + kEngineChunkBytes;
    Poison(cursor_, static_cast<size_t>(limit_ - cursor_));
  }
  char* block = cursor_;
  cursor_ += bytes;
  Unpoison(block, bytes);
  return block;
}

void EngineArena::Give(void* block, size_t sizeClass) {
  Poison(block, BlockBytes(sizeClass));
  Unpoison(block, sizeof(FreeBlock));
  auto* freed = static_cast<FreeBlock*>(block);
  freed->next = free_[sizeClass];
  Poison(block, sizeof(FreeBlock));
  free_[sizeClass] = freed;
}

void EngineArena::Release(EngineChunkCache* cache) {
  while (chunks_ != nullptr) {
    Chunk* next = chunks_->next;
    if (cache == nullptr || !cache->Keep(chunks_)) {
      Unpoison(chunks_, kEngineChunkBytes);
      std::free(chunks_);
    }
    chunks_ = next;
  }
  cursor_ = nullptr;
  limit_ = nullptr;
  chunkBytes_ = 0;
  std::fill(std::begin(free_), std::end(free_), nullptr);
}

void* EngineAlloc(void* udata, duk_size_t size) {
  auto* heap = static_cast<ScriptHeap*>(udata);
  EngineState& engine = *heap->engine;
  if (engine.failAllocations > 0) {
    if (engine.passAllocations > 0) {
      --engine.passAllocations;
    } else {
      --engine.failAllocations;
      return nullptr;
    }
  }
  const size_t ceiling = engine.limits.heapLimitBytes;
  if (size > RoomLeft(heap->bytes, ceiling)) return nullptr;
  void* body = NewBlock(heap, size, ceiling);
  if (body != nullptr) heap->bytes += size;
  return body;
}

void EngineFree(void* udata, void* pointer) {
  if (pointer == nullptr) return;
  auto* heap = static_cast<ScriptHeap*>(udata);
  const BlockHeader header = ReadHeader(pointer);
  heap->bytes -= header.size;
  DropBlock(heap, pointer, header);
}

void* EngineRealloc(void* udata, void* pointer, duk_size_t size) {
  if (pointer == nullptr) return EngineAlloc(udata, size);
  if (size == 0) {
    EngineFree(udata, pointer);
    return nullptr;
  }
  auto* heap = static_cast<ScriptHeap*>(udata);
  const size_t ceiling = heap->engine->limits.heapLimitBytes;
  const BlockHeader header = ReadHeader(pointer);
  const size_t old = header.size;
  if (size > old && size - old > RoomLeft(heap->bytes, ceiling)) return nullptr;
  void* resized = nullptr;
  if (header.sizeClass != 0) {
    if (size <= EngineArena::BodyBytes(header.sizeClass)) {
      resized = Label(HeaderOf(pointer), size, header.sizeClass);
    } else {
      resized = NewBlock(heap, size, ceiling);
      if (resized == nullptr) return nullptr;
      std::memcpy(resized, pointer, old);
      DropBlock(heap, pointer, header);
    }
  } else {
    if (size > SIZE_MAX - sizeof(BlockHeader)) return nullptr;
    auto* grown = static_cast<BlockHeader*>(std::realloc(HeaderOf(pointer), sizeof(BlockHeader) + size));
    if (grown == nullptr) return nullptr;
    resized = Label(grown, size, 0);
  }
  heap->bytes = heap->bytes - old + size;
  return resized;
}

}  // namespace tovrel::engine_internal
