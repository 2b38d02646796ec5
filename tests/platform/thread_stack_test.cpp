#include "platform/thread_stack.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <thread>

namespace tovrel::platform {
namespace {

// What the C library says of the calling thread's stack (for the main thread
// it reads the process map): the answer the quick way must give.
StackBounds LibraryAnswer() {
  pthread_attr_t attributes;
  void* low = nullptr;
  size_t size = 0;
  EXPECT_EQ(pthread_getattr_np(pthread_self(), &attributes), 0);
  EXPECT_EQ(pthread_attr_getstack(&attributes, &low, &size), 0);
  pthread_attr_destroy(&attributes);
  return {reinterpret_cast<uintptr_t>(low), size};
}

void ExpectSameAsLibrary(const char* where) {
  SCOPED_TRACE(where);
  const StackBounds quick = CurrentThreadStack();
  const StackBounds library = LibraryAnswer();
  ASSERT_GT(library.size, 0u);
  // The same lowest address; the top may lie above the library's (it stops at
  // the page of the first frame, the mapping goes on to the file name).
  EXPECT_EQ(quick.low, library.low);
  EXPECT_GE(quick.size, library.size);
  EXPECT_LE(quick.size - library.size, size_t{64} * 1024);
  const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  EXPECT_GT(here, quick.low);
  EXPECT_LT(here, quick.low + quick.size);
}

TEST(ThreadStackTest, TheMainThreadsStackIsWhatTheLibraryFindsUnderEveryLimit) {
  ASSERT_EQ(getpid(), gettid()) << "the test must run on the main thread";
  ExpectSameAsLibrary("the limit the test started with");
  rlimit original{};
  ASSERT_EQ(getrlimit(RLIMIT_STACK, &original), 0);
  // A smaller limit, and one that is no whole number of pages, move the
  // lowest address as they move the library's.
  for (rlim_t limit : {rlim_t{4} << 20, (rlim_t{3} << 20) + 1000}) {
    if (original.rlim_cur != RLIM_INFINITY && limit > original.rlim_cur) continue;
    rlimit smaller = original;
    smaller.rlim_cur = limit;
    ASSERT_EQ(setrlimit(RLIMIT_STACK, &smaller), 0);
    ExpectSameAsLibrary(limit % 4096 == 0 ? "a 4 MiB limit" : "a limit of 3 MiB and 1000 bytes");
    ASSERT_EQ(setrlimit(RLIMIT_STACK, &original), 0);
  }
}

TEST(ThreadStackTest, AnotherThreadsStackIsItsOwnBlock) {
  std::thread worker([] { ExpectSameAsLibrary("a thread of the process"); });
  worker.join();
}

}  // namespace
}  // namespace tovrel::platform
