// The seam through which code that blocks on the user or on a server says so.
//
// A script's time limit counts everything a script call does, host methods
// included, except the time the reader sits waiting for someone else: a box
// the user reads, a reply the server has not sent yet. Those waits open a
// BlockingWait; the engine installs hooks that stop its clock meanwhile.
#pragma once

#include <chrono>

namespace tovrel::platform {

struct BlockingWaitHooks {
  void (*begin)() = nullptr;  // the outermost wait starts
  void (*end)() = nullptr;    // the outermost wait is over
};

// Replaces the hooks; empty hooks make waits invisible.
void SetBlockingWaitHooks(BlockingWaitHooks hooks);

// The time spent in outermost waits since the program started, the wait
// going on included; differences of it tell how long some work waited.
std::chrono::steady_clock::duration TimeBlockedSoFar();

// Marks a wait on the user or on a server for its lifetime; nested waits count once.
class BlockingWait {
 public:
  BlockingWait();
  ~BlockingWait();
  BlockingWait(const BlockingWait&) = delete;
  BlockingWait& operator=(const BlockingWait&) = delete;
};

}  // namespace tovrel::platform
