/*
 * Adds up the time spent blocked, with a depth counter in the platform state so that only the
 * outermost wait runs the clock and the hooks.
 */
#include "platform/blocking_wait.h"

#include "platform/platform_state.h"

namespace tovrel::platform {

void SetBlockingWaitHooks(BlockingWaitHooks newHooks) { PlatformPart().blockingWait.hooks = newHooks; }

std::chrono::steady_clock::duration TimeBlockedSoFar() {
  const BlockingWaitState& wait = PlatformPart().blockingWait;
  return wait.depth > 0 ? wait.blockedBefore + (std::chrono::steady_clock::now() - wait.waitBegan)
                        : wait.blockedBefore;
}

BlockingWait::BlockingWait() {
  BlockingWaitState& wait = PlatformPart().blockingWait;
  if (wait.depth++ > 0) return;
  wait.waitBegan = std::chrono::steady_clock::now();
  if (wait.hooks.begin != nullptr) wait.hooks.begin();
}

BlockingWait::~BlockingWait() {
  BlockingWaitState& wait = PlatformPart().blockingWait;
  if (--wait.depth > 0) return;
  // The total is brought up to date before the end hook runs, so a TimeBlockedSoFar call from it
  // already counts this wait.
  wait.blockedBefore += std::chrono::steady_clock::now() - wait.waitBegan;
  if (wait.hooks.end != nullptr) wait.hooks.end();
}

}  // namespace tovrel::platform
