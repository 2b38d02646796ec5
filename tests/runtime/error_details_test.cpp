// Every error box names what failed: the line the reader adds below a box's
// message (the server's answer, the cause, the file, the key, the function),
// with the message itself as it always was.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/app_manager.h"
#include "runtime/application.h"
#include "runtime/runtime_state.h"
#include "runtime/startup.h"
#include "script/engine.h"
#include "tests/net/loopback_server.h"
#include "tests/runtime/app_manager_fixture.h"

namespace tovrel {
namespace {

constexpr const char* kDetailsApp = R"(<app name="Details" initTasklist="init">
<frame name="fMain"><button name="bLost" label="Lost"><ActionEvent taskNames="NoSuchTask"/></button></frame>
<script><![CDATA[
function init() { fMain.SetVisible(true); }
function Fetch(url) { http.SetURL(url); http.SendRequest(); }
function Ask(key) { return preference.GetPreference(key); }
]]></script>
</app>)";

// Top-level code that does not compile, and top-level code that throws: line
// 4 of each document holds the fault (a script ends at its last "}").
constexpr const char* kSyntaxApp = R"(<app name="Syntax" initTasklist="init">
<script><![CDATA[
function init() {}
function broken( {}
]]></script>
</app>)";
constexpr const char* kThrowerApp = R"(<app name="Thrower" initTasklist="init">
<script><![CDATA[
var fine = 1;
undefinedThing.x = 1;
function init() {}
]]></script>
</app>)";

class ErrorDetailsTest : public testing::RunningReaderTest {
 protected:
  void PrepareServedFiles() override {
    Serve("syntax/Syntax.xml", kSyntaxApp);
    Serve("syntax/syntax.cfg", "appname=Syntax\nAppRootDir=" + (ServedDirectory() / "syntax").string() + "\n");
    Serve("thrower/Thrower.xml", kThrowerApp);
    Serve("thrower/thrower.cfg", "appname=Thrower\nAppRootDir=" + (ServedDirectory() / "thrower").string() + "\n");
    Serve("details/Details.xml", kDetailsApp);
    Serve("details/details.cfg", "appname=Details\nAppRootDir=" + (ServedDirectory() / "details").string() + "\n");
    Serve("empty/empty.cfg", "appname=Empty\nAppRootDir=" + (ServedDirectory() / "empty").string() + "\n");
  }
  std::string Config(const char* name) const { return (ServedDirectory() / name).string(); }
  // The first n boxes; what the start application shows after them (it has
  // no windows here) is no part of the case.
  static std::vector<std::string> FirstBoxes(size_t n) {
    std::vector<std::string> boxes = Boxes();
    if (boxes.size() > n) boxes.resize(n);
    return boxes;
  }
};

struct DetailCase {
  const char* what;
  std::string script;                  // run in the Details application; empty: act below
  std::vector<std::string> boxes;      // every box it shows, in order
};

TEST_F(ErrorDetailsTest, EachBoxNamesWhatFailed) {
  testing::LoopbackServer failing("HTTP/1.0 500 Internal Server Error\r\n\r\nsorry");
  const std::string failingUrl = "http://127.0.0.1:" + std::to_string(failing.Port()) + "/orders";
  const std::string closedUrl = "http://127.0.0.1:" + std::to_string(testing::ClosedLoopbackPort()) + "/orders";
  const std::string closedHost = closedUrl.substr(7, closedUrl.find('/', 7) - 7);
  ASSERT_EQ(OpenAppFromConfig(Config("details/details.cfg")), 0);
  ASSERT_EQ(GetCurrentAppName(), "Details");

  const DetailCase cases[] = {
      {"a server's answer other than 200", "Fetch('" + failingUrl + "')",
       {"Error #5792: HTTP request failed.\n" + failingUrl + "\n500 Internal Server Error"}},
      {"a refused connection", "Fetch('" + closedUrl + "')",
       {"Error #5774: Socket error.\nconnection refused (" + closedHost + ")",
        "Error #5792: HTTP request failed.\n" + closedUrl}},
      {"a missing preference", "Ask('NoSuchKey')", {"Error #5080", "Error #5025: Preference was not found\nNoSuchKey"}},
      // A made-up key of any length shows as much as a key can hold.
      {"a very long key", "Ask('" + std::string(300, 'k') + "')",
       {"Error #5080", "Error #5025: Preference was not found\n" + std::string(127, 'k') + "..."}},
      {"an installed configuration loaded again", "sys.LoadAppConfig('appname=Details\\nAppRootDir=x\\n')",
       {"Error #5349: Application already installed\nDetails is installed already: Update fetches it again, Delete "
        "removes it.",
        "Error #5303: Invalid configuration data"}},
  };
  for (const DetailCase& c : cases) {
    SCOPED_TRACE(c.what);
    platform::ClearRecordedMessages();
    std::string result;
    EvaluateText("Details", c.script, &result);
    EXPECT_EQ(Boxes(), c.boxes);
  }

  // The element and event that named a function the script does not have.
  platform::ClearRecordedMessages();
  EXPECT_EQ(DispatchEvent(FindElementByName(FindDocument("Details"), "bLost"), "ActionEvent"), EventResult::kHandled);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Error #5482: Function not found.\nNoSuchTask, named by the ActionEvent "
                                              "of bLost"});

  // A document that is not where the configuration says, and a configuration that is not there.
  platform::ClearRecordedMessages();
  EXPECT_NE(OpenAppFromConfig(Config("empty/empty.cfg")), 0);
  EXPECT_EQ(FirstBoxes(2), (std::vector<std::string>{
                         "Error #7407: Can't load app file\n" + (ServedDirectory() / "empty").string() + "/Empty.xml",
                         "Error #5783: Can't open app.\n" + Config("empty/empty.cfg")}));
  platform::ClearRecordedMessages();
  EXPECT_NE(OpenAppFromConfig(Config("nowhere/none.cfg")), 0);
  EXPECT_EQ(FirstBoxes(1), std::vector<std::string>{"Error #5783: Can't open app.\n" + Config("nowhere/none.cfg")});
}

// 5637 after a script that fails before any function is called names the
// line in the document, as an editor and tovrel-lint count it.
TEST_F(ErrorDetailsTest, TopLevelScriptFailuresNameTheirDocumentLine) {
  const struct {
    const char* config;
    std::string box;
  } cases[] = {
      {"syntax/syntax.cfg", "Error #5637: Script error\nline 4 of Syntax.xml"},
      {"thrower/thrower.cfg", "Error #5637: Script error\nline 4 of Thrower.xml"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.config);
    platform::ClearRecordedMessages();
    EXPECT_NE(OpenAppFromConfig(Config(c.config)), 0);
    std::vector<std::string> boxes = Boxes();
    EXPECT_NE(std::find(boxes.begin(), boxes.end(), c.box), boxes.end()) << ::testing::PrintToString(boxes);
  }
}

}  // namespace
}  // namespace tovrel
