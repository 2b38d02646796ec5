#include "platform/input_wait.h"

#include "platform/blocking_wait.h"
#include "platform/platform_state.h"

namespace tovrel::platform {
namespace {

InputWaitState& State() { return PlatformPart().inputWait; }

void BeginStretch(InputWaitState& state, InputWaitClock::time_point now) {
  state.waiting = true;
  state.stretchStart = now;
  state.blockedAtStart = TimeBlockedSoFar();
  state.uncounted = {};
}

}  // namespace

void SetInputWaitLimit(int limitMs) { State().limitMs = limitMs; }

int GetInputWaitLimit() { return State().limitMs; }

void SetInputWaitOverdueHandler(std::function<void()> handler) { State().overdue = std::move(handler); }

void SetInputTurnsBetweenPostedMessages(bool turns) { State().turnsBetweenMessages = turns; }

void InputGotThrough() { State().waiting = false; }

InputWaitClock::duration CurrentInputWait() {
  const InputWaitState& state = State();
  if (!state.waiting) return {};
  return (InputWaitClock::now() - state.stretchStart) - (TimeBlockedSoFar() - state.blockedAtStart) -
         state.uncounted;
}

InputWaitClock::duration CurrentStretchLength() {
  const InputWaitState& state = State();
  return state.waiting ? InputWaitClock::now() - state.stretchStart : InputWaitClock::duration{};
}

PostedWork::PostedWork(InputWaitClock::time_point postedAt, PostedWorkKind kind) : kind_(kind) {
  InputWaitState& state = State();
  if (state.depth++ > 0) return;
  const InputWaitClock::time_point now = InputWaitClock::now();
  if (kind_ == PostedWorkKind::kReadersOwn) {
    began_ = now;
    blockedBefore_ = TimeBlockedSoFar();
    return;
  }
  // A message posted once the one before had begun waited for a later turn
  // of the loop, and input had that turn before it.
  const bool hadTurn = state.turnsBetweenMessages && postedAt >= state.lastStart;
  if (!state.waiting || hadTurn) BeginStretch(state, now);
  state.lastStart = now;
}

PostedWork::~PostedWork() {
  InputWaitState& state = State();
  if (--state.depth > 0) return;
  if (kind_ == PostedWorkKind::kReadersOwn) {
    // Its blocked time is taken off already; the rest is taken off here.
    if (state.waiting) state.uncounted += (InputWaitClock::now() - began_) - (TimeBlockedSoFar() - blockedBefore_);
    return;
  }
  if (state.limitMs <= 0 || !state.waiting) return;
  if (CurrentInputWait() <= std::chrono::milliseconds(state.limitMs)) return;
  state.waiting = false;
  // A copy: the handler may replace itself.
  if (std::function<void()> overdue = state.overdue) overdue();
}

}  // namespace tovrel::platform
