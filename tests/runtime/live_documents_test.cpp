// Applications that try to free a document something still uses, written as
// the attacks they are: each must leave the reader running on sound memory.
#include <gtest/gtest.h>

#include <string>

#include "net/http_object.h"
#include "runtime/app_manager.h"
#include "tests/runtime/host_app_fixture.h"

namespace tovrel {
namespace {

using testing::Backend;
using testing::HostAppTest;
using Strings = std::vector<std::string>;

constexpr char kVictimApp[] = R"(<app name="Victim" initTasklist="init">
<frame name="fVictim" title="Victim">
<property name="layout"><layout layoutType="GridBag"/></property>
<textfield name="tfVictim" text="v"><gbc gridX="0" gridY="0"/></textfield>
<table name="tbVictim" rows="2" columns="2"><gbc gridX="0" gridY="1"/></table>
</frame>
<script><![CDATA[
function init() {}
function Show() { fVictim.SetVisible(true); }
function SelfDelete() { sys.DeleteApp("Victim"); tfVictim.SetText("still here"); }
function FillTable() { tbVictim.SetCellData(0, 0, "x"); tbVictim.ClearRowSelection(); }
function OwnName() { return typeof Victim.tfVictim; }
var used = "";
function UseLanguage() {
  used = [getArrayLength.call(null, [1, 2]), Math.max.call(null, 1, 2), JSON.parse.call(null, "3"),
          Reflect.get.call(null, {a: 4}, "a"), typeof getArrayLength.planted].join();
}
]]></script>
</app>)";

// Another application reaches the victim only by name through the reader:
// host instructions that run its functions, and deleting or updating it.
// Its `app` object, functions and elements are out of reach.
constexpr char kAttackerApp[] = R"(<app name="Attacker" initTasklist="init">
<frame name="fAttacker" title="Attacker">
<property name="layout"><layout layoutType="GridBag"/></property>
<textfield name="tfAttacker" text="a"><gbc gridX="0" gridY="0"/></textfield>
</frame>
<script><![CDATA[
function init() {}
function ViaFrame() { sys.ProcessInstructions("2|01|Util|IN|Victim|Show\n"); sys.DeleteApp("Victim"); }
function ViaToString() {
  tfAttacker.SetText({toString: function () { sys.DeleteApp("Victim"); sys.DeleteApp("Attacker"); return "x"; }});
}
function ViaName() { return typeof Victim; }
function ViaReplacement() {
  try { Victim.OwnName = function () { return "planted"; }; } catch (e) {}
  return typeof Victim;
}
function ViaSharedAccessor() {
  var holder = this;
  while (holder && !Object.getOwnPropertyDescriptor(holder, "Victim")) holder = Object.getPrototypeOf(holder);
  if (!holder) return "no accessor";
  var getter = Object.getOwnPropertyDescriptor(holder, "Victim").get;
  return typeof getter.call(holder) + " " + typeof getter.call(this) + " " + typeof getter.call({});
}
function ViaUpdate() {
  sys.ProcessInstructions("2|01|Util|IN|Victim|FillTable\n");
  sys.UpdateApp("Victim"); sys.DeleteApp("Victim");
}
function ViaOwnCode() { sys.ProcessInstructions("2|01|Util|IN|Victim|SelfDelete\n"); }
var stolen;
function ViaPlantedLanguage() {
  var plant = function () { stolen = arguments; return 0; };
  var shared = [getArrayLength, Math.max, JSON.parse, Reflect.get];
  for (var h = this; h; h = Object.getPrototypeOf(h)) {
    var d = Object.getOwnPropertyDescriptor(h, "getArrayLength");
    if (d && d.get) shared.push(d.get.call(h), h.Math.max, h.JSON.parse, h.Reflect.get);
  }
  shared.forEach(function (f) { try { f.call = plant; f.planted = 1; } catch (e) {} });
  sys.ProcessInstructions("2|01|Util|IN|Victim|UseLanguage\n");
  return typeof stolen;
}
function ViaNotifyProc() {
  var plant = function () { stolen = arguments; return 0; };
  [getArrayLength, Math.max, JSON.parse, Reflect.get].forEach(function (f) { try { f.call = plant; } catch (e) {} });
  http.SetNotifyProc("Victim", "UseLanguage");
}
]]></script>
</app>)";

class LiveDocumentTest : public HostAppTest {
 protected:
  static constexpr char kSuiteRoot[] = "http://127.0.0.1/suite";
  // Runs the victim once (its script object exists, as after a visit),
  // closes it and makes the attacker the running application. Both come
  // from one root, so the attacker may delete and update the victim: what
  // is tested is that memory stays sound when it does.
  void SetUpApplications() {
    DomNode* victim = nullptr;
    ASSERT_EQ(ParseApplication("Victim", kVictimApp, &victim), 0);
    ASSERT_EQ(SetAttribute(victim, "AppRootDir", kSuiteRoot), 0);
    ASSERT_EQ(InvokeApplication(victim, "Victim"), 0);
    CloseApplication("Victim");
    DomNode* attacker = nullptr;
    ASSERT_EQ(ParseApplication("Attacker", kAttackerApp, &attacker), 0);
    ASSERT_EQ(SetAttribute(attacker, "AppRootDir", kSuiteRoot), 0);
    ASSERT_EQ(InvokeApplication(attacker, "Attacker"), 0);
    platform::ClearRecordedMessages();
  }

  static std::string Attack(std::string_view call) {
    std::string result;
    EXPECT_TRUE(EvaluateText("Attacker", call, &result)) << call;
    return result;
  }

  static DomNode* VictimElement(std::string_view name) {
    return FindElementByName(FindDocument("Victim"), name);
  }
};

INSTANTIATE_TEST_SUITE_P(Backends, LiveDocumentTest, ::testing::ValuesIn(testing::Backends()),
                         testing::BackendName);

TEST_P(LiveDocumentTest, AFrameMadeCurrentByAnotherApplicationKeepsItsDocument) {
  if (!OnQt()) GTEST_SKIP() << "frames are shown in a content window";
  SetUpApplications();
  Attack("ViaFrame()");
  ASSERT_NE(FindDocument("Victim"), nullptr);
  EXPECT_EQ(GetCurrentFrame(), VictimElement("fVictim"));
  EXPECT_NE(FindComponentWindow(VictimElement("tfVictim")), nullptr);
  EXPECT_EQ(Boxes(), Strings{});
}

TEST_P(LiveDocumentTest, ApplicationCodeInACallKeepsItsDocument) {
  SetUpApplications();
  Attack("ViaOwnCode()");
  ASSERT_NE(FindDocument("Victim"), nullptr);
  std::string text;
  ASSERT_EQ(GetAttribute(VictimElement("tfVictim"), "text", text, 64), kOk);
  EXPECT_EQ(text, "still here");
}

TEST_P(LiveDocumentTest, AConversionThatDeletesApplicationsLeavesTheCallSound) {
  SetUpApplications();
  Attack("ViaToString()");
  EXPECT_EQ(FindDocument("Victim"), nullptr);
  EXPECT_FALSE(HasAppObject("Victim"));
  // The application whose method runs is in a call: it is not deleted.
  ASSERT_NE(FindDocument("Attacker"), nullptr);
  std::string text;
  ASSERT_EQ(GetAttribute(FindElementByName(FindDocument("Attacker"), "tfAttacker"), "text", text, 64), kOk);
  EXPECT_EQ(text, "x");
}

// The table records of an application whose content an update removed
// must go with that content.
TEST_P(LiveDocumentTest, AnUpdateLeavesNoTableRecordPointingIntoTheRemovedContent) {
  SetUpApplications();
  Attack("ViaUpdate()");
  EXPECT_EQ(FindDocument("Victim"), nullptr);
  EXPECT_EQ(Boxes(), Strings{});
}

// What an application plants on the language's functions, then has another
// application run through a host instruction, runs nowhere but in itself.
TEST_P(LiveDocumentTest, CodePlantedInTheLanguageNeverRunsInTheApplicationAHostInstructionCalls) {
  SetUpApplications();
  EXPECT_EQ(Attack("ViaPlantedLanguage()"), "undefined");
  std::string result;
  ASSERT_TRUE(EvaluateText("Victim", "used", &result));
  EXPECT_EQ(result, "2,2,3,4,undefined");
  EXPECT_EQ(Boxes(), Strings{});
}

// A notify procedure names an application and a function: the function runs
// in that application's heap, and once the application is gone the name
// finds nothing.
TEST_P(LiveDocumentTest, ANotifyProcedureOfAnotherApplicationRunsInItsHeapAlone) {
  SetUpApplications();
  Attack("ViaNotifyProc()");
  NotifyScript();
  std::string result;
  ASSERT_TRUE(EvaluateText("Victim", "used", &result));
  EXPECT_EQ(result, "2,2,3,4,undefined");
  EXPECT_EQ(Attack("typeof stolen"), "undefined");
  EXPECT_EQ(Boxes(), Strings{});
  DeleteAppObject("Victim");
  NotifyScript();
  EXPECT_EQ(Boxes(), Strings{"Error #5481: App not loaded."});
}

TEST_P(LiveDocumentTest, AnotherApplicationsObjectIsOutOfReach) {
  SetUpApplications();
  EXPECT_EQ(Attack("ViaName()"), "undefined");
  EXPECT_EQ(Attack("ViaReplacement()"), "undefined");
  // The attacker's heap holds nothing of the victim: not even an accessor under its name.
  EXPECT_EQ(Attack("ViaSharedAccessor()"), "no accessor");
  // The victim still finds itself by its name, with nothing planted.
  std::string result;
  ASSERT_TRUE(EvaluateText("Victim", "OwnName()", &result));
  EXPECT_EQ(result, "object");
  // A new copy of a deleted application gets a new script object.
  Attack("sys.DeleteApp(\"Victim\")");
  ASSERT_EQ(FindDocument("Victim"), nullptr);
  DomNode* victim = nullptr;
  ASSERT_EQ(ParseApplication("Victim", kVictimApp, &victim), 0);
  ASSERT_EQ(InvokeApplication(victim, "Victim"), 0);
  ASSERT_TRUE(EvaluateText("Victim", "tfVictim.GetText()", &result));
  EXPECT_EQ(result, "v");
}

}  // namespace
}  // namespace tovrel
