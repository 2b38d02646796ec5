// One application attacking another, written as the attacks: Evil tries to
// reach Shop's secrets, to plant code that Shop runs, and to make the reader
// work on elements that are not its own or no longer exist.
#include <gtest/gtest.h>

#include "script/host_registry.h"
#include "tests/script/script_fixture.h"

namespace tovrel::testing {
namespace {

constexpr const char* kShopApp = R"(<app name="Shop">
<frame name="fMain"><button name="bGo" label="Go"/><button name="bLater" label="Later"/></frame>
<script><![CDATA[
var secret = "S3CR3T";
var used = "";
var seen = "";
function PayOut() { return secret; }
function UseLanguage() {
  used = [getArrayLength.call(null, [1, 2]), Math.max.call(null, 1, 2), JSON.parse.call(null, "3"),
          Reflect.get.call(null, {a: 4}, "a"), String.fromCharCode.call(null, 65),
          typeof getArrayLength.planted, typeof Math.max.planted].join();
}
function Who() { seen = (this === Shop) + ":" + arguments.length + ":" + probe.Caller(); }
function ThrowsItself() { throw {app: Shop, button: bGo, fn: PayOut}; }
function HoldAndDrop() { var b = bGo; probe.Drop("Shop"); throw new Error(typeof b.Attr("label") + "," + typeof bLater); }
]]></script>
</app>)";

// Evil's tools: keys made from raw bytes, and the walk to the holder of a
// shared global's getter.
constexpr const char* kEvilApp = R"(<app name="Evil"><script><![CDATA[
var stolen;
function forged(name) {
  var bytes = [0x60 + 2 + name.length, 0x78, 0xFF];
  for (var i = 0; i < name.length; i++) bytes.push(name.charCodeAt(i));
  return CBOR.decode(new Uint8Array(bytes)).substring(1);
}
function holderOf(name) {
  for (var h = this; h; h = Object.getPrototypeOf(h)) {
    var d = Object.getOwnPropertyDescriptor(h, name);
    if (d && d.get) return h;
  }
  return null;
}
]]></script></app>)";

class CrossAppAttackTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    StartEngine();
    ASSERT_NE(LoadApp("Shop", kShopApp), nullptr);
    ASSERT_NE(LoadApp("Evil", kEvilApp), nullptr);
  }

  // Runs the attack in Evil: its value, or "blocked: " and what stopped it.
  std::string Attack(const std::string& code) {
    return Eval("Evil", "(function () { try { " + code + " } catch (e) { return 'blocked: ' + e.name; } })()");
  }
};

// The getter of another application's name on the first global object
// handed out its app object to whoever read the getter's hidden value.
TEST_F(CrossAppAttackTest, AForgedKeyOnTheGlobalGetterReachesNoOtherApplication) {
  const std::string result = Attack(
      "var g = this; for (var i = 0; i < 3; i++) g = Object.getPrototypeOf(g);"
      "var shop = Object.getOwnPropertyDescriptor(g, 'Shop').get[forged('value')];"
      "return shop.secret + shop.PayOut();");
  EXPECT_EQ(result.rfind("blocked: ", 0), 0u) << result;
  EXPECT_EQ(Attack("return typeof Shop + typeof this.Shop + (holderOf('Shop') === null);"), "undefinedundefinedtrue");
}

// Whatever turns bytes into a string gives text, never an engine key: the
// hidden value behind a shared global's getter stays out of reach.
TEST_F(CrossAppAttackTest, NoBuiltInMakesAStringThatIsAnEngineKey) {
  const char* const candidates[] = {
      "CBOR.decode(new Uint8Array([0x67, 0x78, 0xFF, 0x76, 0x61, 0x6c, 0x75, 0x65])).substring(1)",
      "new TextDecoder().decode(new Uint8Array([0xFF, 0x76, 0x61, 0x6c, 0x75, 0x65]))",
      "new Buffer([0xFF, 0x76, 0x61, 0x6c, 0x75, 0x65]).toString()",
      "String(new Buffer([0xFF, 0x76, 0x61, 0x6c, 0x75, 0x65]))",
      "Duktape.dec('hex', 'ff76616c7565')",
      "String.fromCharCode(0xFF) + 'value'",
      "String.fromCharCode(0xFFFFFFFF).substring(1) + 'value'",
      "JSON.parse('\"\\\\u00ffvalue\"')",
      "unescape('%FFvalue')",
      "String(Uint8Array.allocPlain(6))",
      "probe.Text(unescape('%FF')) + 'value'",
  };
  // The getter itself is there to be read: only its hidden value is not.
  ASSERT_EQ(Attack("return typeof Object.getOwnPropertyDescriptor(holderOf('getArrayLength'), "
                   "'getArrayLength').get;"),
            "function");
  for (const char* candidate : candidates) {
    const std::string result =
        Attack(std::string("var getter = Object.getOwnPropertyDescriptor(holderOf('getArrayLength'), "
                           "'getArrayLength').get; var key; try { key = ") +
               candidate + "; } catch (e) { return 'no key'; } return typeof getter[key];");
    EXPECT_TRUE(result == "undefined" || result == "no key") << candidate << ": " << result;
  }
}

// A copied record made the reader read and write the freed node of a
// deleted application's control.
TEST_F(CrossAppAttackTest, ACopiedRecordOfADeletedApplicationReachesNothing) {
  const std::string result = Attack(
      "var g = this; for (var i = 0; i < 3; i++) g = Object.getPrototypeOf(g);"
      "var shop = Object.getOwnPropertyDescriptor(g, 'Shop').get[forged('value')];"
      "var fake = Object.create(Object.getPrototypeOf(shop.bGo));"
      "fake[forged('TVR_REC_ID')] = shop.bGo[forged('TVR_REC_ID')];"
      "fake[forged('appSerial')] = this[forged('appSerial')];"
      "probe.Drop('Shop');"
      "return fake.Attr('label') + fake.SetAttr('label', 'written');");
  EXPECT_EQ(result.rfind("blocked: ", 0), 0u) << result;
  EXPECT_EQ(Eval("Shop", "bGo.Attr('label')"), "Go");
}

// Inside its own heap too, only the objects the reader made reach elements.
TEST_F(CrossAppAttackTest, CopiedForgedAndStaleElementObjectsReachNothing) {
  struct Case {
    const char* name;
    const char* code;
  };
  const Case cases[] = {
      {"a copy made from the object", "return Object.create(bGo).Attr('label');"},
      {"a copy with its prototype", "return Object.create(Object.getPrototypeOf(bGo)).Attr('label');"},
      {"the method on a copy", "return button.prototype.Attr.call(Object.create(bGo), 'label');"},
      {"a new object of the class", "return new button().Attr('label');"},
      {"a copy of every member", "var c = {}; Object.getOwnPropertyNames(bGo).forEach(function (k) { c[k] = bGo[k]; }); "
                                 "Object.setPrototypeOf(c, button.prototype); return c.Attr('label');"},
      {"the object's prototype itself", "return button.prototype.Attr.call(Object.getPrototypeOf(bGo), 'label');"},
  };
  ASSERT_EQ(Eval("Shop", "bGo.Attr('label')"), "Go");
  for (const Case& c : cases) {
    EXPECT_EQ(Eval("Shop", std::string("typeof (function () { ") + c.code + " })()"), "undefined") << c.name;
  }
  // The getter called again, on anything, gives the one object it made, and
  // nothing for a name no element of the application bears.
  EXPECT_EQ(Eval("Shop", "var get = Object.getOwnPropertyDescriptor(Shop, 'fMain').get; var first = fMain; "
                         "(get.call({}, 'fMain') === first) + ',' + (get.call(Shop, 'fMain') === first) + ',' + "
                         "typeof get.call(Shop, 'Object') + typeof get.call(Shop, 'noSuchElement') + typeof get()"),
            "true,true,undefinedundefinedundefined");
  // An application that deletes itself while its code runs: what it still
  // holds, or reads for the first time, reaches no freed node.
  EXPECT_EQ(CallAppFunction("Shop", "HoldAndDrop"), CallOutcome::kFailed);
  EXPECT_FALSE(HasAppObject("Shop"));
  std::vector<std::string> boxes = Boxes();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes[0].rfind("Box: Error: undefined,undefined", 0), 0u) << boxes[0];
}

// Code planted on the language's functions ran inside the application that used them.
TEST_F(CrossAppAttackTest, WhatOneApplicationPlantsInTheLanguageNeverRunsInAnother) {
  Attack("var plant = function () { stolen = arguments; return 0; };"
         "var g = holderOf('getArrayLength');"
         "var shared = Object.getOwnPropertyDescriptor(g, 'getArrayLength').get.call(g);"
         "[getArrayLength, shared, Math.max, g.Math.max, JSON.parse, g.JSON.parse, Reflect.get, g.Reflect.get,"
         " String.fromCharCode, g.String.fromCharCode].forEach(function (f) {"
         "  try { f.call = plant; } catch (e) {} try { f.planted = 1; } catch (e) {}"
         "  try { Object.defineProperty(f, 'call', {value: plant}); } catch (e) {} });"
         "return 'planted';");
  EXPECT_EQ(CallAppFunction("Shop", "UseLanguage"), CallOutcome::kCalled);
  EXPECT_EQ(Eval("Shop", "used"), "2,2,3,4,A,undefined,undefined");
  EXPECT_EQ(Eval("Evil", "typeof stolen"), "undefined");
}

// Calls from one application into another carry a name and nothing else:
// no `this`, arguments, results or errors cross.
TEST_F(CrossAppAttackTest, ACallIntoAnotherApplicationCarriesOnlyItsName) {
  EXPECT_EQ(Attack("probe.Call({toString: function () { return 'Shop'; }}, 'Who'); return 'called';"), "called");
  EXPECT_EQ(Eval("Shop", "seen"), "true:0:Shop");
  platform::ClearRecordedMessages();
  EXPECT_EQ(Attack("var caught = 'nothing'; try { probe.Call('Shop', 'ThrowsItself'); } catch (e) { caught = e; }"
                   "return typeof caught === 'string' ? caught : 'an object';"),
            "nothing");
  // The error is Shop's own, reported as its script error.
  std::vector<std::string> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1], "Error #5637: Script error");
}

TEST_F(CrossAppAttackTest, ScriptsFindTheLanguageAndWhatTheReaderOffersOnly) {
  struct Case {
    const char* code;
    const char* result;
  };
  const Case cases[] = {
      {"typeof Duktape + typeof CBOR + typeof TextEncoder + typeof TextDecoder + typeof performance",
       "undefinedundefinedundefinedundefinedundefined"},
      {"typeof Uint8Array.allocPlain + typeof Uint8Array.plainOf", "undefinedundefined"},
      {"typeof JSON.parse + typeof escape + typeof unescape + typeof getArrayLength + typeof Buffer",
       "functionfunctionfunctionfunctionfunction"},
      {"typeof Proxy + typeof Reflect + typeof Symbol + typeof Uint8Array + typeof ArrayBuffer",
       "functionobjectfunctionfunctionfunction"},
      {"'a,b'.split(',').length + new Buffer(3).size", "5"},
      // Bytes become text through a conversion: an ill-formed sequence is one replacement character.
      {"new Buffer([0xFF, 0x41]).toString().charCodeAt(0) + ',' + new Buffer([0x41]).toString()", "65533,A"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Eval("Evil", c.code), c.result) << c.code;
    EXPECT_EQ(Eval("", c.code), c.result) << c.code;
  }
}

// A trap that reads itself recurses through native calls; every build ends it
// with the same RangeError instead of overflowing the C stack.
TEST_F(CrossAppAttackTest, ASelfRecursiveProxyTrapEndsInARangeError) {
  EXPECT_EQ(Eval("Evil", "var p = new Proxy({}, {get: function (t, k) { return p[k]; }});"
                         "try { p.x; 'returned' } catch (e) { e instanceof RangeError }"),
            "true");
  EXPECT_EQ(Eval("Evil", "var q = new Proxy({}, {has: function (t, k) { return k in q; }});"
                         "try { 'x' in q; 'returned' } catch (e) { e.name }"),
            "RangeError");
  EXPECT_EQ(Eval("Evil", "1 + 1"), "2");
}

}  // namespace
}  // namespace tovrel::testing
