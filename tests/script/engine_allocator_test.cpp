// The engine heaps' allocator: blocks carved from a heap's own chunks, their
// free lists and the ceiling on the chunks, and scripts that try to exhaust
// or outgrow their heap through it.
#include "script/engine_allocator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "documents/dom_tree.h"
#include "script/engine_internal.h"
#include "tests/script/script_fixture.h"

namespace tovrel::testing {
namespace {

using engine_internal::EngineArena;
using engine_internal::kEngineChunkBytes;
using engine_internal::kEngineClassCount;

constexpr size_t kNoBudget = SIZE_MAX;

unsigned char Mark(size_t sizeClass, size_t index) { return static_cast<unsigned char>(sizeClass * 31 + index); }

// Blocks of many classes taken in turn, some given back and taken again:
// every block keeps its own bytes, so no two of them overlap.
TEST(EngineArenaTest, BlocksOfEveryClassKeepTheirOwnBytes) {
  EngineArena arena;
  const size_t classes[] = {1, 2, 3, 17, 40, kEngineClassCount - 1};
  struct Taken {
    unsigned char* block;
    size_t sizeClass;
    size_t index;
  };
  std::vector<Taken> taken;
  for (size_t index = 0; index < 300; ++index) {
    for (size_t sizeClass : classes) {
      auto* block = static_cast<unsigned char*>(arena.Take(sizeClass, kNoBudget));
      ASSERT_NE(block, nullptr);
      std::memset(block, Mark(sizeClass, index), EngineArena::BlockBytes(sizeClass));
      taken.push_back({block, sizeClass, index});
    }
  }
  for (size_t i = 0; i < taken.size(); i += 3) {
    arena.Give(taken[i].block, taken[i].sizeClass);
    taken[i].block = static_cast<unsigned char*>(arena.Take(taken[i].sizeClass, kNoBudget));
    ASSERT_NE(taken[i].block, nullptr);
    taken[i].index += 1000;
    std::memset(taken[i].block, Mark(taken[i].sizeClass, taken[i].index), EngineArena::BlockBytes(taken[i].sizeClass));
  }
  for (const Taken& t : taken) {
    const size_t bytes = EngineArena::BlockBytes(t.sizeClass);
    const std::vector<unsigned char> expected(bytes, Mark(t.sizeClass, t.index));
    ASSERT_EQ(std::memcmp(t.block, expected.data(), bytes), 0) << "class " << t.sizeClass;
  }
}

// A block given back is what its class takes next: churn in one class
// never grows the arena.
TEST(EngineArenaTest, AGivenBackBlockIsTakenAgainBeforeTheArenaGrows) {
  EngineArena arena;
  void* first = arena.Take(5, kNoBudget);
  const size_t chunks = arena.ChunkBytes();
  for (int round = 0; round < 100000; ++round) {
    arena.Give(first, 5);
    ASSERT_EQ(arena.Take(5, kNoBudget), first);
  }
  EXPECT_EQ(arena.ChunkBytes(), chunks);
  // Another class does not take it.
  arena.Give(first, 5);
  EXPECT_NE(arena.Take(6, kNoBudget), first);
}

// The chunks never hold more than the budget, whatever is asked of them;
// a released arena starts again from nothing.
TEST(EngineArenaTest, TheChunksStayWithinTheBudget) {
  EngineArena arena;
  const size_t budget = 2 * kEngineChunkBytes + kEngineChunkBytes / 2;
  size_t blocks = 0;
  while (arena.Take(kEngineClassCount - 1, budget) != nullptr) ++blocks;
  EXPECT_EQ(arena.ChunkBytes(), 2 * kEngineChunkBytes);
  EXPECT_GE(blocks * EngineArena::BlockBytes(kEngineClassCount - 1), 2 * kEngineChunkBytes * 9 / 10);
  // Freed blocks of one class are still taken within the budget.
  EXPECT_EQ(arena.Take(1, budget), nullptr);
  arena.Release();
  EXPECT_EQ(arena.ChunkBytes(), 0u);
  EXPECT_NE(arena.Take(1, budget), nullptr);
  EXPECT_EQ(arena.ChunkBytes(), kEngineChunkBytes);
}

// A destroyed heap's chunks serve the next heap, up to what the engine keeps;
// the rest go back to the system.
TEST(EngineArenaTest, ReleasedChunksServeTheNextArena) {
  using engine_internal::EngineChunkCache;
  using engine_internal::kEngineKeptChunks;
  EngineChunkCache cache;
  std::vector<void*> chunks;
  {
    EngineArena arena;
    const size_t perChunk = (kEngineChunkBytes - engine_internal::kEngineBlockAlignment) / EngineArena::BlockBytes(kEngineClassCount - 1);
    for (size_t i = 0; i < (kEngineKeptChunks + 3) * perChunk; ++i) {
      void* block = arena.Take(kEngineClassCount - 1, kNoBudget, &cache);
      ASSERT_NE(block, nullptr);
      if (i % perChunk == 0) chunks.push_back(block);
    }
    EXPECT_EQ(arena.ChunkBytes(), (kEngineKeptChunks + 3) * kEngineChunkBytes);
    arena.Release(&cache);
    EXPECT_EQ(arena.ChunkBytes(), 0u);
  }
  EXPECT_EQ(cache.Count(), kEngineKeptChunks);
  EngineArena next;
  void* first = next.Take(1, kNoBudget, &cache);
  EXPECT_EQ(cache.Count(), kEngineKeptChunks - 1);
  // The first block of a chunk follows its link; the chunk is one of the released.
  bool reused = false;
  for (void* block : chunks) reused = reused || block == first;
  EXPECT_TRUE(reused);
}

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer sees a pooled block as if it were a block of its own: past
// its end, before its start and after it was freed.
TEST(EngineAllocatorDeathTest, TheSanitizerSeesOverrunsOfPooledBlocks) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  engine_internal::EngineState engine;
  engine_internal::ScriptHeap heap;
  heap.engine = &engine;
  for (size_t size : {size_t{1}, size_t{24}, size_t{100}, engine_internal::kEnginePooledLimit}) {
    auto* block = static_cast<volatile char*>(engine_internal::EngineAlloc(&heap, size));
    ASSERT_NE(block, nullptr);
    block[size - 1] = 1;
    EXPECT_DEATH(block[size] = 1, "use-after-poison|heap-buffer-overflow") << size;
    EXPECT_DEATH(block[-1] = 1, "use-after-poison|heap-buffer-overflow") << size;
    auto* grown = static_cast<volatile char*>(engine_internal::EngineRealloc(&heap, const_cast<char*>(block), size + 1));
    ASSERT_NE(grown, nullptr);
    grown[size] = 1;
    EXPECT_DEATH(grown[size + 1] = 1, "use-after-poison|heap-buffer-overflow") << size;
    engine_internal::EngineFree(&heap, const_cast<char*>(grown));
    EXPECT_DEATH(grown[0] = 1, "use-after-poison|heap-use-after-free") << size;
  }
  EXPECT_EQ(heap.bytes, 0u);
}
#endif

// Scripts that try to outgrow their heap in every way its allocator serves:
// small objects until the chunks are full (then blocks of their own), texts
// of a new size each round (churn across the size classes), an array grown
// and shrunk (resizes in place and moved). Each ends at the ceiling or
// runs out its rounds; the heap then holds no more than its ceiling and
// works again.
class EngineAllocatorAttackTest : public ScriptTest {};

TEST_F(EngineAllocatorAttackTest, ScriptsThatExhaustTheirHeapLeaveItSound) {
  const struct {
    const char* name;
    const char* script;
    CallOutcome outcome;
  } cases[] = {
      {"small objects", "var all = []; while (true) all.push({n: all.length});", CallOutcome::kFailed},
      {"texts of every size",
       "for (var round = 1; round < 70; round++) { var all = []; var s = new Array(round * 17).join('y');"
       " for (var i = 0; i < 2000; i++) all.push(s + i); }",
       CallOutcome::kCalled},
      {"an array grown and shrunk",
       "var a = []; for (var round = 0; round < 40; round++) { for (var i = 0; i < 5000; i++) a.push(i);"
       " a.length = round; } while (true) a.push(a.length, {});",
       CallOutcome::kFailed},
  };
  EngineLimits limits;
  limits.heapLimitBytes = 4u * 1024 * 1024;
  StartEngine(limits);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string app = std::string("<app><script>function attack() { ") + c.script +
                            " }\nfunction alive() { var o = {}; for (var i = 0; i < 100; i++) o['k' + i] = i; return 1; }"
                            "</script></app>";
    DomNode* root = LoadApp("Hog", app);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(CallAppFunction("Hog", "attack"), c.outcome);
    EXPECT_LE(EngineHeapBytesInUse("Hog"), limits.heapLimitBytes);
    CollectGarbage();
    EXPECT_EQ(CallAppFunction("Hog", "alive"), CallOutcome::kCalled);
    DeleteAppObject("Hog");
  }
}

// An allocation refused at any point of making an application's heap and
// app object, loading its byte code and calling it (refused again on every
// retry the engine makes after collecting, so that the engine sees it fail):
// each step fails or succeeds as a whole, and the engine then makes the
// application again and runs it as if nothing had happened.
TEST_F(EngineAllocatorAttackTest, AnAllocationRefusedAtAnyPointLeavesTheEngineSound) {
  constexpr int kRefusals = 11;  // the first attempt and the engine's ten retries
  StartEngine();
  std::vector<char> code;
  ASSERT_EQ(CompileProgram("var n = 0; function init() { var o = {list: [1, 2, 3], text: 'n' + n}; n = o.list.length; }",
                           &code),
            0);
  DomNode* root = ParseFixture("Shop", "<app><button name=\"ok\"/><frame name=\"main\"/></app>");
  ASSERT_NE(root, nullptr);
  DomNode* app = FindChild(root, "app");
  int points = 0;
  for (int passing = 0;; ++passing, ++points) {
    SCOPED_TRACE(passing);
    FailEngineAllocationsAfter(passing, kRefusals);
    if (CreateAppObject("Shop", app) == 0 && RunProgram(code, "Shop") == 0) CallAppFunction("Shop", "init");
    const bool refused = engine_internal::Engine().failAllocations < kRefusals;
    FailNextEngineAllocations(0);
    DeleteAppObject("Shop");
    ASSERT_EQ(CreateAppObject("Shop", app), 0);
    ASSERT_EQ(RunProgram(code, "Shop"), 0);
    ASSERT_EQ(CallAppFunction("Shop", "init"), CallOutcome::kCalled);
    ASSERT_EQ(Eval("Shop", "n + typeof ok + typeof main"), "3objectobject");
    DeleteAppObject("Shop");
    if (!refused) break;
  }
  EXPECT_GT(points, 1000);
}

}  // namespace
}  // namespace tovrel::testing
