// Where the calling thread's stack lies, for code that must stop its own
// recursion before the stack runs out (the script engine's native calls).
//
// The main thread's stack grows on demand up to the stack size limit, so its
// lowest address is not a fixed mapping: the C library finds it by reading
// the whole of /proc/self/maps, which at start-up, with the toolkit's
// libraries mapped, costs more than making a script heap. The kernel's own
// layout gives the same answer for less: the main thread's stack mapping ends
// one pointer above the program's file name (AT_EXECFN), and it may reach
// down by the stack size limit. Every other thread's stack is a block its
// creator allocated, which the C library knows without reading anything.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tovrel::platform {

struct StackBounds {
  uintptr_t low = 0;  // the lowest address the stack may reach
  size_t size = 0;    // from low up to the stack's top; 0 when unknown
};

// The calling thread's stack; size 0 when it cannot be found.
StackBounds CurrentThreadStack();

}  // namespace tovrel::platform
