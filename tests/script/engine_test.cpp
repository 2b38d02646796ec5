#include <gtest/gtest.h>

#include "tests/script/script_fixture.h"

namespace tovrel::testing {
namespace {

constexpr const char* kShopApp = R"(<?xml version="1.0"?>
<app name="Shop" initTasklist="init">
<frame name="fMain" title="Main">
<button name="bGo" label="Go"/>
<button name="bGo" label="Second"/>
<property name="layout"/>
</frame>
<script><![CDATA[
var counter = 1;
function init() { counter = counter + 1; }
]]></script>
</app>)";

class EngineTest : public ScriptTest {};

TEST_F(EngineTest, ScriptFunctionsAndVariablesBecomeMembersOfTheAppObject) {
  StartEngine();
  ASSERT_NE(LoadApp("Shop", kShopApp), nullptr);
  EXPECT_EQ(Eval("", "typeof Shop.init"), "function");
  EXPECT_EQ(Eval("", "Shop.counter"), "1");
  EXPECT_EQ(CallAppFunction("Shop", "init"), CallOutcome::kCalled);
  EXPECT_EQ(Eval("", "Shop.counter"), "2");
  // Nothing leaked into the main global scope.
  EXPECT_EQ(Eval("", "typeof counter"), "undefined");
}

TEST_F(EngineTest, AppScopeSeesGlobalsAndTheStandardLibrary) {
  StartEngine();
  ASSERT_NE(LoadApp("Shop", kShopApp), nullptr);
  EXPECT_EQ(Eval("Shop", "typeof probe.Text"), "function");
  EXPECT_EQ(Eval("Shop", "[1,2] instanceof Array"), "true");
  EXPECT_EQ(Eval("Shop", "'a,b,,c'.split(',').length"), "4");
  EXPECT_EQ(Eval("Shop", "getArrayLength('a,b'.split(',')) + getArrayLength('xyz')"), "5");
  EXPECT_EQ(Eval("Shop", "parseInt('12') + Math.max(1, 2)"), "14");
}

TEST_F(EngineTest, ElementsAreBoundLazilyOnceAndFirstInDocumentOrder) {
  StartEngine();
  ASSERT_NE(LoadApp("Shop", kShopApp), nullptr);
  EXPECT_EQ(Eval("Shop", "bGo === bGo"), "true");
  EXPECT_EQ(Eval("Shop", "bGo.Name()"), "bGo");
  EXPECT_EQ(Eval("Shop", "fMain.Name()"), "fMain");
  EXPECT_EQ(Eval("", "Object.getOwnPropertyDescriptor(Shop, 'bGo').value === Shop.bGo"), "true");
  EXPECT_TRUE(Boxes().empty());
}

}  // namespace
}  // namespace tovrel::testing
