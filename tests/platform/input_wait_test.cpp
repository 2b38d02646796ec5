/*
 * Feeds the input-wait accounting posted messages that sleep for a known time and counts how often
 * the overdue handler fires. Deliver wraps a handler body in a PostedWork scope, and a
 * BlockingWait inside the body marks time that must not count as busy. Sleeps are fractions or
 * multiples of one limit, so a sum falls clearly on one side of it or the other. The limit,
 * handler and running stretch outlive a single message, so the fixture sets them afresh before
 * each test.
 */
#include "platform/input_wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/blocking_wait.h"

namespace tovrel::platform {
namespace {

using std::chrono::milliseconds;

constexpr int kLimitMs = 200;

// Busy for ms (the reader's own work), or blocked on a server for ms.
void Work(int ms) { std::this_thread::sleep_for(milliseconds(ms)); }
void WaitOnServer(int ms) {
  BlockingWait server;
  Work(ms);
}

class InputWaitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetInputWaitLimit(kLimitMs);
    SetInputWaitOverdueHandler([this] { ++overdue_; });
    // Ends any stretch still running, so busy time from an earlier test is not added to this
    // one's.
    InputGotThrough();
  }
  // Delivers one posted message, posted at postedAt, whose handler runs body.
  template <typename Body>
  void Deliver(InputWaitClock::time_point postedAt, Body body) {
    PostedWork work(postedAt);
    body();
  }
  int overdue_ = 0;
};

TEST_F(InputWaitTest, OneMessageLongerThanTheLimitIsOverdueOnce) {
  Deliver(InputWaitClock::now(), [] { Work(3 * kLimitMs); });
  EXPECT_EQ(overdue_, 1);
  EXPECT_EQ(CurrentInputWait(), InputWaitClock::duration{}) << "the stretch ended with the stop";
  Deliver(InputWaitClock::now(), [] {});
  EXPECT_EQ(overdue_, 1);
}

TEST_F(InputWaitTest, TimeOnTheServerOrTheUserIsNoBusyTime) {
  Deliver(InputWaitClock::now(), [] {
    // 600 ms on the server would be overdue by itself; only the 20 ms of work after it count.
    WaitOnServer(3 * kLimitMs);
    Work(kLimitMs / 10);
  });
  EXPECT_EQ(overdue_, 0);
}

TEST_F(InputWaitTest, AChainGivesInputItsTurnOnTheDesktopButNotToTheRunner) {
  struct Case {
    bool turnsBetweenMessages;
    int overdue;
  };
  for (const Case& c : {Case{true, 0}, Case{false, 1}}) {
    SCOPED_TRACE(c.turnsBetweenMessages);
    overdue_ = 0;
    InputGotThrough();
    SetInputTurnsBetweenPostedMessages(c.turnsBetweenMessages);
    // Each handler posts the next one: short alone, together past the limit.
    InputWaitClock::time_point posted = InputWaitClock::now();
    // One handler takes 66 ms and four take 264 ms, so only the adding up across messages can pass
    // the limit of 200.
    for (int i = 0; i < 4; ++i) {
      Deliver(posted, [&] {
        Work(kLimitMs / 3);
        // Stamped after the work, so the next message counts as posted once this one was nearly
        // done, unlike messages queued together beforehand.
        posted = InputWaitClock::now();
      });
    }
    EXPECT_EQ(overdue_, c.overdue);
  }
}

TEST_F(InputWaitTest, MessagesPostedTogetherRunWithoutATurnBetweenThem) {
  const InputWaitClock::time_point postedTogether = InputWaitClock::now();
  for (int i = 0; i < 4; ++i) Deliver(postedTogether, [] { Work(kLimitMs / 3); });
  EXPECT_EQ(overdue_, 1);
}

TEST_F(InputWaitTest, InputThatGotThroughEndsTheStretch) {
  SetInputTurnsBetweenPostedMessages(false);
  for (int i = 0; i < 6; ++i) {
    Deliver(InputWaitClock::now(), [] { Work(kLimitMs / 3); });
    InputGotThrough();
  }
  EXPECT_EQ(overdue_, 0);
}

TEST_F(InputWaitTest, AMessageInsideAnotherCountsWithIt) {
  // A box in a handler runs the loop, which delivers another message.
  Deliver(InputWaitClock::now(), [this] {
    Work(kLimitMs / 2);
    Deliver(InputWaitClock::now(), [] { Work(kLimitMs / 2); });
    // About 200 ms have passed here, but the handler fires only when the outermost message ends,
    // at about 300.
    EXPECT_EQ(overdue_, 0) << "nothing is stopped while the outer message runs";
    Work(kLimitMs / 2);
  });
  EXPECT_EQ(overdue_, 1);
}

TEST_F(InputWaitTest, TheReadersOwnWorkNeitherBeginsNorLengthensAStretch) {
  SetInputTurnsBetweenPostedMessages(false);
  const InputWaitClock::time_point posted = InputWaitClock::now();
  Deliver(posted, [] { Work(kLimitMs / 4); });
  {
    PostedWork opening(posted, PostedWorkKind::kReadersOwn);
    Work(3 * kLimitMs);
  }
  // The two short messages make 100 ms; had the 600 ms between them counted, this would be
  // overdue. The next 200 bring the sum to 300.
  Deliver(posted, [] { Work(kLimitMs / 4); });
  EXPECT_EQ(overdue_, 0);
  Deliver(posted, [] { Work(kLimitMs); });
  EXPECT_EQ(overdue_, 1) << "the work around it still adds up";
}

TEST_F(InputWaitTest, NoLimitStopsNothing) {
  SetInputWaitLimit(0);
  Deliver(InputWaitClock::now(), [] { Work(2 * kLimitMs); });
  EXPECT_EQ(overdue_, 0);
}

}  // namespace
}  // namespace tovrel::platform
