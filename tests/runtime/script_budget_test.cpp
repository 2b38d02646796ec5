// The script time limit against a handler that keeps calling back into
// script through host replies, each call staying just under the limit.
#include <gtest/gtest.h>

#include <string>

#include "script/script_call.h"
#include "tests/runtime/host_app_fixture.h"

namespace tovrel {
namespace {

using testing::Backend;
using testing::HostAppTest;

// Work spins for 200 ms, below the 500 ms limit set in the test, but twelve rounds need about 2400
// ms. The line done = true is reached only if Loop is never stopped.
constexpr char kBudgetApp[] = R"(<app name="Budget" initTasklist="init">
<script><![CDATA[
var done = false, works = 0;
function init() {}
function Work() { works++; var t = Date.now(); while (Date.now() - t < 200) {} }
function Loop() {
  for (var i = 0; i < 12; i++) sys.ProcessInstructions("2|01|Util|IN|Budget|Work\n");
  done = true;
}
]]></script>
</app>)";

class ScriptBudgetTest : public HostAppTest {};

INSTANTIATE_TEST_SUITE_P(Backends, ScriptBudgetTest, ::testing::Values(Backend::kNoWindows), testing::BackendName);

TEST_P(ScriptBudgetTest, NestedCallsFromRepliesShareTheHandlersBudget) {
  DomNode* document = nullptr;
  ASSERT_EQ(ParseApplication("Budget", kBudgetApp, &document), 0);
  ASSERT_EQ(InvokeApplication(document, "Budget"), 0);
  SetEngineLimits({.timeLimitMs = 500});
  platform::ClearRecordedMessages();
  CallScriptFunction("Budget", "Loop");
  std::string result;
  // The limit is raised before the result is read, so that the evaluation is not itself held to
  // 500 ms.
  SetEngineLimits({.timeLimitMs = 10'000});
  ASSERT_TRUE(EvaluateText("Budget", "done + ',' + (works < 12)", &result));
  // With a fresh budget for each nested call, Loop would finish and this would read "true,false".
  EXPECT_EQ(result, "false,true");
  ASSERT_FALSE(Boxes().empty());
  EXPECT_EQ(Boxes().front().substr(0, 34), "Box: RangeError: execution timeout");
}

}  // namespace
}  // namespace tovrel
