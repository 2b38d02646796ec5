// The sys object from script: a probe application prints what each method
// gives back through message boxes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/app_manager.h"
#include "runtime/config_reader.h"
#include "runtime/runtime_state.h"
#include "tests/runtime/app_manager_fixture.h"

namespace tovrel {
namespace {

using Strings = std::vector<std::string>;

// Script results come back as recorded message boxes, so a test states its expectations as the
// ordered list from Boxes(). Script calls that post a message take effect once the test runs
// DeliverPostedMessages().
class SysObjectTest : public testing::RunningReaderTest {
 protected:
  // Installs and runs an application whose start function is body.
  void RunProbe(const std::string& body) {
    // show puts typeof before the value, which keeps a number 1 apart from a string "1" and an
    // empty string apart from undefined. The CDATA section lets body hold quotes and < unescaped.
    Serve("apps/Probe.xml", "<app name=\"Probe\" initTasklist=\"init\"><script><![CDATA[\nfunction show(x) { "
                            "sys.MessageBox(typeof x + \":\" + x); }\nfunction init() {\n" +
                                body + "\n}\n]]></script></app>\n");
    std::string name;
    ASSERT_EQ(LoadAppConfig("appname=Probe\nAppRootDir=" + ServerUrl() + "/apps\n", name, kScriptConfigNameCapacity),
              0);
    ASSERT_EQ(InstallAndRunApplication("Probe"), 0);
  }
};

TEST_F(SysObjectTest, ListsLoadedAndStoredApplications) {
  // The index has to be a number: 0 names the one loaded document, while "0" gives undefined. With
  // one document the count is 1, and index 1 is already past the end.
  RunProbe(
      "show(sys.GetAppCount()); show(sys.GetAppName(0)); show(sys.GetAppName(\"0\"));"
      "show(sys.GetAppName(sys.GetAppCount())); show(sys.GetInstalledAppList());"
      "show(sys.GetEventSourceName());");
  EXPECT_EQ(Boxes(), (Strings{"Box: number:1", "Box: string:Probe", "Box: undefined:undefined",
                              "Box: undefined:undefined", "Box: string:Probe", "Box: string:"}));
}

TEST_F(SysObjectTest, InstallsFromUrlsFilesAndData) {
  Serve("apps/one.cfg", "appname=One\nAppRootDir=x\n");
  // The doubled backslash hands the script an escape, which it turns into the line break between
  // the two keys.
  RunProbe("show(sys.InstallApp(\"" + ServerUrl() + "/apps/one.cfg\")); show(sys.InstallApp(5));"
           "show(sys.LoadAppConfig(\"appname=Two\\nAppRootDir=http://127.0.0.1/two\")); show(sys.LoadAppConfig(\"k=v\"));"
           "show(sys.InstallApp(\"" + ServerUrl() + "/apps/none.cfg\"));");
  // A number passed to InstallApp gives an empty string without a box. Bad data and an absent file
  // give the same empty string, but their error box comes first.
  EXPECT_EQ(Boxes(), (Strings{"Box: string:One", "Box: string:", "Box: string:Two",
                              "Error #5303: Invalid configuration data", "Box: string:",
                              "Error #5731: Object not found.", "Box: string:"}));
  EXPECT_NE(FindDocument("One"), nullptr);
  EXPECT_NE(FindDocument("Two"), nullptr);
}

TEST_F(SysObjectTest, BoxesDocumentsAndWrongArgumentTypes) {
  // WarningBox accepts a number and shows it as text. The last three calls get wrong types and do
  // nothing: no box, no queued message, and Probe stays loaded.
  RunProbe("sys.WarningBox(12); sys.ShowDocument(\"http://127.0.0.1/manual.pdf\"); sys.DeleteApp(7);"
           "sys.OpenApp(7); sys.LoadApp(null);");
  ASSERT_EQ(platform::RecordedMessages().size(), 1u);
  EXPECT_EQ(platform::RecordedMessages()[0].text, "12");
  EXPECT_EQ(platform::RecordedMessages()[0].icon, platform::MessageIcon::kWarning);
  EXPECT_EQ(windows_.opened, (Strings{"http://127.0.0.1/manual.pdf"}));
  EXPECT_TRUE(windows_.queue.empty());
  EXPECT_NE(FindDocument("Probe"), nullptr);
}

TEST_F(SysObjectTest, OpenAppOfTheRunningApplicationClosesAndReopensIt) {
  // runs is set without var, so it outlives init and is still there after the reopening. The
  // second run finds 1, counts to 2 and does not ask again, which ends the cycle.
  RunProbe("if (typeof runs == \"undefined\") { runs = 0; } runs = runs + 1; show(runs);"
           "if (runs == 1) { sys.OpenApp(\"Probe\"); }");
  DeliverPostedMessages();
  EXPECT_EQ(Boxes(), (Strings{"Box: number:1", "Box: number:2"}));
  EXPECT_EQ(GetCurrentAppName(), "Probe");
}

TEST_F(SysObjectTest, ExitReturnsToTheStartApplication) {
  RunProbe("sys.Exit();");
  // Exit leaves the application current until its message is delivered, so the rest of the script
  // can still finish.
  EXPECT_EQ(GetCurrentAppName(), "Probe");
  DeliverPostedMessages();
  EXPECT_EQ(GetCurrentAppName(), "ApplicationMenu");
}

}  // namespace
}  // namespace tovrel
