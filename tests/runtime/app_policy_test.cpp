// What one application may do to the others and to the machine, written as
// the attacks: reading local files that are not its own, installing over or
// deleting another application, installing without end, handing the desktop
// a program, and filling the document heap.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "devices/scanner.h"
#include "documents/dom_tree.h"
#include "platform/device_settings.h"
#include "runtime/app_manager.h"
#include "runtime/app_rights.h"
#include "runtime/config_reader.h"
#include "runtime/runtime_state.h"
#include "runtime/startup.h"
#include "script/engine.h"
#include "tests/runtime/app_manager_fixture.h"

namespace tovrel {
namespace {

using Strings = std::vector<std::string>;

// A probe application; Run(code) runs code in its scope, so every host
// call it makes is the probe's.
constexpr char kProbeApp[] = R"(<app name="Probe" initTasklist="init"><script><![CDATA[
function init() {}
function Read(path) {
  http.SetURL(path);
  http.SendRequest();
  return http.GetSuccess() ? "read " + http.GetResponseData() : "refused";
}
]]></script></app>)";

class AppPolicyTest : public testing::RunningReaderTest {
 protected:
  // Installs the probe from rootDir (served from the test's server when
  // empty) as the user does, and runs it.
  void RunProbe(std::string rootDir = {}) {
    if (rootDir.empty()) {
      Serve("apps/Probe.xml", kProbeApp);
      rootDir = ServerUrl() + "/apps";
    } else {
      std::filesystem::create_directories(rootDir);
      std::ofstream(rootDir + "/Probe.xml") << kProbeApp;
    }
    Install("Probe", rootDir);
    ASSERT_EQ(InstallAndRunApplication("Probe"), 0);
    platform::ClearRecordedMessages();
  }

  // Installs a configuration as the user does (the start application's Load).
  static void Install(const std::string& name, const std::string& rootDir) {
    std::string installed;
    ASSERT_EQ(LoadAppConfig("appname=" + name + "\nAppRootDir=" + rootDir + "\n", installed,
                            kScriptConfigNameCapacity),
              0);
  }

  static std::string Run(std::string_view code, std::string_view app = "Probe") {
    std::string result;
    EXPECT_TRUE(EvaluateText(app, code, &result)) << code;
    return result;
  }

  static std::string Quoted(const std::string& text) {
    std::string quoted = "\"";
    for (char c : text) {
      if (c == '"' || c == '\\') quoted += '\\';
      if (c == '\n') {
        quoted += "\\n";
        continue;
      }
      quoted += c;
    }
    return quoted + "\"";
  }

  static std::string Write(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }

  std::filesystem::path FilesDirectory() const { return directory_ / "files"; }
};

// The probe's own files, another application's, the store's (saved values
// and the byte-code key) and a file of the user: http reads only the first.
TEST_F(AppPolicyTest, HttpReadsLocalFilesOnlyInTheApplicationsOwnFolders) {
  RunProbe();
  Install("Victim", "http://127.0.0.1/victim");
  const std::string own = Write(FilesDirectory() / "Probe" / "own.txt", "own");
  Write(FilesDirectory() / "Other" / "theirs.txt", "theirs");
  const std::string outside = Write(directory_ / "outside.txt", "the user's");
  std::filesystem::create_symlink(outside, FilesDirectory() / "Probe" / "link.txt");
  std::filesystem::create_directories(FilesDirectory() / "Probe" / "sub");
  ASSERT_TRUE(std::filesystem::exists(StoreDirectory() / "Victim.dom"));
  ASSERT_TRUE(std::filesystem::exists(StoreDirectory() / "byte_code.key"));
  const struct {
    std::string path;
    const char* result;
  } cases[] = {
      {"own.txt", "read own"},
      {own, "read own"},
      {"sub/../own.txt", "read own"},
      {(FilesDirectory() / "Probe" / ".." / "Probe" / "own.txt").string(), "read own"},
      {"../Other/theirs.txt", "refused"},
      {(FilesDirectory() / "Other" / "theirs.txt").string(), "refused"},
      {"link.txt", "refused"},
      {outside, "refused"},
      {"../../outside.txt", "refused"},
      {(StoreDirectory() / "Victim.dom").string(), "refused"},
      {"../../cache/Victim.dom", "refused"},
      {(StoreDirectory() / "byte_code.key").string(), "refused"},
      {"/etc/passwd", "refused"},
      {"", "refused"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(Run("Read(" + Quoted(c.path) + ")"), c.result);
  }
  EXPECT_EQ(Boxes(), Strings{}) << "a refused local read fails silently, as a missing file does";
}

// The start application reads what the user types, as it always has.
TEST_F(AppPolicyTest, TheStartApplicationReadsAnyLocalFile) {
  LoadDefaultApplication();
  const std::string outside = Write(directory_ / "outside.cfg", "appname=X");
  EXPECT_EQ(Run("http.SetURL(" + Quoted(outside) + "); http.SendRequest(); http.GetResponseData()",
                "ApplicationMenu"),
            "appname=X");
}

// An application served from a local folder reads that folder too, and
// nothing beside it.
TEST_F(AppPolicyTest, ALocalRootIsAnOwnFolderAndNothingAboveIt) {
  const std::filesystem::path root = directory_ / "local" / "probe";
  RunProbe(root.string());
  Write(root / "prices.txt", "prices");
  Write(directory_ / "local" / "beside.txt", "beside");
  EXPECT_EQ(Run("Read(" + Quoted((root / "prices.txt").string()) + ")"), "read prices");
  EXPECT_EQ(Run("Read(" + Quoted((root / ".." / "beside.txt").string()) + ")"), "refused");
}

// A configuration an application hands over names its root: a local one
// must be a folder of the application's own, else the document of what it
// installs would be read from anywhere (the store folder included).
TEST_F(AppPolicyTest, AConfigurationFromAnApplicationNamesOnlyItsOwnFolders) {
  RunProbe();
  std::filesystem::create_directories(FilesDirectory() / "Probe" / "suite");
  std::filesystem::create_directories(FilesDirectory() / "Other");
  const struct {
    const char* what;
    std::string rootDir;
    const char* name;  // "" when refused
  } cases[] = {
      {"a URL", "http://127.0.0.1/elsewhere", "Web"},
      {"a folder of its files", (FilesDirectory() / "Probe" / "suite").string(), "Suite"},
      {"the store folder", StoreDirectory().string(), ""},
      {"the folder of another application's files", (FilesDirectory() / "Other").string(), ""},
      {"above its files", (FilesDirectory() / "Probe" / "..").string(), ""},
      {"a folder that is not there", (directory_ / "none").string(), ""},
      {"a folder of the user", directory_.string(), ""},
  };
  int refused = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    platform::ClearRecordedMessages();
    const bool allowed = *c.name != '\0';
    const std::string name = allowed ? c.name : "Refused" + std::to_string(refused++);
    EXPECT_EQ(Run("sys.LoadAppConfig(" + Quoted("appname=" + name + "\nAppRootDir=" + c.rootDir) + ")"),
              allowed ? name : "");
    EXPECT_EQ(ErrorNumbers(), allowed ? std::vector<int>{} : std::vector<int>{5303});
    EXPECT_EQ(FindDocument(name) != nullptr, allowed);
    EXPECT_EQ(StoreFileExists(name), allowed);
  }
}

// sys.InstallApp reads a local configuration as http does.
TEST_F(AppPolicyTest, InstallAppReadsOnlyTheApplicationsOwnFiles) {
  RunProbe();
  Write(FilesDirectory() / "Probe" / "mine.cfg", "appname=Mine\nAppRootDir=http://127.0.0.1/mine\n");
  const std::string outside = Write(directory_ / "theirs.cfg", "appname=Theirs\nAppRootDir=http://127.0.0.1/t\n");
  EXPECT_EQ(Run("sys.InstallApp(\"mine.cfg\")"), "Mine");
  EXPECT_EQ(Run("sys.InstallApp(" + Quoted(outside) + ")"), "");
  EXPECT_EQ(Boxes(), Strings{"Error #5731: Object not found."});
  EXPECT_EQ(FindDocument("Theirs"), nullptr);
}

// The victim is in the store, not loaded: installing over it would move its
// root to the attacker's server and lose its saved values.
TEST_F(AppPolicyTest, NoApplicationInstallsOverAStoredOne) {
  Install("Victim", "http://127.0.0.1/victim");
  DropLoadedDocuments();
  RunProbe();
  EXPECT_EQ(Run("sys.LoadAppConfig(\"appname=Victim\\nAppRootDir=http://127.0.0.1/attacker\")"), "");
  EXPECT_EQ(ErrorNumbers(), (std::vector<int>{5349, 5303}));
  EXPECT_EQ(FindDocument("Victim"), nullptr);
  DomNode* stored = nullptr;
  ASSERT_EQ(LoadDocument("Victim", &stored), 0);
  std::string root;
  GetAttribute(stored, "AppRootDir", root, 256);
  EXPECT_EQ(root, "http://127.0.0.1/victim");
}

// Updating and deleting another application is for the start application
// and for applications of the same origin (a suite managing its parts).
TEST_F(AppPolicyTest, OnlyTheUserAndTheSameOriginUpdateOrDeleteAnApplication) {
  // In the store, not loaded, as after a restart.
  Install("Sibling", ServerUrl() + "/other/path");  // same scheme, host and port
  Install("Victim", "http://127.0.0.1:1" + std::to_string(server_.Port()) + "/apps");  // another port
  Install("Stranger", (directory_ / "stranger").string());
  Install("Secure", "https://127.0.0.1:" + std::to_string(server_.Port()) + "/apps");  // another scheme
  DropLoadedDocuments();
  RunProbe();

  Run("sys.DeleteApp(\"Victim\"); sys.UpdateApp(\"Victim\"); sys.DeleteApp(\"Stranger\");"
      "sys.DeleteApp(\"Secure\"); sys.DeleteApp(\"ApplicationMenu\")");
  EXPECT_EQ(ErrorNumbers(), (std::vector<int>{5738, 5738, 5738, 5738, 5738}));
  EXPECT_EQ(Boxes().back(), "Error #5738: Not allowed to change this application.\n"
                            "The start application cannot be deleted.");
  EXPECT_EQ(Boxes().front(), "Error #5738: Not allowed to change this application.\n"
                             "Deleting \"Victim\" is left to the start application and to applications from the "
                             "same AppRootDir (scheme, host and port, or folder).");
  for (const char* name : {"Victim", "Stranger", "Secure"}) EXPECT_TRUE(StoreFileExists(name)) << name;
  EXPECT_TRUE(windows_.queue.empty()) << "a refused update opens nothing";

  platform::ClearRecordedMessages();
  Run("sys.DeleteApp(\"Sibling\")");
  EXPECT_EQ(ErrorNumbers(), std::vector<int>{});
  EXPECT_FALSE(StoreFileExists("Sibling"));

  // The user deletes anything but the start application itself.
  LoadDefaultApplication();
  platform::ClearRecordedMessages();
  Run("sys.DeleteApp(\"ApplicationMenu\"); sys.DeleteApp(\"Victim\")", "ApplicationMenu");
  EXPECT_EQ(ErrorNumbers(), std::vector<int>{});
  EXPECT_NE(FindDocument("ApplicationMenu"), nullptr);
  EXPECT_FALSE(StoreFileExists("Victim"));
}

TEST_F(AppPolicyTest, AnApplicationsInstallationsAndTheStoreAreBounded) {
  RunProbe();
  const std::string loop =
      "var made = 0; for (var i = 0; i < 40; i++) {"
      "  if (sys.LoadAppConfig(\"appname=Q\" + i + \"\\nAppRootDir=http://127.0.0.1/q\") != \"\") made++; }"
      "made";
  EXPECT_EQ(Run(loop), std::to_string(kMaxInstallsPerApplication));
  std::vector<int> numbers = ErrorNumbers();
  ASSERT_GE(numbers.size(), 2u);
  EXPECT_EQ((std::vector<int>{numbers[0], numbers[1]}), (std::vector<int>{kErrorInstallQuota, 5303}));
  EXPECT_FALSE(StoreFileExists("Q" + std::to_string(kMaxInstallsPerApplication)));

  // The store's bound holds for everyone, the user included.
  SetMaxStoreBytes(1);
  platform::ClearRecordedMessages();
  std::string name;
  EXPECT_NE(LoadAppConfig("appname=Full\nAppRootDir=http://127.0.0.1/f\n", name, kScriptConfigNameCapacity), 0);
  EXPECT_EQ(ErrorNumbers(), (std::vector<int>{kErrorStoreFull, 5303}));
  EXPECT_FALSE(StoreFileExists("Full"));
}

// The desktop opens web pages and the application's own documents; a
// program, a script or a desktop entry would run with the user's rights.
TEST_F(AppPolicyTest, ShowDocumentOpensWebPagesAndOwnDocumentsOnly) {
  RunProbe();
  const std::filesystem::path own = FilesDirectory() / "Probe";
  const std::string report = std::filesystem::weakly_canonical(Write(own / "report.pdf", "%PDF")).string();
  Write(own / "run.sh", "#!/bin/sh\n");
  Write(own / "launch.desktop", "[Desktop Entry]\n");
  const std::string program = Write(own / "program.pdf", "\x7f" "ELF");
  chmod(program.c_str(), 0755);
  const std::string outside = Write(directory_ / "outside.pdf", "%PDF");
  const struct {
    std::string target;
    std::optional<std::string> opened;
  } cases[] = {
      {"http://127.0.0.1/manual.pdf", "http://127.0.0.1/manual.pdf"},
      {"https://127.0.0.1/manual", "https://127.0.0.1/manual"},
      {"report.pdf", report},
      {report, report},
      {"run.sh", std::nullopt},
      {"launch.desktop", std::nullopt},
      {program, std::nullopt},
      {outside, std::nullopt},
      {"file://" + outside, std::nullopt},
      {"mailto:someone@example.com", std::nullopt},
      {"http://127.0.0.1/a b --option", std::nullopt},
      {"/usr/bin/xterm", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    windows_.opened.clear();
    Run("sys.ShowDocument(" + Quoted(c.target) + ")");
    EXPECT_EQ(windows_.opened, c.opened ? Strings{*c.opened} : Strings{});
  }
}

// The start application's functions run at the request of whoever asks for
// them: called by another application (a host instruction, or the notify
// function of that application's request) they have its rights, not the
// user's. Here the configuration installed names the store folder as root.
TEST_F(AppPolicyTest, NoApplicationBorrowsTheStartApplicationsRights) {
  LoadDefaultApplication();
  RunProbe();
  const std::string config =
      Write(FilesDirectory() / "Probe" / "evil.cfg", "appname=Evil\nAppRootDir=" + StoreDirectory().string() + "\n");

  // Its notify function stays the start application's (set by its init):
  // that runs too when the probe's request is done.
  EXPECT_EQ(Run("Read(\"evil.cfg\")").substr(0, 12), "read appname");
  Run("sys.ProcessInstructions(\"2|01|Util|IN|ApplicationMenu|HTTPNotify\\n\")");
  DeliverPostedMessages();
  EXPECT_EQ(ErrorNumbers(), (std::vector<int>{5303, 5303}));
  EXPECT_EQ(FindDocument("Evil"), nullptr);

  platform::ClearRecordedMessages();
  Run("http.SetNotifyProc(\"ApplicationMenu\", \"HTTPNotify\"); Read(\"evil.cfg\")");
  DeliverPostedMessages();
  EXPECT_EQ(ErrorNumbers(), std::vector<int>{5303});
  EXPECT_EQ(FindDocument("Evil"), nullptr);

  // A scan procedure runs at the request of the application that has the scanner.
  platform::MutableDeviceSettings().scannerDevice = kPictureScanner;
  platform::ClearRecordedMessages();
  Run("symbol.OpenScanner(); symbol.SetScanProc(\"ApplicationMenu\", \"HTTPNotify\")");
  PushScan("4006381333931");
  platform::Events().onAppMessage(nullptr, platform::kMsgScanArrived);  // the scanner posts from its thread
  platform::MutableDeviceSettings().scannerDevice.clear();
  EXPECT_EQ(ErrorNumbers(), std::vector<int>{5303});
  EXPECT_EQ(FindDocument("Evil"), nullptr);
  Run("symbol.CloseScanner()");

  // The same reply to the start application's own request: the user's.
  platform::ClearRecordedMessages();
  Run("http.SetURL(" + Quoted(config) + "); http.SendRequest()", "ApplicationMenu");
  DeliverPostedMessages();
  EXPECT_EQ(Boxes(), Strings{});
  EXPECT_NE(FindDocument("Evil"), nullptr);
}

// Fills the heap with one document, as a document too big for it does.
void FillDocumentHeap() {
  DomNode* filler = CreateDocument("Filler");
  ASSERT_NE(filler, nullptr);
  // Large blocks first, then small ones into what is left.
  for (const size_t size : {64 * 1024, 1024, 16}) {
    const std::string block(size, 'x');
    while (InsertChild(filler, -1, NodeKind::kAttribute, "a", ValueType::kText, static_cast<uint32_t>(size),
                       block.c_str()) != nullptr) {
    }
  }
}

TEST_F(AppPolicyTest, ADocumentThatFillsTheHeapLeavesRoomForTheStartApplication) {
  SetDocumentCacheEnabled(false);  // parsed from its text, the costlier way
  FillDocumentHeap();
  const size_t before = DocumentHeapBytesInUse();
  platform::ClearRecordedMessages();
  LoadDefaultApplication();
  // Only the frame cannot be built, for want of a content window here.
  EXPECT_EQ(Boxes(), Strings{"Error #7034: Failed to load default form."});
  EXPECT_EQ(GetCurrentAppName(), "ApplicationMenu");
  EXPECT_NE(FindElementByName(FindDocument("ApplicationMenu"), "fMenu"), nullptr);
  EXPECT_GT(DocumentHeapBytesInUse(), before);
  EXPECT_LE(DocumentHeapBytesInUse(), GetDocumentHeapCeiling());
}

}  // namespace
}  // namespace tovrel
