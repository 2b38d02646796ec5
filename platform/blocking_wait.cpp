#include "platform/blocking_wait.h"

namespace tovrel::platform {
namespace {

BlockingWaitHooks hooks;
int depth = 0;
std::chrono::steady_clock::duration blockedBefore{};  // of the waits that are over
std::chrono::steady_clock::time_point waitBegan;

}  // namespace

void SetBlockingWaitHooks(BlockingWaitHooks newHooks) { hooks = newHooks; }

std::chrono::steady_clock::duration TimeBlockedSoFar() {
  return depth > 0 ? blockedBefore + (std::chrono::steady_clock::now() - waitBegan) : blockedBefore;
}

BlockingWait::BlockingWait() {
  if (depth++ > 0) return;
  waitBegan = std::chrono::steady_clock::now();
  if (hooks.begin != nullptr) hooks.begin();
}

BlockingWait::~BlockingWait() {
  if (--depth > 0) return;
  blockedBefore += std::chrono::steady_clock::now() - waitBegan;
  if (hooks.end != nullptr) hooks.end();
}

}  // namespace tovrel::platform
