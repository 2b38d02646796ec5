/*
 * Checks what CallScriptFunction returns and which message boxes it leaves: 0 once the function
 * has run, even if it threw, and 1 when the application or the function is not found. Each test
 * starts the engine, loads the same small application into it, makes its calls and compares the
 * recorded boxes.
 */
#include "script/script_call.h"

#include <gtest/gtest.h>

#include "tests/script/script_fixture.h"

namespace tovrel::testing {
namespace {

constexpr const char* kApp = R"(<app name="Calls" initTasklist="init">
<script><![CDATA[
var calls = 0;
function init() { calls++; }
function fails() { calls++; undefinedFunction(); }
]]></script>
</app>)";

class ScriptCallTest : public ScriptTest {};

TEST_F(ScriptCallTest, EachFailureHasItsNumberTextAndResult) {
  StartEngine();
  ASSERT_NE(LoadApp("Calls", kApp), nullptr);
  struct Case {
    const char* app;
    const char* function;
    int result;
    std::vector<std::string> boxes;
  };
  const Case cases[] = {
      {"Calls", "init", 0, {}},
      {"Nobody", "init", 1, {"Error #5481: App not loaded."}},
      {"Calls", "missing", 1, {"Error #5482: Function not found.\nmissing"}},
      // Two names joined by a comma are one name.
      {"Calls", "init,fails", 1, {"Error #5482: Function not found.\ninit,fails"}},
  };
  for (const Case& c : cases) {
    // Boxes() returns everything since the last clear, so without this a case would also see the
    // boxes of earlier ones.
    platform::ClearRecordedMessages();
    EXPECT_EQ(CallScriptFunction(c.app, c.function), c.result) << c.app << "." << c.function;
    EXPECT_EQ(Boxes(), c.boxes) << c.app << "." << c.function;
  }
}

TEST_F(ScriptCallTest, AFunctionThatFailsStillCountsAsCalled) {
  StartEngine();
  ASSERT_NE(LoadApp("Calls", kApp), nullptr);
  EXPECT_EQ(CallScriptFunction("Calls", "fails"), 0);
  std::vector<std::string> boxes = Boxes();
  // Stops the test here on a wrong count, before the indexing below could run past the end.
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_NE(boxes[0].find("ReferenceError"), std::string::npos) << boxes[0];
  EXPECT_EQ(boxes[1], "Error #5637: Script error");
  // Without a document place the line is the script's own.
  EXPECT_NE(boxes[0].find("(line 3)"), std::string::npos) << boxes[0];
  EXPECT_EQ(boxes[2], "Error #5483: ScriptCallFunction failed.\nin fails, line 3 of the script");
  // The increment comes before the throwing call, so 1 shows the body ran exactly once.
  EXPECT_EQ(Eval("Calls", "Calls.calls"), "1");
}

TEST_F(ScriptCallTest, AfterDeleteAppObjectTheApplicationIsNotLoaded) {
  StartEngine();
  ASSERT_NE(LoadApp("Calls", kApp), nullptr);
  ASSERT_EQ(CallScriptFunction("Calls", "init"), 0);
  DeleteAppObject("Calls");
  EXPECT_EQ(CallScriptFunction("Calls", "init"), 1);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Error #5481: App not loaded."});
}

}  // namespace
}  // namespace tovrel::testing
