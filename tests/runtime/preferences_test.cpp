// Preferences read from the running application's configuration attributes.
#include "runtime/preferences.h"

#include <gtest/gtest.h>

#include "runtime/application.h"
#include "runtime/runtime_state.h"
#include "script/engine.h"
#include "tests/runtime/runtime_fixture.h"

namespace tovrel::testing {
namespace {

// Each function sends one kind of key through ask, which notes the returned string, or "nothing"
// when the result is not a string, so a failed lookup leaves a visible note too.
constexpr const char* kAsker = R"(<app name="Asker" initTasklist="init">
<script><![CDATA[
function init() {}
function ask(key) { var v = preference.GetPreference(key); marker.Note(typeof v == "string" ? v : "nothing"); }
function askRoot() { ask("approotdir"); }
function askMissing() { ask("NoSuchKey"); }
function askNumber() { ask(42); }
function setThenAsk() { preference.SetPreference("AppRootDir", "http://elsewhere/"); ask("AppRootDir"); }
function askLong() { ask("Long"); }
]]></script>
</app>)";

class PreferencesTest : public RuntimeTest {
 protected:
  // The attributes go on the document node after parsing, not into the application's text. Boxes
  // raised while starting are dropped, so later checks see only those of the lookups.
  void InvokeAsker() {
    StartEngine();
    DomNode* document = Parse("Asker", kAsker);
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(SetAttribute(document, "AppRootDir", "http://127.0.0.1/apps/"), kOk);
    ASSERT_EQ(SetAttribute(document, "Long", std::string(200, 'v').c_str()), kOk);
    ASSERT_EQ(InvokeApplication(document, "Asker"), 0);
    ClearBoxes();
  }
};

TEST_F(PreferencesTest, ScriptsReadConfigurationValuesIgnoringCase) {
  InvokeAsker();
  struct Case {
    const char* function;
    std::string note;
    std::vector<std::string> boxes;
  };
  // A key that is no string, such as 42, gives "nothing" without a box, while an unknown string
  // key raises two.
  const Case cases[] = {
      {"askRoot", "http://127.0.0.1/apps/", {}},
      {"setThenAsk", "http://127.0.0.1/apps/", {}},  // setting changes nothing
      {"askNumber", "nothing", {}},
      {"askMissing", "nothing", {"Error #5080", "Error #5025: Preference was not found\nNoSuchKey"}},
      // Cut to the script's 128-byte buffer.
      {"askLong", std::string(127, 'v'), {}},
  };
  // Notes are not cleared between cases, so only the newest one is compared; boxes are cleared and
  // compared whole.
  for (const Case& c : cases) {
    ClearBoxes();
    ASSERT_EQ(CallAppFunction("Asker", c.function), CallOutcome::kCalled) << c.function;
    ASSERT_FALSE(Notes().empty());
    EXPECT_EQ(Notes().back(), c.note) << c.function;
    EXPECT_EQ(Boxes(), c.boxes) << c.function;
  }
}

TEST_F(PreferencesTest, TheRuntimeReadsThroughItsOwnBuffer) {
  InvokeAsker();
  std::string value;
  EXPECT_EQ(GetPreferenceValue("APPROOTDIR", value, 256), 0);
  EXPECT_EQ(value, "http://127.0.0.1/apps/");
  EXPECT_EQ(GetPreferenceValue("AppRootDir", value, 8), 0);
  EXPECT_EQ(value, "http://");
  EXPECT_TRUE(Boxes().empty());
}

// A failed read must also empty the caller's string. Only the first of the two boxes of a script's
// failed lookup appears here.
TEST_F(PreferencesTest, WithoutACurrentDocumentNothingIsFound) {
  InvokeAsker();
  ASSERT_EQ(CloseApplication("Asker"), 0);
  std::string value = "stale";
  EXPECT_NE(GetPreferenceValue("AppRootDir", value, 256), 0);
  EXPECT_EQ(value, "");
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Error #5080"});
}

}  // namespace
}  // namespace tovrel::testing
