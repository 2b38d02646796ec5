// The memory of one engine heap, for script/engine*.cpp only.
//
// Small blocks are carved from chunks the heap owns and go back to free
// lists of their size class; bigger ones come from the system one by one.
// Destroying the heap gives every chunk back at once. Nothing is shared
// between heaps: each heap's blocks live in its own chunks.
#pragma once

#include <cstddef>

namespace tovrel::engine_internal {

// Blocks carry a header with their size in front, keeping the engine's
// alignment; a small block's body is a whole number of these steps.
inline constexpr size_t kEngineBlockAlignment = 16;
// Bodies up to this size come from the heap's chunks; a size class every step.
inline constexpr size_t kEnginePooledLimit = 1024;
inline constexpr size_t kEngineClassCount = kEnginePooledLimit / kEngineBlockAlignment + 1;
inline constexpr size_t kEngineChunkBytes = 64 * 1024;
// Chunks an engine keeps from destroyed heaps for the next ones: enough for
// a few applications' heaps, so that making one reuses memory already
// mapped instead of faulting in fresh pages (the system allocator gives a
// freed chunk back to the system as soon as enough is free at its top).
inline constexpr size_t kEngineKeptChunks = 16;

// The chunks an engine keeps, all of them unused; one per engine. A kept
// chunk is memory only: whatever a heap left in it is never read, as with
// memory the system allocator hands out again.
class EngineChunkCache {
 public:
  EngineChunkCache() = default;
  ~EngineChunkCache();
  EngineChunkCache(const EngineChunkCache&) = delete;
  EngineChunkCache& operator=(const EngineChunkCache&) = delete;

  // A kept chunk of kEngineChunkBytes, or null when none is kept.
  void* Take();
  // Keeps chunk for the next heap; false when the cache is full.
  bool Keep(void* chunk);
  size_t Count() const { return count_; }

 private:
  void* chunks_[kEngineKeptChunks] = {};
  size_t count_ = 0;
};

class EngineArena {
 public:
  EngineArena() = default;
  ~EngineArena() { Release(); }
  EngineArena(const EngineArena&) = delete;
  EngineArena& operator=(const EngineArena&) = delete;

  // A block of BlockBytes(sizeClass) bytes, or null when the arena has no
  // room: its chunks may together hold at most chunkBudget bytes, so that
  // blocks freed in one size class and never taken again cannot grow the
  // heap's real memory without bound. A new chunk comes from cache when it
  // keeps one.
  void* Take(size_t sizeClass, size_t chunkBudget, EngineChunkCache* cache = nullptr);
  // Gives back a block Take returned for sizeClass.
  void Give(void* block, size_t sizeClass);
  // Every chunk to cache while it has room, the others back to the system;
  // no block of the arena may be used after.
  void Release(EngineChunkCache* cache = nullptr);

  // The size class whose bodies hold size bytes (size at most kEnginePooledLimit).
  static size_t ClassOf(size_t size) {
    return size == 0 ? 1 : (size + kEngineBlockAlignment - 1) / kEngineBlockAlignment;
  }
  static size_t BodyBytes(size_t sizeClass) { return sizeClass * kEngineBlockAlignment; }
  static size_t BlockBytes(size_t sizeClass) { return kEngineBlockAlignment + BodyBytes(sizeClass); }

  size_t ChunkBytes() const { return chunkBytes_; }

 private:
  struct Chunk;
  struct FreeBlock;
  Chunk* chunks_ = nullptr;
  char* cursor_ = nullptr;
  char* limit_ = nullptr;
  size_t chunkBytes_ = 0;
  FreeBlock* free_[kEngineClassCount] = {};
};

}  // namespace tovrel::engine_internal
