/*
 * Takes applications through install, fetch, run, close, update and delete against a test server
 * and a temporary store, then compares message boxes, logged requests, loaded documents and store
 * files. Installing records a configuration, and running it fetches the application named there
 * into the same document. Opening by name has two steps: the request keeps a pending name and
 * posts a message, and DeliverPostedMessages() does the work. Loaded documents and store files are
 * separate state, so tests call DropLoadedDocuments() to make the next lookup depend on the store,
 * as after a restart.
 */
#include "runtime/app_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "documents/document_store.h"
#include "documents/dom_tree.h"
#include "platform/message_box.h"
#include "runtime/application.h"
#include "runtime/config_reader.h"
#include "runtime/runtime_state.h"
#include "script/host_registry.h"
#include "tests/runtime/app_manager_fixture.h"

namespace tovrel {
namespace {

using testing::CountingApp;
using Strings = std::vector<std::string>;

class AppManagerTest : public testing::RunningReaderTest {
 protected:
  // Installs a configuration for name whose root is rootDir.
  void Install(const std::string& name, const std::string& rootDir) {
    // Installing stores the configuration alone; the application's document is not requested until
    // it is run, so rootDir may name a place that does not exist.
    std::string installed;
    ASSERT_EQ(LoadAppConfig("appname=" + name + "\nAppRootDir=" + rootDir + "\n", installed,
                            kScriptConfigNameCapacity),
              0);
  }
  std::string AppsUrl() const { return ServerUrl() + "/apps"; }
};

TEST_F(AppManagerTest, InstallAndRunFetchesTheCompressedDocumentFirst) {
  server_.OverrideFile("/apps/Tiny.xml.gz", demo::CompressZlib(CountingApp("Tiny")));
  Install("Tiny", AppsUrl());
  ASSERT_EQ(InstallAndRunApplication("Tiny"), 0);
  // One request in the list shows that the plain name is not asked for once the compressed
  // document has arrived.
  EXPECT_EQ(Requests("/apps"), (Strings{"GET /apps/Tiny.xml.gz"}));
  EXPECT_EQ(Boxes(), (Strings{"Box: Tiny ran 1"}));
  EXPECT_EQ(GetCurrentAppName(), "Tiny");

  // The document now holds configuration and application, compiled.
  DomNode* root = FindDocument("Tiny");
  DomNode* app = FindChild(root, "app");
  ASSERT_NE(app, nullptr);
  EXPECT_NE(FindAttribute(app, kByteCodeAttribute), nullptr);
  EXPECT_NE(FindAttribute(root, "AppRootDir"), nullptr);
}

TEST_F(AppManagerTest, InstallAndRunFallsBackToThePlainDocument) {
  Serve("apps/Tiny.xml", CountingApp("Tiny"));
  Install("Tiny", AppsUrl());
  ASSERT_EQ(InstallAndRunApplication("Tiny"), 0);
  // The absent compressed document is part of the normal path: it costs a request but shows no
  // box, as the exact list of boxes below confirms.
  EXPECT_EQ(Requests("/apps"), (Strings{"GET /apps/Tiny.xml.gz", "GET /apps/Tiny.xml"}));
  EXPECT_EQ(Boxes(), (Strings{"Box: Tiny ran 1"}));
}

TEST_F(AppManagerTest, InstallAndRunFromALocalDirectory) {
  Serve("local/Tiny.xml", CountingApp("Tiny"));
  // A root that is a path instead of a URL is read from disk, so the server sees no request, not
  // even for the compressed name.
  Install("Tiny", (ServedDirectory() / "local").string());
  ASSERT_EQ(InstallAndRunApplication("Tiny"), 0);
  EXPECT_TRUE(Requests().empty());
  EXPECT_EQ(Boxes(), (Strings{"Box: Tiny ran 1"}));
}

TEST_F(AppManagerTest, InstallAndRunFailuresAreNumbered) {
  Serve("apps/Broken.xml", "<app name=\"Broken\" initTasklist=\"init\"><script>no brace</script></app>");
  std::string name;
  ASSERT_EQ(LoadAppConfig("appname=NoRoot\nOther=1\n", name, kScriptConfigNameCapacity), 0);
  Install("Missing", AppsUrl());
  Install("Broken", AppsUrl());
  struct Case {
    const char* name;
    int lastError;
  };
  // Each row gets further than the one before: no document, no root, nothing at the root, and
  // finally a fetched document that cannot be used.
  const Case cases[] = {
      {"NotInstalled", 7435},  // no configuration document
      {"NoRoot", 7406},        // after the preference reader's own 5080
      {"Missing", 7407},       // neither ".xml.gz" nor ".xml" on the server
      {"Broken", 7409},        // the document does not parse
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::ClearRecordedMessages();
    EXPECT_NE(InstallAndRunApplication(c.name), 0);
    ASSERT_FALSE(ErrorNumbers().empty());
    // The last number is compared because a lower layer may report first, as for NoRoot, where
    // 5080 precedes 7406.
    EXPECT_EQ(ErrorNumbers().back(), c.lastError);
    EXPECT_NE(GetCurrentAppName(), c.name);
  }
}

TEST_F(AppManagerTest, OpenAppFromConfigDropsLoadedDocumentsAndRuns) {
  // The root written here is no usable location, so the run below succeeds only if it has been
  // replaced by the time the configuration is installed.
  Serve("apps/tiny.cfg", "appname=Tiny\nAppRootDir=rewritten by the server\n");
  Serve("apps/Tiny.xml", CountingApp("Tiny"));
  Install("Leftover", AppsUrl());
  ASSERT_EQ(OpenAppFromConfig(ServerUrl() + "/apps/tiny.cfg"), 0);
  EXPECT_EQ(FindDocument("Leftover"), nullptr);
  // A count of 1 means that Tiny is the sole document left: the opening clears what was loaded
  // before it installs its own configuration.
  EXPECT_EQ(GetDocumentCount(), 1);
  EXPECT_EQ(GetCurrentAppName(), "Tiny");
  EXPECT_EQ(Boxes(), (Strings{"Box: Tiny ran 1"}));
}

TEST_F(AppManagerTest, OpenAppFromConfigWithTheStoreOffWritesOnlyTheConfiguration) {
  Serve("local/tiny.cfg", "appname=Tiny\nAppRootDir=" + (ServedDirectory() / "local").string() + "\n");
  Serve("local/Tiny.xml", CountingApp("Tiny"));
  // With the store off, closing must not save the application. The file expected below therefore
  // comes from reading the configuration, which happens before the run.
  SetDocumentCacheEnabled(false);
  ASSERT_EQ(OpenAppFromConfig((ServedDirectory() / "local" / "tiny.cfg").string()), 0);
  ASSERT_TRUE(StoreFileExists("Tiny"));
  CloseApplication(GetCurrentAppName());

  // The store file holds what the configuration reader wrote, nothing more.
  DropLoadedDocuments();
  DomNode* stored = nullptr;
  ASSERT_EQ(LoadDocument("Tiny", &stored), 0);
  EXPECT_NE(FindAttribute(stored, "AppRootDir"), nullptr);
  EXPECT_EQ(FindChild(stored, "app"), nullptr);
}

// A file that cannot be opened gives an empty string, the same as an empty file. Callers check
// that their reference bytes hold something before comparing, or two absent files would pass as
// equal.
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(AppManagerTest, AConfigurationFromTheCommandLineKeepsTheInstalledApplicationsFile) {
  const std::string local = (ServedDirectory() / "local").string();
  // Lane appears in this configuration and not in the installed one, so reading it back later
  // tells which of the two is loaded.
  Serve("local/tiny.cfg", "appname=Tiny\nAppRootDir=" + local + "\nLane=command line\n");
  Serve("local/Tiny.xml", CountingApp("Tiny"));
  Install("Tiny", local);
  ASSERT_EQ(InstallAndRunApplication("Tiny"), 0);
  // What the user left in the application's controls, stored when it closed.
  ASSERT_EQ(SetAttribute(FindChild(FindDocument("Tiny"), "app"), "text", "typed before"), kOk);
  ASSERT_EQ(CloseApplication("Tiny"), 0);
  const std::string installed = FileBytes(StoreFilePath("Tiny"));
  ASSERT_NE(installed.find("typed before"), std::string::npos);

  // The next run opens a configuration of the same name from the command line.
  DropLoadedDocuments();
  // Unlike the test above, a store file already exists here. With the store off it must survive
  // both the opening and the closing, although the same name is in use.
  SetDocumentCacheEnabled(false);
  ASSERT_EQ(OpenAppFromConfig(local + "/tiny.cfg"), 0);
  EXPECT_EQ(GetCurrentAppName(), "Tiny");
  std::string lane;
  EXPECT_EQ(GetAttribute(FindDocument("Tiny"), "Lane", lane, 64), kOk);
  EXPECT_EQ(lane, "command line");
  ASSERT_EQ(CloseApplication("Tiny"), 0);
  // Comparing whole files catches a rewrite of the configuration as well as the loss of the saved
  // text.
  EXPECT_EQ(FileBytes(StoreFilePath("Tiny")), installed);
}

TEST_F(AppManagerTest, NoConfigurationReplacesTheStartApplication) {
  LoadDefaultApplication();
  const Strings shown = Boxes();  // without windows its frame cannot be shown
  ASSERT_EQ(CloseApplication(GetCurrentAppName()), 0);
  // The reference is read after closing, so whatever the closing saves is already part of it.
  const std::string menu = FileBytes(StoreFilePath("ApplicationMenu"));
  ASSERT_FALSE(menu.empty());
  Serve("menu.cfg", "appname=ApplicationMenu\nAppRootDir=" + AppsUrl() + "\n");
  Serve("apps/ApplicationMenu.xml", CountingApp("ApplicationMenu"));
  const std::string refusal =
      "Error #5303: Invalid configuration data\n\"ApplicationMenu\" is the start application; no configuration can "
      "replace it.";

  const std::string location = (ServedDirectory() / "menu.cfg").string();
  struct Case {
    const char* label;
    bool storeOn;
    std::function<int()> open;
  };
  const Case cases[] = {
      {"read by a script", true,
       [] {
         std::string name;
         return LoadAppConfig("appname=ApplicationMenu\nAppRootDir=x\n", name, kScriptConfigNameCapacity);
       }},
      {"installed from a location", true,
       [&location] {
         std::string name;
         return InstallApp(location, name);
       }},
      {"opened from the command line", false, [&location] { return OpenAppFromConfig(location); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    DropLoadedDocuments();  // not loaded, so "already installed" cannot stop it
    SetDocumentCacheEnabled(c.storeOn);
    platform::ClearRecordedMessages();
    EXPECT_NE(c.open(), 0);
    Strings boxes = Boxes();
    ASSERT_FALSE(boxes.empty());
    // The refusal must come first, but other boxes may follow: a failed opening from the command
    // line goes on to report its own error and show the start application.
    EXPECT_EQ(boxes.front(), refusal);
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), "Box: ApplicationMenu ran 1"), 0);
    EXPECT_EQ(FileBytes(StoreFilePath("ApplicationMenu")), menu);
    // The next start shows the stored start application.
    CloseApplication(GetCurrentAppName());
    DropLoadedDocuments();
    SetDocumentCacheEnabled(true);
    platform::ClearRecordedMessages();
    LoadDefaultApplication();
    EXPECT_EQ(GetCurrentAppName(), "ApplicationMenu");
    // The element fMenu identifies the real start application. The replacement on the server has
    // the same name, so comparing names alone would not tell them apart.
    EXPECT_NE(FindElementByName(FindDocument("ApplicationMenu"), "fMenu"), nullptr);
    EXPECT_EQ(Boxes(), shown);
    ASSERT_EQ(CloseApplication(GetCurrentAppName()), 0);
    EXPECT_EQ(FileBytes(StoreFilePath("ApplicationMenu")), menu);
  }
  // The configuration is refused before its root is used, so the replacement document is never
  // requested. menu.cfg itself is read by path and leaves no request either.
  EXPECT_TRUE(Requests("/apps").empty());
}

TEST_F(AppManagerTest, TheStartApplicationIsNeverFetchedFromAnApplicationsServer) {
  Serve("apps/Tiny.xml", CountingApp("Tiny"));
  Serve("apps/ApplicationMenu.xml", CountingApp("ApplicationMenu"));  // the server's own "menu"
  // Tiny's root holds a document with the start application's name. An unknown name is normally
  // fetched from the running application's root, so an ordinary lookup would find that document.
  Install("Tiny", AppsUrl());
  ASSERT_EQ(InstallAndRunApplication("Tiny"), 0);
  auto menuRuns = [this] {
    const Strings boxes = Boxes();
    return std::count(boxes.begin(), boxes.end(), "Box: ApplicationMenu ran 1");
  };
  // ASSERT_NE returns from this lambda only; the test itself goes on after a failure in here.
  auto expectTheRealMenu = [&] {
    DomNode* menu = FindDocument("ApplicationMenu");
    ASSERT_NE(menu, nullptr);
    EXPECT_NE(FindElementByName(menu, "fMenu"), nullptr);
    EXPECT_EQ(GetCurrentAppName(), "ApplicationMenu");
    EXPECT_EQ(menuRuns(), 0);
    // Both names are counted because a fetch tries the compressed one first, and even an
    // unsuccessful attempt would show that the server was asked.
    EXPECT_EQ(CountRequests("/apps/ApplicationMenu.xml") + CountRequests("/apps/ApplicationMenu.xml.gz"), 0);
  };

  // The running application deletes the start application and asks for it
  // by name, as sys.DeleteApp and sys.LoadApp do.
  DeleteApp("ApplicationMenu");
  PostOpenApplication("ApplicationMenu");
  DeliverPostedMessages();
  expectTheRealMenu();

  // An update empties it; the next opening makes it again from its text.
  ASSERT_EQ(CloseApplication(GetCurrentAppName()), 0);
  // The start application was closed first because an update leaves a running application as it
  // is.
  UpdateApp("ApplicationMenu");
  DeliverPostedMessages();
  expectTheRealMenu();
  ASSERT_EQ(CloseApplication(GetCurrentAppName()), 0);
  DomNode* stored = nullptr;
  ASSERT_EQ(LoadDocument("ApplicationMenu", &stored), 0);
  EXPECT_NE(FindElementByName(stored, "fMenu"), nullptr);
  RemoveDocument(stored);
}

TEST_F(AppManagerTest, OpenAppFromConfigThatFailsShowsTheStartApplication) {
  // A missing local file and a missing file on the server fail in different readers but must end
  // the same way.
  const Strings locations = {(ServedDirectory() / "absent.cfg").string(), ServerUrl() + "/absent.cfg"};
  for (const std::string& location : locations) {
    SCOPED_TRACE(location);
    platform::ClearRecordedMessages();
    // The result still reports failure although an application is running afterwards: it speaks
    // for the requested configuration, not for the start application shown in its place.
    EXPECT_NE(OpenAppFromConfig(location), 0);
    // The start application comes after the box, with whatever it shows.
    const std::vector<int> numbers = ErrorNumbers();
    EXPECT_NE(std::find(numbers.begin(), numbers.end(), 5783), numbers.end());
    EXPECT_EQ(GetCurrentAppName(), "ApplicationMenu");
    EXPECT_NE(FindDocument("ApplicationMenu"), nullptr);
  }
}

TEST_F(AppManagerTest, PendingOpenWaitsForTheMessageAndCutsTheName) {
  const std::string longName(70, 'p');
  ASSERT_EQ(PostOpenApplication(longName), 0);
  // A name that is too long is shortened without an error, and the post still returns 0. At most
  // kPendingNameCapacity - 1 characters are kept.
  EXPECT_EQ(GetPendingAppName(), longName.substr(0, kPendingNameCapacity - 1));
  ASSERT_EQ(windows_.queue.size(), 1u);
  EXPECT_EQ(windows_.queue.front().second, platform::kMsgOpenPending);
  EXPECT_TRUE(Boxes().empty());

  // Nothing loaded, nothing stored, nothing running: the start application
  // comes instead (its frame needs the content window this test has not).
  DeliverPostedMessages();
  // The order matters: 7404 is for the name that could not be opened, and 7034 comes from the
  // start application, whose form cannot be shown here.
  EXPECT_EQ(ErrorNumbers(), (std::vector<int>{7404, 7034}));
  EXPECT_EQ(GetCurrentAppName(), "ApplicationMenu");
}

TEST_F(AppManagerTest, PendingOpenOfAnUnknownNameFetchesItFromTheRunningApplicationsRoot) {
  Serve("apps/Tiny.xml", CountingApp("Tiny"));
  Serve("apps/Second.xml", CountingApp("Second"));
  Install("Tiny", AppsUrl());
  ASSERT_EQ(InstallAndRunApplication("Tiny"), 0);

  // Second was never installed, so it has no configuration of its own. It takes over Tiny's root,
  // which is then kept in its document for later openings.
  PostOpenApplication("Second");
  DeliverPostedMessages();
  EXPECT_EQ(GetCurrentAppName(), "Second");
  EXPECT_EQ(Boxes(), (Strings{"Box: Tiny ran 1", "Box: Second ran 1"}));
  EXPECT_EQ(Requests("/apps/Second"), (Strings{"GET /apps/Second.xml.gz", "GET /apps/Second.xml"}));
  std::string root;
  EXPECT_EQ(GetAttribute(FindDocument("Second"), "AppRootDir", root, kRootDirCapacity), 0);
  EXPECT_EQ(root, AppsUrl());
}

TEST_F(AppManagerTest, PendingOpenReadsTheStoreBeforeTheNetwork) {
  Serve("apps/Tiny.xml", CountingApp("Tiny"));
  Install("Tiny", AppsUrl());
  ASSERT_EQ(InstallAndRunApplication("Tiny"), 0);
  CloseApplication("Tiny");
  DropLoadedDocuments();
  // Comparing the total count also catches a failed attempt, such as one for the compressed name.
  const size_t requestsBefore = Requests().size();

  PostOpenApplication("Tiny");
  DeliverPostedMessages();
  EXPECT_EQ(Requests().size(), requestsBefore);
  // The second run counts from 1 again, so the script's counter did not survive dropping the
  // documents; closing alone would have kept it.
  EXPECT_EQ(Boxes(), (Strings{"Box: Tiny ran 1", "Box: Tiny ran 1"}));
  EXPECT_NE(FindDocument("Tiny"), nullptr);
}

TEST_F(AppManagerTest, InstallAppReadsAFileOrAUrl) {
  Serve("apps/one.cfg", "appname=One\nAppRootDir=x\n");
  Serve("two.cfg", "appname=Two\nAppRootDir=x\n");
  std::string name;
  EXPECT_EQ(InstallApp(ServerUrl() + "/apps/one.cfg", name), 0);
  EXPECT_EQ(name, "One");
  // Installing makes a single request for the configuration: no compressed variant is tried, and
  // the application itself is not fetched yet.
  EXPECT_EQ(Requests(), (Strings{"GET /apps/one.cfg"}));
  EXPECT_EQ(InstallApp((ServedDirectory() / "two.cfg").string(), name), 0);
  EXPECT_EQ(name, "Two");
  EXPECT_TRUE(Boxes().empty());

  EXPECT_NE(InstallApp((ServedDirectory() / "three.cfg").string(), name), 0);
  // The name still held "Two" from the call before, so a failed installation has to clear it, or
  // the caller would take the old name for a new one.
  EXPECT_EQ(name, "");
  EXPECT_EQ(ErrorNumbers(), (std::vector<int>{5731}));
}

TEST_F(AppManagerTest, DeleteAppRemovesDocumentStoreFileAndScriptObject) {
  Serve("apps/Tiny.xml", CountingApp("Tiny"));
  Install("Tiny", AppsUrl());
  ASSERT_EQ(InstallAndRunApplication("Tiny"), 0);
  CloseApplication("Tiny");
  // Closing leaves both the script object and the store file in place. Checking this first gives
  // the later checks for their absence a meaning.
  ASSERT_TRUE(HasAppObject("Tiny"));
  ASSERT_TRUE(StoreFileExists("Tiny"));

  DeleteApp("Tiny");
  EXPECT_EQ(FindDocument("Tiny"), nullptr);
  EXPECT_FALSE(StoreFileExists("Tiny"));
  EXPECT_FALSE(HasAppObject("Tiny"));

  // A name that is neither loaded nor stored: nothing happens, silently.
  platform::ClearRecordedMessages();
  const int count = GetDocumentCount();
  DeleteApp("Nobody");
  EXPECT_EQ(GetDocumentCount(), count);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(AppManagerTest, DeleteAndUpdateLeaveTheRunningApplicationAlone) {
  Serve("apps/Tiny.xml", CountingApp("Tiny"));
  Install("Tiny", AppsUrl());
  ASSERT_EQ(InstallAndRunApplication("Tiny"), 0);
  DeleteApp("Tiny");
  UpdateApp("Tiny");
  // The app child is what an update removes first, so its presence shows that nothing was begun.
  // The empty queue shows that no reopening was posted.
  EXPECT_NE(FindChild(FindDocument("Tiny"), "app"), nullptr);
  EXPECT_TRUE(HasAppObject("Tiny"));
  EXPECT_TRUE(windows_.queue.empty());
}

TEST_F(AppManagerTest, UpdateOfALoadedApplicationDownloadsItAgain) {
  Serve("apps/Tiny.xml", CountingApp("Tiny"));
  Install("Tiny", AppsUrl());
  ASSERT_EQ(InstallAndRunApplication("Tiny"), 0);
  CloseApplication("Tiny");

  // The update works in two steps. The application and its script object go at once, while the
  // configuration stays because its root is needed for the download that follows with the posted
  // message.
  UpdateApp("Tiny");
  EXPECT_EQ(FindChild(FindDocument("Tiny"), "app"), nullptr);
  EXPECT_NE(FindAttribute(FindDocument("Tiny"), "AppRootDir"), nullptr);
  EXPECT_FALSE(HasAppObject("Tiny"));
  DeliverPostedMessages();
  // A fresh script object: the counter starts again.
  EXPECT_EQ(Boxes(), (Strings{"Box: Tiny ran 1", "Box: Tiny ran 1"}));
  // One request comes from the first run and one from the update.
  EXPECT_EQ(CountRequests("/apps/Tiny.xml"), 2);
}

TEST_F(AppManagerTest, UpdateOfAStoredApplicationReplacesItsStoreFile) {
  Serve("apps/Tiny.xml", CountingApp("Tiny"));
  Install("Tiny", AppsUrl());
  ASSERT_EQ(InstallAndRunApplication("Tiny"), 0);
  CloseApplication("Tiny");
  DropLoadedDocuments();

  // Only the store file exists at this point. The update loads it, keeps the configuration in
  // memory and removes the file, so until the message is delivered the loaded document is all
  // there is.
  UpdateApp("Tiny");
  DomNode* configuration = FindDocument("Tiny");
  ASSERT_NE(configuration, nullptr);
  EXPECT_EQ(FindChild(configuration, "app"), nullptr);
  EXPECT_FALSE(StoreFileExists("Tiny"));
  DeliverPostedMessages();
  EXPECT_EQ(GetCurrentAppName(), "Tiny");
  // The file is back while the application is still running, so storing does not wait for it to
  // close.
  EXPECT_TRUE(StoreFileExists("Tiny"));
  EXPECT_EQ(CountRequests("/apps/Tiny.xml"), 2);
}

TEST_F(AppManagerTest, UpdateOfAnUnknownNameReportsAndStillPostsTheOpening) {
  UpdateApp("Nobody");
  EXPECT_EQ(ErrorNumbers(), (std::vector<int>{5732}));
  // The name stays pending despite the error, so delivering the message would still try to open
  // it.
  EXPECT_EQ(GetPendingAppName(), "Nobody");
  EXPECT_EQ(windows_.queue.size(), 1u);
}

TEST_F(AppManagerTest, InstalledListIsNotCutAndEmptyWithoutStoreFiles) {
  std::string names;
  EXPECT_FALSE(GetInstalledAppList(names));
  EXPECT_EQ(names, "");

  // Thirty names of twenty characters: far beyond a 512-byte list.
  Strings expected;
  // Each name is 11 letters and 9 digits, so 30 names and 29 commas make 629 bytes. Starting at
  // 100000000 keeps the digits equal in number, so expected is already in text order.
  for (int i = 0; i < 30; ++i) {
    std::string name = "Application" + std::to_string(100000000 + i);
    Install(name, "x");
    expected.push_back(name);
  }
  ASSERT_TRUE(GetInstalledAppList(names));
  EXPECT_GT(names.size(), 512u);
  Strings listed;
  // The last name has no comma after it, so the end of the string stands in for one; start then
  // becomes size + 1 and the loop ends. A trailing comma would add an empty name and fail the
  // comparison.
  for (size_t start = 0; start <= names.size();) {
    size_t comma = names.find(',', start);
    if (comma == std::string::npos) comma = names.size();
    listed.push_back(names.substr(start, comma - start));
    start = comma + 1;
  }
  // The order of the list is not part of what is checked, so it is sorted before comparing.
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, expected);
}

}  // namespace
}  // namespace tovrel
