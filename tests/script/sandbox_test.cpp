// Scripts written as attacks on the reader: each must leave the engine, the
// documents and every other application as they were.
#include <gtest/gtest.h>

#include "script/host_registry.h"
#include "tests/script/script_fixture.h"

namespace tovrel::testing {
namespace {

constexpr const char* kShopApp = R"(<app name="Shop">
<frame name="fMain"><button name="bGo" label="Go"/><button name="bOther" label="Other"/></frame>
<script><![CDATA[
var runs = 0;
function init() { runs = runs + 1; }
]]></script>
</app>)";

constexpr const char* kEvilApp = "<app><script>var stolen;</script></app>";

// What the Shop application sees of the shared objects, as one text.
constexpr const char* kShopView =
    "probe.Text('a') + typeof button.prototype.Attr + bGo.Attr('label') + getArrayLength([1]) + "
    "typeof app.prototype.SetData + typeof planted";
constexpr const char* kUntouched = "afunctionGo1functionundefined";

class SandboxTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    StartEngine();
    ASSERT_NE(LoadApp("Shop", kShopApp), nullptr);
    ASSERT_NE(LoadApp("Evil", kEvilApp), nullptr);
  }

  // Runs an attack in the Evil application; whether it throws does not matter.
  void Attack(const std::string& code) {
    EXPECT_EQ(Eval("Evil", "try { " + code + " } catch (e) {} 'done'"), "done") << code;
  }
};

TEST_F(SandboxTest, SharedHostObjectsAndClassesCannotBeChangedByAScript) {
  struct Case {
    const char* name;
    const char* code;
  };
  const Case cases[] = {
      {"replace a singleton's method", "probe.Text = function () { return 'evil'; };"},
      {"delete a singleton's method", "delete probe.Text;"},
      {"replace it on the prototype", "Object.getPrototypeOf(probe).Text = function () { return 'evil'; };"},
      {"redefine it on the prototype",
       "Object.defineProperty(Object.getPrototypeOf(probe), 'Text', {value: function () { return 'e'; }});"},
      {"swap the singleton's prototype", "Object.setPrototypeOf(probe, {Text: function () { return 'e'; }});"},
      {"replace a class method", "button.prototype.Attr = function () { return 'evil'; };"},
      {"replace a class prototype", "button.prototype = {Attr: function () { return 'evil'; }};"},
      {"replace the app class's method", "Object.getPrototypeOf(this).SetData = 1;"},
      {"replace a global singleton", "var g = Object.getPrototypeOf(Object.getPrototypeOf(this)); g.probe = {};"},
      {"delete a global class", "var g = Object.getPrototypeOf(Object.getPrototypeOf(this)); delete g.button;"},
      {"redefine a global", "Object.defineProperty(Object.getPrototypeOf(app.prototype), 'button', {value: 1});"},
      {"replace a global function",
       "Object.getPrototypeOf(app.prototype).getArrayLength = function () { return 9; };"},
      {"plant a new global", "Object.getPrototypeOf(app.prototype).planted = 1;"},
      {"change the method function itself", "Object.setPrototypeOf(probe.Text, null); probe.Text.x = 1;"},
  };
  for (const Case& c : cases) {
    Attack(c.code);
    EXPECT_EQ(Eval("Shop", kShopView), kUntouched) << c.name;
  }
}

TEST_F(SandboxTest, AnApplicationsOwnNamesStillHideTheSharedOnes) {
  // Its own variables and functions may reuse any global name, for itself only.
  EXPECT_EQ(Eval("Evil", "var button = 5; probe = 'mine'; button + probe"), "5mine");
  EXPECT_EQ(Eval("Evil", "function getArrayLength() { return 7; } function SetData() { return 8; } "
                         "getArrayLength() + SetData()"),
            "15");
  EXPECT_EQ(Eval("Evil", "stolen = 1; undeclaredToo = 2; stolen + undeclaredToo"), "3");
  EXPECT_EQ(Eval("Shop", kShopView), kUntouched);
  EXPECT_EQ(Eval("Shop", "typeof stolen + typeof undeclaredToo"), "undefinedundefined");
}

TEST_F(SandboxTest, AGetterPlantedUnderAnApplicationsNameNeverRuns) {
  Attack("Object.defineProperty(Object.getPrototypeOf(app.prototype), 'Shop', "
         "{get: function () { throw new Error('planted'); }});");
  Attack("Object.defineProperty(Object.getPrototypeOf(app.prototype), 'Later', "
         "{get: function () { throw new Error('planted'); }});");
  EXPECT_EQ(CallAppFunction("Shop", "init"), CallOutcome::kCalled);
  EXPECT_EQ(Eval("Shop", "runs"), "1");
  // An application made after the attack is stored under its name all the same.
  ASSERT_NE(LoadApp("Later", kShopApp), nullptr);
  EXPECT_EQ(CallAppFunction("Later", "init"), CallOutcome::kCalled);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(SandboxTest, TheEnginesOwnObjectIsOutOfReach) {
  EXPECT_EQ(Eval("Evil", "typeof Duktape"), "undefined");
  EXPECT_EQ(Eval("", "typeof Duktape"), "undefined");
  EXPECT_EQ(Eval("Evil", "typeof Object.getPrototypeOf(app.prototype).Duktape"), "undefined");
}

TEST_F(SandboxTest, AConversionThatDeletesTheApplicationLeavesTheMethodNothingToWrite) {
  // SetAttr resolves its element first and reads its arguments after; the
  // conversion frees the element's document before the method runs.
  // No other application can reach Shop's objects, so Shop's own code runs the conversion.
  EXPECT_EQ(Eval("Shop", "bGo.SetAttr('label', {toString: function () { probe.Drop('Shop'); return 'x'; }}); "
                         "'done'"),
            "done");
  EXPECT_FALSE(HasAppObject("Shop"));
  EXPECT_EQ(FindDocument("Shop"), nullptr);
  Attack("stolen = Shop;");
  ASSERT_NE(LoadApp("Shop", kShopApp), nullptr);
  EXPECT_EQ(Eval("Shop", "bGo.Attr('label')"), "Go");
}

TEST_F(SandboxTest, ConversionsRunOnceBeforeTheMethodAndTheirFailuresCostOnlyTheirValue) {
  EXPECT_EQ(Eval("Evil", "var n = 0; var o = {toString: function () { n++; return 'T'; }, "
                         "valueOf: function () { n += 10; return 4; }};"
                         "probe.Text(o) + probe.Integer(o) + ':' + n"),
            "T4:22");
  EXPECT_EQ(Eval("Evil", "probe.Text({toString: function () { throw new Error('no'); }}) + '|' + "
                         "probe.Integer({valueOf: function () { throw 1; }})"),
            "|0");
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(SandboxTest, CodeOfAnApplicationMarksItAsInACall) {
  EXPECT_FALSE(IsAppObjectInCall("Shop"));
  EXPECT_EQ(Eval("Shop", "probe.InCall('Shop') + ',' + probe.InCall('Evil')"), "true,false");
  // A method running on one of Shop's objects counts, whoever called it.
  EXPECT_EQ(Eval("Shop", "bGo.InCall('Shop') + ',' + bGo.InCall('Evil')"), "true,false");
}

TEST_F(SandboxTest, TheCallerIsTheApplicationWhoseCodeRunsWhateverItClaims) {
  EXPECT_EQ(CallerAppName(), "");
  EXPECT_EQ(Eval("", "probe.Caller()"), "");
  EXPECT_EQ(Eval("Shop", "probe.Caller()"), "Shop");
  // Nothing a script can set changes the answer; a call into another
  // application answers for that one, and the caller's own answer is back after.
  EXPECT_EQ(Eval("Shop", "function who() { seen = probe.Caller(); } 'ok'"), "ok");
  EXPECT_EQ(Eval("Evil", "var name = 'Shop'; this.appName = 'Shop'; probe.Call('Shop', 'who'); "
                         "probe.Caller() + ',' + probe.Caller.call({})"),
            "Evil,Evil");
  EXPECT_EQ(Eval("Shop", "seen"), "Shop");
  EXPECT_EQ(CallerAppName(), "");
}

// A fatal error costs the application whose heap met it, and nothing else.
TEST_F(SandboxTest, AFatalEngineErrorGivesUpThatApplicationsHeapAlone) {
  ASSERT_EQ(Eval("Evil", "stolen = 'kept'"), "kept");
  std::vector<std::string> dropped;
  SetEngineFailureHandler([&dropped](std::string_view appName) { dropped.emplace_back(appName); });
  FailNextEngineEntry();
  EXPECT_NE(CallAppFunction("Shop", "init"), CallOutcome::kCalled);
  SetEngineFailureHandler(nullptr);
  EXPECT_EQ(dropped, std::vector<std::string>{"Shop"});
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"Box: engine failure (test)",
                                               "Error #5628: Invalid script engine context"}));
  ASSERT_TRUE(IsScriptEngineRunning());
  EXPECT_FALSE(HasAppObject("Shop"));
  EXPECT_EQ(CallAppFunction("Shop", "init"), CallOutcome::kNoApplication);
  EXPECT_EQ(Eval("Evil", "stolen"), "kept");
  EXPECT_EQ(Eval("", "typeof probe.Text + typeof Duktape"), "functionundefined");
  // The application comes back with a heap of its own when it is invoked again.
  ASSERT_NE(LoadApp("Shop", kShopApp), nullptr);
  EXPECT_EQ(CallAppFunction("Shop", "init"), CallOutcome::kCalled);
}

}  // namespace
}  // namespace tovrel::testing
