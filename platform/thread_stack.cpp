#include "platform/thread_stack.h"

#include <pthread.h>
#include <sys/auxv.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <optional>

namespace tovrel::platform {
namespace {

// The main thread's stack from the kernel's layout; nothing when any part of
// it does not hold (an unlimited stack, a loader that built the stack itself).
std::optional<StackBounds> MainThreadStack() {
  const auto* fileName = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
  const long page = sysconf(_SC_PAGESIZE);
  rlimit limit{};
  if (fileName == nullptr || page <= 0 || getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return std::nullopt;
  }
  const auto pageSize = static_cast<uintptr_t>(page);
  // Above the file name only a null pointer, at the end of the mapping.
  const uintptr_t top = reinterpret_cast<uintptr_t>(fileName) + std::strlen(fileName) + 1 + sizeof(void*);
  // The limit counts whole pages, as the kernel grows the stack.
  const uintptr_t reach = static_cast<uintptr_t>(limit.rlim_cur) & ~(pageSize - 1);
  const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  if (top % pageSize != 0 || reach == 0 || reach > top || here >= top || here < top - reach) return std::nullopt;
  // The kernel keeps other mappings below the limit's reach (the mmap base
  // leaves that gap), so the whole of it is the stack's.
  return StackBounds{top - reach, reach};
}

StackBounds FromThreadAttributes() {
  StackBounds bounds;
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) return bounds;
  void* low = nullptr;
  size_t size = 0;
  if (pthread_attr_getstack(&attributes, &low, &size) == 0) bounds = {reinterpret_cast<uintptr_t>(low), size};
  pthread_attr_destroy(&attributes);
  return bounds;
}

}  // namespace

StackBounds CurrentThreadStack() {
  if (getpid() == gettid()) {
    if (std::optional<StackBounds> bounds = MainThreadStack()) return *bounds;
  }
  return FromThreadAttributes();
}

}  // namespace tovrel::platform
