// How long posted script work keeps the user's input waiting.
//
// Posted messages (a request's notification, an application to open, a scan)
// run their script work from the event loop, and input is handled between
// them. While one runs, or several run back to back with no turn for input
// between them, a click, a key or File > Exit waits. Each stretch of such
// work is measured as the time it kept the reader busy (time blocked on a
// server or on the user does not count, as for a script's own time limit);
// when a stretch passes the limit, the overdue handler runs right after the
// posted message that passed it, so that the runtime can stop the
// application that keeps the reader busy.
//
// On the desktop the event loop gives input its turn between two posted
// messages whenever the later one was posted after the earlier one began (a
// chain of notifications); messages posted together run back to back. In a
// headless run the runner's next action is the input: it waits from one
// action to the next, and only the runner says when it got through.
#pragma once

#include <chrono>
#include <functional>

namespace tovrel::platform {

using InputWaitClock = std::chrono::steady_clock;

// The limit in milliseconds; <= 0 sets none. The overdue handler runs once per
// stretch that passes it; an empty handler stops nothing.
void SetInputWaitLimit(int limitMs);
int GetInputWaitLimit();
void SetInputWaitOverdueHandler(std::function<void()> handler);

// Whether input has its turn between posted messages (true, the desktop's
// loop) or only when InputGotThrough says so (false, the headless runner).
void SetInputTurnsBetweenPostedMessages(bool turns);

// Input was handled just now: the stretch that kept it waiting is over.
void InputGotThrough();

// The busy time of the stretch going on, and the time since it began (both
// zero when none is going on).
InputWaitClock::duration CurrentInputWait();
InputWaitClock::duration CurrentStretchLength();

// Brackets the delivery of one posted message, posted at postedAt. Work
// that does not count (the reader opening an application: downloading,
// parsing, compiling) neither begins a stretch nor adds to one.
enum class PostedWorkKind { kCounts, kReadersOwn };

class PostedWork {
 public:
  explicit PostedWork(InputWaitClock::time_point postedAt, PostedWorkKind kind = PostedWorkKind::kCounts);
  ~PostedWork();
  PostedWork(const PostedWork&) = delete;
  PostedWork& operator=(const PostedWork&) = delete;

 private:
  PostedWorkKind kind_;
  InputWaitClock::time_point began_;
  InputWaitClock::duration blockedBefore_{};
};

}  // namespace tovrel::platform
