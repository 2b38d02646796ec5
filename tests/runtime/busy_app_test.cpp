// The application whose posted work keeps input waiting too long is the one
// stopped: with the notify names of an application that is no longer on
// screen, its chain ends and the application on screen stays.
#include <gtest/gtest.h>

#include <string>

#include "platform/input_wait.h"
#include "runtime/application.h"
#include "runtime/runtime_state.h"
#include "runtime/startup.h"
#include "tests/runtime/app_manager_fixture.h"

namespace tovrel {
namespace {

constexpr int kLimitMs = 200;

class BusyApplicationTest : public testing::RunningReaderTest {
 protected:
  void SetUp() override {
    RunningReaderTest::SetUp();
    platform::SetInputWaitLimit(kLimitMs);
    platform::SetInputTurnsBetweenPostedMessages(false);
    platform::InputGotThrough();
  }
  void Invoke(const std::string& name, const std::string& script) {
    const std::string text = "<app name=\"" + name + "\" initTasklist=\"init\"><script><![CDATA[" + script +
                             "]]></script></app>";
    DomNode* document = nullptr;
    ASSERT_EQ(ParseApplication(name, text, &document), 0);
    ASSERT_EQ(InvokeApplication(document, name), 0);
  }
  // The boxes but the one a frame gives without a content window to show it in.
  static std::vector<std::string> BoxesShown() {
    std::vector<std::string> boxes;
    for (const std::string& box : Boxes()) {
      if (box.rfind("Error #7034", 0) != 0) boxes.push_back(box);
    }
    return boxes;
  }
  // Delivers what is posted, each message measured as the event loop measures it.
  void DeliverMeasured() {
    for (int delivered = 0; !windows_.queue.empty() && delivered < 32; ++delivered) {
      auto [target, message] = windows_.queue.front();
      windows_.queue.pop_front();
      platform::PostedWork work(platform::InputWaitClock::now());
      if (platform::Events().onAppMessage) platform::Events().onAppMessage(target, message);
    }
  }
};

TEST_F(BusyApplicationTest, TheChainOfAnApplicationNotOnScreenEndsAndTheOneOnScreenStays) {
  Serve("step.txt", "ok");
  // Chain starts a chain whose every step spins past the limit, then Quiet comes on screen.
  Invoke("Chain",
         "var steps = 0;\n"
         "function init() { http.SetNotifyProc('Chain', 'Next'); http.SetURL('" + ServerUrl() +
             "/step.txt'); http.SendRequest(); }\n"
             "function Next() { steps++; var t = new Date().getTime();"
             " while (new Date().getTime() - t < " + std::to_string(3 * kLimitMs) +
             ") {} http.SendRequest(); }\n");
  Invoke("Quiet", "function init() {}\n");
  ASSERT_EQ(GetCurrentAppName(), "Quiet");
  DeliverMeasured();

  EXPECT_EQ(CountRequests("/step.txt"), 2) << "the step after the stop never ran";
  EXPECT_TRUE(windows_.queue.empty()) << "nothing posted: Quiet is not closed";
  EXPECT_EQ(GetCurrentAppName(), "Quiet");
  EXPECT_EQ(GetRuntimeState().currentDocument, FindDocument("Quiet"));
  EXPECT_EQ(BoxesShown(), std::vector<std::string>{"Error #7416: Chain kept the reader busy and was stopped."});
}

TEST_F(BusyApplicationTest, TheApplicationOnScreenIsClosedAndTheStartApplicationComesBack) {
  Serve("step.txt", "ok");
  LoadDefaultApplication();
  Invoke("Chain",
         "function init() { http.SetNotifyProc('Chain', 'Next'); http.SetURL('" + ServerUrl() +
             "/step.txt'); http.SendRequest(); }\n"
             "function Next() { var t = new Date().getTime();"
             " while (new Date().getTime() - t < " + std::to_string(3 * kLimitMs) +
             ") {} http.SendRequest(); }\n");
  DeliverMeasured();

  EXPECT_EQ(CountRequests("/step.txt"), 2);
  EXPECT_EQ(GetCurrentAppName(), "ApplicationMenu");
  EXPECT_EQ(BoxesShown(), std::vector<std::string>{"Error #7416: Chain kept the reader busy and was stopped."});
}

}  // namespace
}  // namespace tovrel
