#include "platform/blocking_wait.h"

namespace tovrel::platform {
namespace {

BlockingWaitHooks hooks;
int depth = 0;

}  // namespace

void SetBlockingWaitHooks(BlockingWaitHooks newHooks) { hooks = newHooks; }

BlockingWait::BlockingWait() {
  if (depth++ == 0 && hooks.begin != nullptr) hooks.begin();
}

BlockingWait::~BlockingWait() {
  if (--depth == 0 && hooks.end != nullptr) hooks.end();
}

}  // namespace tovrel::platform
