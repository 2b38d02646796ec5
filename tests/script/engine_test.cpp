// The engine seen from scripts: the app scope, element binding, host calls,
// limits and start-up failures.
#include <gtest/gtest.h>

#include <algorithm>

#include "script/host_registry.h"
#include "tests/script/script_fixture.h"

namespace tovrel::testing {
namespace {

// Several tests lean on the shape of this application. The name bGo stands twice, in the frame
// with the label Go and inside pInner with Second, to settle which one a script gets. The
// functions from spin on exhaust time, stack or memory, or spend time in a host call. They write
// 100 to counter only at their end, so a counter left unchanged shows that the call was cut short.
constexpr const char* kShopApp = R"(<?xml version="1.0"?>
<app name="Shop" initTasklist="init">
<frame name="fMain" title="Main">
<property name="layout"><layout layoutType="GridBag"/></property>
<button name="bGo" label="Go"/>
<panel name="pInner"><button name="bGo" label="Second"/><Object name="oddOne"/></panel>
</frame>
<script><![CDATA[
var counter = 1;
function init() { counter = counter + 1; }
function fails() { throw new Error("broken " + counter); }
function spin() { while (true) {} }
function spinAndCatch() { while (true) { try { while (true) {} } catch (e) {} } }
function recurse() { return recurse() + 1; }
function hoard() { var all = []; var s = "x"; while (true) { s = s + s; all.push(s); } }
function waitLong() { probe.Wait(700); for (var i = 0; i < 200000; i++) {} counter = 100; }
function busyLong() { probe.Sleep(700); for (var i = 0; i < 200000; i++) {} counter = 100; }
function work() { var t = Date.now(); while (Date.now() - t < 150) {} }
function nestLong() { for (var i = 0; i < 20; i++) probe.Call("Shop", "work"); counter = 100; }
]]></script>
</app>)";

// The class starts no engine of its own. Each test does that first, because several need their own
// limits and two expect the start itself to fail.
class EngineTest : public ScriptTest {};

TEST_F(EngineTest, ScriptFunctionsAndVariablesBecomeMembersOfTheAppObject) {
  StartEngine();
  ASSERT_NE(LoadApp("Shop", kShopApp), nullptr);
  EXPECT_EQ(Eval("Shop", "typeof Shop.init"), "function");
  EXPECT_EQ(Eval("Shop", "Shop.counter"), "1");
  EXPECT_EQ(CallAppFunction("Shop", "init"), CallOutcome::kCalled);
  // The script's variable and the app object's member are one and the same: init() adds 1 to the
  // plain name counter, and the read through Shop sees 1 become 2.
  EXPECT_EQ(Eval("Shop", "Shop.counter"), "2");
  // Nothing leaked into the main global scope.
  EXPECT_EQ(Eval("", "typeof counter + typeof init"), "undefinedundefined");
}

TEST_F(EngineTest, TwoApplicationsKeepTheirOwnScopes) {
  StartEngine();
  ASSERT_NE(LoadApp("Shop", kShopApp), nullptr);
  // Both scripts declare counter and init, so a shared scope would show at once. The app element
  // bears no name here; the scope is known as Other from the name given to LoadApp.
  ASSERT_NE(LoadApp("Other", R"(<app><script><![CDATA[var counter = 40; function init() { counter++; }]]></script></app>)"),
            nullptr);
  EXPECT_EQ(CallAppFunction("Other", "init"), CallOutcome::kCalled);
  // Only Other's init ran: its counter goes from 40 to 41 while Shop's keeps the 1 it was loaded
  // with.
  EXPECT_EQ(Eval("Shop", "Shop.counter") + "," + Eval("Other", "Other.counter"), "1,41");
  // typeof on a name that nothing defines gives "undefined" instead of throwing, so the check
  // needs no try block.
  EXPECT_EQ(Eval("Other", "typeof fMain"), "undefined");
}

TEST_F(EngineTest, AppScopeSeesGlobalsAndTheStandardLibrary) {
  StartEngine();
  ASSERT_NE(LoadApp("Shop", kShopApp), nullptr);
  struct Case {
    const char* code;
    const char* result;
  };
  // Results are compared as text. The empty piece in 'a,b,,c' counts, which makes 4;
  // getArrayLength takes an array (2) and a string (3), which add up to 5, and gives 0 for a
  // number; 12 + 1.5 + 2 makes 15.5.
  const Case cases[] = {
      {"typeof probe.Text", "function"},
      {"[1,2] instanceof Array && ({}) instanceof Object", "true"},
      {"'a,b,,c'.split(',').length", "4"},
      {"getArrayLength('a,b'.split(',')) + getArrayLength('xyz')", "5"},
      {"getArrayLength(7)", "0"},
      {"parseInt('12') + parseFloat('1.5') + Math.max(1, 2)", "15.5"},
      {"escape('a b') + unescape('%41') + encodeURIComponent('&') + decodeURI('%20')", "a%20bA%26 "},
      {"isNaN(NaN) && isFinite(1) && eval('1 + 1') == 2", "true"},
      {"new Buffer(5).size", "5"},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval("Shop", c.code), c.result) << c.code;
}

TEST_F(EngineTest, ElementsAreBoundLazilyOnceAndFirstInDocumentOrder) {
  StartEngine();
  ASSERT_NE(LoadApp("Shop", kShopApp), nullptr);
  // Nothing is made before the first read.
  EXPECT_EQ(Eval("Shop", "typeof Object.getOwnPropertyDescriptor(Shop, 'bGo').get"), "function");
  // This is the first read of bGo. It runs the getter seen just above, so the descriptor check has
  // to stay ahead of it.
  EXPECT_EQ(Eval("Shop", "bGo === bGo"), "true");
  // The label Go belongs to the button directly in the frame; the one nested in pInner comes later
  // in the document and would answer Second.
  EXPECT_EQ(Eval("Shop", "bGo.Attr('label')"), "Go");
  EXPECT_EQ(Eval("Shop", "fMain.Attr('title')"), "Main");
  // After the first read the property holds the object itself as a plain value, where it had a
  // getter before. That is why later reads give the identical object.
  EXPECT_EQ(Eval("Shop", "Object.getOwnPropertyDescriptor(Shop, 'bGo').value === Shop.bGo"), "true");
  // A name that no element bears is simply undefined and raises no box, unlike an element that
  // exists but has no host class.
  EXPECT_EQ(Eval("Shop", "typeof noSuchElement"), "undefined");
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(EngineTest, AssigningToAnElementNameReplacesIt) {
  StartEngine();
  ASSERT_NE(LoadApp("Shop", kShopApp), nullptr);
  // pInner has not been read yet, so the assignment meets the unread binding. Had it been ignored,
  // the sum would start from the element's object and not give 6.
  EXPECT_EQ(Eval("Shop", "pInner = 5; pInner + 1"), "6");
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(EngineTest, ElementsWithoutAHostClassGiveInvalidObjectType) {
  StartEngine();
  ASSERT_NE(LoadApp("Shop", kShopApp), nullptr);
  // `property` has no class; `Object` is a global constructor but not a host class.
  for (const char* name : {"layout", "oddOne"}) {
    // The comparison below is with the whole list of boxes, so those of the previous name have to
    // go first.
    platform::ClearRecordedMessages();
    // typeof alone is enough to read the property: the read raises the box and the script goes on
    // with undefined, without an exception.
    EXPECT_EQ(Eval("Shop", std::string("typeof ") + name), "undefined") << name;
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Error #5164: Invalid object type"}) << name;
  }
}

TEST_F(EngineTest, MethodsOnObjectsWithoutABindingDoNothing) {
  StartEngine();
  ASSERT_NE(LoadApp("Shop", kShopApp), nullptr);
  // Attr is the real host method, called on an object that no element stands behind. It returns
  // undefined and neither throws nor opens a box.
  EXPECT_EQ(Eval("Shop", "typeof button.prototype.Attr.call({}, 'label')"), "undefined");
  EXPECT_EQ(Eval("Shop", "typeof new button().Attr('label')"), "undefined");
  // The binding is out of a script's reach.
  EXPECT_EQ(Eval("Shop", "Object.getOwnPropertyNames(bGo).length"), "0");
  EXPECT_TRUE(Boxes().empty());
}

// Each application has the language's objects of its own: nothing one puts
// there, objects or planted code, reaches another, nor a later copy of itself.
TEST_F(EngineTest, WhatAnApplicationPutsInTheLanguageObjectsStaysItsOwn) {
  StartEngine();
  DomNode* app = LoadApp("Shop", kShopApp);
  ASSERT_NE(app, nullptr);
  ASSERT_NE(LoadApp("Keeper", "<app><script>var kept;</script></app>"), nullptr);
  // Shop changes its own prototypes and sees the effect at once: handedOut shows on a fresh
  // object, and both push and split answer planted. This proves the changes took hold before
  // Keeper is asked about them.
  EXPECT_EQ(Eval("Shop", "Object.prototype.handedOut = [Shop, bGo]; "
                         "Array.prototype.push = function () { return 'planted'; }; "
                         "String.prototype.split = function () { return ['planted']; }; "
                         "typeof ({}).handedOut + [].push(1) + 'a,b'.split(',')"),
            "objectplantedplanted");
  // The trailing 12 is two results joined as text, not a sum: push(1) returns the new length 1,
  // and 'a,b' splits into 2 pieces. With Shop's replacements in force both would differ.
  EXPECT_EQ(Eval("Keeper", "typeof Shop + typeof ({}).handedOut + [].push(1) + 'a,b'.split(',').length"),
            "undefinedundefined12");
  EXPECT_EQ(Eval("Keeper", "Object.prototype === Object.getPrototypeOf({}) && [] instanceof Array"), "true");
  // The set behind the host objects is the application's own as well.
  EXPECT_EQ(Eval("Keeper", "var p = Object.getPrototypeOf(Object.getPrototypeOf(probe)); "
                           "p.planted = 1; (p === Object.prototype) + ',' + typeof ({}).planted"),
            "true,number");
  // The same check the other way round: what Keeper planted, two steps up from its probe object,
  // is absent both on Shop's plain objects and at the same place behind Shop's probe.
  EXPECT_EQ(Eval("Shop", "typeof ({}).planted + typeof Object.getPrototypeOf(Object.getPrototypeOf(probe)).planted"),
            "undefinedundefined");
  // The app object goes first and the document with its elements after it, so that the next
  // LoadApp makes Shop anew from both.
  DeleteAppObject("Shop");
  ASSERT_EQ(RemoveDocument(GetParent(app)), kOk);
  ASSERT_NE(LoadApp("Shop", kShopApp), nullptr);
  // The new Shop has the original push back, which returns the length 1, and no handedOut,
  // although it bears the name of the application that changed them.
  EXPECT_EQ(Eval("Shop", "bGo.Attr('label') + typeof ({}).handedOut + [].push(1)"), "Goundefined1");
}

TEST_F(EngineTest, CallsOutsideTheArgumentBoundsAreScriptErrors) {
  StartEngine();
  struct Case {
    const char* call;
    bool refused;
  };
  // The rows sit on both sides of each bound: Count takes from none to 3 arguments, Text takes
  // exactly one.
  const Case cases[] = {
      {"probe.Count()", false},          {"probe.Count(1, 2, 3)", false}, {"probe.Count(1, 2, 3, 4)", true},
      {"probe.Text()", true},            {"probe.Text(1, 2)", true},      {"probe.Text('x')", false},
  };
  for (const Case& c : cases) {
    // The script catches the error itself and names its kind. An error other than a RangeError
    // gives 'other', which matches neither expected word, and a caught error opens no box.
    std::string code = std::string("try { ") + c.call + "; 'ran' } catch (e) { e instanceof RangeError ? 'refused' : 'other' }";
    EXPECT_EQ(Eval("", code), c.refused ? "refused" : "ran") << c.call;
  }
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(EngineTest, HostMethodsSeeArgumentsAsTheLanguageConvertsThem) {
  StartEngine();
  struct Case {
    const char* code;
    const char* result;
  };
  // Objects and functions share type 6. Integer cuts towards zero, so 3.9 gives 3 and -1.5 gives
  // -1, while 'x' gives 0. Bytes answers -1 for a number. In the last row 'é' counts 1 and the
  // text with a NUL inside counts 3, which makes 4: a NUL does not end a text.
  const Case cases[] = {
      {"[probe.Type(undefined), probe.Type(null), probe.Type(true), probe.Type(1), probe.Type('s'), "
       "probe.Type(new Buffer(1)), probe.Type({}), probe.Type(function () {})].join()",
       "0,1,2,3,4,5,6,6"},
      {"probe.Text(12.5) + probe.Text(true) + probe.Text(null)", "12.5truenull"},
      {"probe.Text({ toString: function () { return 'own'; } })", "own"},
      // A conversion that throws gives the empty text instead of unwinding the host method.
      {"probe.Text({ toString: function () { throw 1; } })", ""},
      {"[probe.Integer(3.9), probe.Integer('12'), probe.Integer(-1.5), probe.Integer('x')].join()", "3,12,-1,0"},
      {"probe.Not(0) + ',' + probe.Not('') + ',' + probe.Not('a')", "true,true,false"},
      {"probe.Bytes('abc').size + ',' + probe.Bytes(probe.Bytes('abc')).toString()", "3,abc"},
      {"probe.Bytes(7)", "-1"},
      {"'\\u00e9'.length + probe.Text('a\\u0000b').length", "4"},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval("", c.code), c.result) << c.code;
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(EngineTest, AFailingFunctionReportsTheEngineTextThenAScriptError) {
  StartEngine();
  ASSERT_NE(LoadApp("Shop", kShopApp), nullptr);
  // init has not run, so counter is still 1 and the thrown text reads "broken 1".
  EXPECT_EQ(CallAppFunction("Shop", "fails"), CallOutcome::kFailed);
  std::vector<std::string> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  // Only the start is compared, since the rest of the box carries the line of the error.
  EXPECT_EQ(boxes[0].rfind("Box: Error: broken 1", 0), 0u) << boxes[0];
  EXPECT_EQ(boxes[1], "Error #5637: Script error");
  // The first record is the engine's own text, shown as plain information without a caption; the
  // numbered script error comes second.
  const platform::MessageRecord& text = platform::RecordedMessages()[0];
  EXPECT_EQ(text.icon, platform::MessageIcon::kInformation);
  EXPECT_EQ(text.caption, "");
}

TEST_F(EngineTest, CompileErrorsAreReportedAndGiveNoCode) {
  StartEngine();
  // The buffer starts with a byte in it, so finding it empty afterwards proves that a failed
  // compile clears it and leaves no old code to run by mistake.
  std::vector<char> code{'x'};
  EXPECT_NE(CompileProgram("function broken( {", &code), 0);
  EXPECT_TRUE(code.empty());
  std::vector<std::string> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NE(boxes[0].find("SyntaxError"), std::string::npos) << boxes[0];
  EXPECT_EQ(boxes[1], "Error #5637: Script error");
}

// The box names the line once, whether the compiler's text names it already
// (a syntax error, at the end of the input or not) or the reader adds it (a
// thrown error, whatever its own text says).
TEST_F(EngineTest, ErrorBoxesNameTheLineOnce) {
  StartEngine();
  struct Case {
    const char* name;
    const char* script;
    const char* box;
  };
  const Case cases[] = {
      {"endOfInput", "var a = 1;\nvar b = 2;\nvar c = 3;\nfunction f() {",
       "Box: SyntaxError: parse error (line 4, end of input)"},
      {"ordinary", "var a = 1;\nvar b = (;\nvar c = 3;", "Box: SyntaxError: empty expression not allowed (line 2)"},
      {"thrown", "var a = 1;\nthrow new SyntaxError('own');", "Box: SyntaxError: own (line 2)"},
      {"thrownNamingAnotherLine", "var a = 1;\nthrow new Error('see (line 9)');", "Box: Error: see (line 9) (line 2)"},
  };
  for (const Case& c : cases) {
    platform::ClearRecordedMessages();
    std::vector<char> code;
    // A script that compiles has to be run to reach its error, which takes an app object under the
    // case's name; a syntax error has opened its box by now.
    if (CompileProgram(c.script, &code) == 0) {
      DomNode* root = ParseFixture(c.name, "<app/>");
      ASSERT_NE(root, nullptr) << c.name;
      ASSERT_EQ(CreateAppObject(c.name, FindChild(root, "app")), 0) << c.name;
      EXPECT_NE(RunProgram(code, c.name), 0) << c.name;
    }
    std::vector<std::string> boxes = Boxes();
    ASSERT_FALSE(boxes.empty()) << c.name;
    // The whole text is compared, so a line named twice, or not at all, fails here.
    EXPECT_EQ(boxes[0], c.box) << c.name;
  }
}

// Documents are 8-bit texts: every source byte is one character, so a UTF-8
// sequence in a source means its bytes, as on the device.
TEST_F(EngineTest, EverySourceByteIsOneCharacterSoUtf8SourcesMeanTheirBytes) {
  StartEngine();
  struct Case {
    const char* name;
    const char* literal;  // the bytes between the quotes of the script
    const char* expected;  // length and character codes
  };
  // Each literal shows what decoding would change: C3 A9 stays two characters, 195 and 169, which
  // makes 5 in all, and C3 before "(" stays 195 although it looks like the start of a longer
  // sequence.
  const Case cases[] = {
      {"latin1", "caf\xE9", "4:99,97,102,233"},
      {"utf8BytesStayTwoCharacters", "caf\xC3\xA9", "5:99,97,102,195,169"},
      {"latin1PairThatLooksLikeALead", "\xC3(", "2:195,40"},
      {"latin1Symbols", "\xA3\xFF", "2:163,255"},
  };
  for (const Case& c : cases) {
    platform::ClearRecordedMessages();
    // The literal's bytes go into the source raw, not as script escapes, so it is the reading of
    // the source that is tested. codes() gives the length and then every character code, which
    // tells apart texts that might look alike.
    std::string source = std::string("var s = \"") + c.literal +
                         "\"; function codes() { var out = []; for (var i = 0; i < s.length; i++) "
                         "out.push(s.charCodeAt(i)); return s.length + ':' + out.join(','); }";
    std::vector<char> code;
    ASSERT_EQ(CompileProgram(source, &code), 0) << c.name;
    DomNode* root = ParseFixture(c.name, "<app/>");
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(CreateAppObject(c.name, FindChild(root, "app")), 0);
    ASSERT_EQ(RunProgram(code, c.name), 0) << c.name;
    EXPECT_EQ(Eval(c.name, "codes()"), c.expected) << c.name;
    // The same bytes come back out as they went in.
    EXPECT_EQ(Eval(c.name, "s"), c.literal) << c.name;
    EXPECT_TRUE(Boxes().empty()) << c.name;
  }
}

// Host methods and results see one byte per character; characters beyond
// U+00FF leave the engine as "?".
TEST_F(EngineTest, TextsCrossToTheHostOneBytePerCharacter) {
  StartEngine();
  struct Case {
    const char* name;
    const char* code;
    const char* result;
  };
  // The loss is counted in characters: a surrogate pair becomes one "?", two lone halves become
  // two. In the Bytes row U+0100 turns into a single "?", so three characters give 3 bytes.
  const Case cases[] = {
      {"escapeNarrowsToItsByte", "'caf\\u00e9'", "caf\xE9"},
      {"argumentReachesTheHostAsItsByte", "probe.Text('\xE9t\xE9').charCodeAt(2)", "233"},
      {"abovePageZeroIsAQuestionMark", "probe.Text('a\\u0100b\\u20ac')", "a?b?"},
      {"hostSawTheQuestionMark", "probe.Text('\\u20ac').charCodeAt(0)", "63"},
      {"surrogatePairIsOneCharacter", "'\\ud83d\\ude00!'", "?!"},
      {"loneSurrogates", "'\\ud83d!\\ude00'", "?!?"},
      {"nulInside", "probe.Text('a\\u0000\\u00ff').length", "3"},
      {"stringAsBytesIsOneBytePerCharacter", "probe.Bytes('\xE9\\u00ff\\u0100').size", "3"},
      {"bufferBytesUntouched", "(function (b) { return b.size + ':' + b[0]; })(probe.Bytes(probe.Bytes('\xE9')))",
       "1:233"},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval("", c.code), c.result) << c.name;
  // Every byte value survives the way out of the engine and back in.
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  // The script builds the same 256 characters from their codes, so the source holds plain ASCII
  // and the result does not depend on how source bytes are read. Code 0 comes first, so a text cut
  // at a NUL would come back empty.
  const std::string every = "(function () { var all = ''; for (var i = 0; i < 256; i++) all += String.fromCharCode(i); "
                            "return all; })()";
  EXPECT_EQ(Eval("", every), all);
  // The expression stands in the code twice: one copy goes through the host method and back, the
  // other never leaves the engine, and the two have to be equal.
  EXPECT_EQ(Eval("", "probe.Text(" + every + ") === " + every), "true");
  EXPECT_TRUE(Boxes().empty());
}

// A hex escape in a C++ literal takes in every hex digit that follows it. Here each one is
// followed by a quote, a bracket, a dot or a space; a letter from a to f placed right behind one
// would become part of the escape.
constexpr const char* kCafeApp = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                                 "<app name=\"Caf\xE9\">\n"
                                 "<button name=\"b\xE9\" label=\"\xC0 la carte\"/>\n"
                                 "<script><![CDATA[\n"
                                 "var shown = '';\n"
                                 "function caf\xE9() { shown = b\xE9.Attr('label'); }\n"
                                 "]]></script>\n"
                                 "</app>";

// Names, attribute texts and error texts keep their Latin-1 bytes across the engine.
TEST_F(EngineTest, Latin1NamesAndAttributesRoundTrip) {
  StartEngine();
  DomNode* app = LoadApp("Caf\xE9", kCafeApp);
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(CallAppFunction("Caf\xE9", "caf\xE9"), CallOutcome::kCalled);
  // The label has 10 characters, and the first is 192, which is the byte C0. As two-byte UTF-8 it
  // would have counted 11.
  EXPECT_EQ(Eval("Caf\xE9", "shown.length + ':' + shown.charCodeAt(0)"), "10:192");
  EXPECT_EQ(Eval("Caf\xE9", "shown"), "\xC0 la carte");
  // script -> attribute -> script
  EXPECT_EQ(Eval("Caf\xE9", "b\xE9.SetAttr('label', 'caf\\u00e9 cr\\u00e8me'); b\xE9.Attr('label')"),
            "caf\xE9 cr\xE8me");
  std::string stored;
  // The attribute is read from the document directly, without the engine, to show that the tree
  // itself holds one byte for each accented letter.
  ASSERT_EQ(GetAttribute(FindElementByName(app, "b\xE9"), "label", stored, 128), kOk);
  EXPECT_EQ(stored, "caf\xE9 cr\xE8me");
  EXPECT_EQ(Eval("Caf\xE9", "var l = b\xE9.Attr('label'); l.length + ':' + l.charCodeAt(3)"), "10:233");
  // The character U+0152 has no byte and is lost on the way into the attribute, so the script
  // reads back "?uf" and not what it wrote.
  EXPECT_EQ(Eval("Caf\xE9", "b\xE9.SetAttr('label', '\\u0152uf'); b\xE9.Attr('label')"), "?uf");
  EXPECT_TRUE(Boxes().empty());

  // The boxes were found empty just before, so the two counted below come from this throw alone.
  EXPECT_FALSE(EvaluateText("Caf\xE9", "throw new Error('d\\u00e9j\\u00e0 vu')"));
  std::vector<std::string> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].rfind("Box: Error: d\xE9j\xE0 vu", 0), 0u) << boxes[0];
}

// Endless scripts: each is stopped by the time limit, reported as a script
// error, and the application answers the next call.
TEST_F(EngineTest, EndlessScriptsAreStoppedAndTheApplicationStaysUsable) {
  EngineLimits limits;
  // The limit is kept short because a spinning script uses all of it before it is stopped.
  limits.timeLimitMs = 150;
  StartEngine(limits);
  ASSERT_NE(LoadApp("Shop", kShopApp), nullptr);
  // spinAndCatch wraps its endless loop in a try inside another endless loop: catching the stop
  // must not let the script carry on. All three have to end in a RangeError.
  for (const char* function : {"spin", "spinAndCatch", "recurse"}) {
    platform::ClearRecordedMessages();
    EXPECT_EQ(CallAppFunction("Shop", function), CallOutcome::kFailed) << function;
    std::vector<std::string> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 2u) << function;
    EXPECT_NE(boxes[0].find("RangeError"), std::string::npos) << boxes[0];
    EXPECT_EQ(boxes[1], "Error #5637: Script error");
    EXPECT_EQ(CallAppFunction("Shop", "init"), CallOutcome::kCalled) << function;
  }
  // The counter starts at 1, and init ran once after each of the three stopped functions, which
  // makes 4. No stopped call undid or repeated any of it.
  EXPECT_EQ(Eval("Shop", "Shop.counter"), "4");
}

// Waiting in a host method (a box the user reads, a slow server) does not use
// up the script's time.
TEST_F(EngineTest, OnlyWaitsOnTheUserOrAServerStopTheClock) {
  EngineLimits limits;
  // The host calls take 700 ms, longer than this limit. The loop behind each call gives the engine
  // script to run afterwards, when an expired clock would stop it.
  limits.timeLimitMs = 500;
  StartEngine(limits);
  ASSERT_NE(LoadApp("Shop", kShopApp), nullptr);
  EXPECT_EQ(CallAppFunction("Shop", "waitLong"), CallOutcome::kCalled);
  EXPECT_EQ(Eval("Shop", "Shop.counter"), "100");
  EXPECT_TRUE(Boxes().empty());
  // waitLong has left the counter at 100, the very value busyLong would write, so it is reset to
  // tell the two apart.
  Eval("Shop", "counter = 0");
  // Host time that is not a wait is the script's.
  EXPECT_EQ(CallAppFunction("Shop", "busyLong"), CallOutcome::kFailed);
  EXPECT_EQ(Eval("Shop", "Shop.counter"), "0");
}

TEST_F(EngineTest, NestedCallsShareTheOutermostBudget) {
  EngineLimits limits;
  // One call of work takes 150 ms, well under 500, but twenty of them would take 3000. The shared
  // budget is used up during the fourth call at the latest.
  limits.timeLimitMs = 500;
  StartEngine(limits);
  ASSERT_NE(LoadApp("Shop", kShopApp), nullptr);
  // Each nested call stays under the limit; all of them together do not.
  EXPECT_EQ(CallAppFunction("Shop", "nestLong"), CallOutcome::kFailed);
  // nestLong sets the counter to 100 only after its loop, so the 1 shows that the outer function
  // was stopped as well, not just the inner call.
  EXPECT_EQ(Eval("Shop", "Shop.counter"), "1");
  // The next outermost call has a budget of its own.
  EXPECT_EQ(CallAppFunction("Shop", "init"), CallOutcome::kCalled);
  // Calls into another application's heap share the budget as well.
  ASSERT_NE(LoadApp("Caller", "<app><script><![CDATA[var done = 0; "
                              "function nestAcross() { for (var i = 0; i < 20; i++) probe.Call('Shop', 'work'); "
                              "done = 1; }]]></script></app>"),
            nullptr);
  // Here the caller and the called function live in different applications; a budget counted for
  // each heap separately would let all twenty calls pass.
  EXPECT_EQ(CallAppFunction("Caller", "nestAcross"), CallOutcome::kFailed);
  EXPECT_EQ(Eval("Caller", "done"), "0");
}

// The reader makes the next application's heap while it waits on the user
// or a server; the next application takes it instead of making one.
TEST_F(EngineTest, AWaitPreparesTheNextApplicationsHeap) {
  StartEngine();
  ASSERT_NE(LoadApp("Shop", kShopApp), nullptr);
  // Without a name the count covers all heaps of the engine, so the growth over this value is what
  // the wait itself added.
  const size_t before = EngineHeapBytesInUse();
  Eval("Shop", "probe.Wait(1)");
  const size_t spare = EngineHeapBytesInUse() - before;
  EXPECT_GT(spare, 16u * 1024);
  // A second wait makes no second one.
  Eval("Shop", "probe.Wait(1)");
  // Exact equality holds only if the second wait finds the spare heap still there and the script
  // leaves nothing behind.
  EXPECT_EQ(EngineHeapBytesInUse(), before + spare);
  ASSERT_NE(LoadApp("Other", "<app><script>var x = 1;</script></app>"), nullptr);
  // Making a heap from scratch would add at least about another spare's worth. Growth below that
  // means Other moved into the prepared one and added only its own script and objects.
  EXPECT_LT(EngineHeapBytesInUse() - (before + spare), spare);
  // The prepared heap serves as a full one: the script's variable is there and so are the host
  // objects.
  EXPECT_EQ(Eval("Other", "x + typeof probe.Text"), "1function");
}

// A start that runs its application from byte code compiles nothing, so the
// engine holds that application's heap alone; compiling later still works.
TEST_F(EngineTest, RunningFromByteCodeMakesNoHeapForCompiling) {
  std::vector<char> code;
  StartEngine();
  ASSERT_EQ(CompileProgram("var counter = 41; function init() { counter++; }", &code), 0);
  // The byte code lies in the test's own vector and outlives the engine that made it. The stop
  // matters because only a fresh engine has compiled nothing yet.
  StopScriptEngine();
  StartEngine();
  DomNode* root = ParseFixture("Shop", "<app><button name=\"ok\"/></app>");
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(CreateAppObject("Shop", FindChild(root, "app")), 0);
  ASSERT_EQ(RunProgram(code, "Shop"), 0);
  EXPECT_EQ(CallAppFunction("Shop", "init"), CallOutcome::kCalled);
  EXPECT_EQ(Eval("Shop", "counter"), "42");
  // The total equals Shop's share, so no other heap exists. This has to be measured before the
  // next compile, which makes one.
  EXPECT_EQ(EngineHeapBytesInUse(), EngineHeapBytesInUse("Shop"));
  std::vector<char> again;
  EXPECT_EQ(CompileProgram("var x = 1;", &again), 0);
  EXPECT_FALSE(again.empty());
  // Compiling has now added memory outside Shop's heap, which also shows that the equality above
  // was not true by accident.
  EXPECT_GT(EngineHeapBytesInUse(), EngineHeapBytesInUse("Shop"));
}

TEST_F(EngineTest, EndlessAllocationEndsAtTheHeapCeiling) {
  EngineLimits limits;
  // hoard doubles its text each round and keeps every copy, so after 22 doublings a single text
  // would already need 4 MiB. The ceiling is reached within that many rounds.
  limits.heapLimitBytes = 4u * 1024 * 1024;
  StartEngine(limits);
  ASSERT_NE(LoadApp("Shop", kShopApp), nullptr);
  EXPECT_EQ(CallAppFunction("Shop", "hoard"), CallOutcome::kFailed);
  EXPECT_LE(EngineHeapBytesInUse("Shop"), limits.heapLimitBytes);
  std::vector<std::string> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0], "Box: Error: alloc failed (line 7)");
  // The failed call's texts are garbage by now. Collecting them gives the heap room again, and
  // init shows that the application survived.
  CollectGarbage();
  EXPECT_EQ(CallAppFunction("Shop", "init"), CallOutcome::kCalled);
}

TEST_F(EngineTest, StoppingReleasesEveryByteOfTheEngine) {
  StartEngine();
  ASSERT_NE(LoadApp("Shop", kShopApp), nullptr);
  // Checked first, so that the zero after the stop means memory was given back and not that none
  // was ever counted.
  EXPECT_GT(EngineHeapBytesInUse(), 0u);
  StopScriptEngine();
  EXPECT_EQ(EngineHeapBytesInUse(), 0u);
  EXPECT_FALSE(IsScriptEngineRunning());
}

TEST_F(EngineTest, UnusableLimitsAreAMissingEngine) {
  static const HostTable* const tables[] = {&AppClassTable()};
  // Each set of limits spoils one value and leaves the other at its default, so either one alone
  // is enough to refuse the start.
  EngineLimits noTime;
  noTime.timeLimitMs = 0;
  EngineLimits noHeap;
  noHeap.heapLimitBytes = 512 * 1024;
  for (const EngineLimits& limits : {noTime, noHeap}) {
    platform::ClearRecordedMessages();
    EXPECT_EQ(StartScriptEngine(tables, limits), 5627);
    EXPECT_FALSE(IsScriptEngineRunning());
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Error #5627: Missing or invalid script engine"});
  }
}

TEST_F(EngineTest, AnEngineThatCannotMakeItsContextIsReported) {
  static const HostTable* const tables[] = {&AppClassTable()};
  // One refused allocation is enough to make the start fail, with 5628 where unusable limits give
  // 5627.
  FailNextEngineAllocations(1);
  EXPECT_EQ(StartScriptEngine(tables), 5628);
  // The refusals are switched off right after the start, before any check, so that none is left
  // over for a later allocation.
  FailNextEngineAllocations(0);
  EXPECT_FALSE(IsScriptEngineRunning());
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Error #5628: Invalid script engine context"});
  // A start that fails halfway has to give back whatever it had already taken.
  EXPECT_EQ(EngineHeapBytesInUse(), 0u);
}

}  // namespace
}  // namespace tovrel::testing
