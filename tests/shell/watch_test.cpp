/*
 * Runs an application from a scratch folder in the shell's windows, edits its document on disk and
 * checks what AppWatcher does: reopen it on the frame that was shown, or refuse it with a message
 * box and keep the old one running. The fixture opens the application first, and each test then
 * starts a watcher on the same configuration file. Edits are noticed either through the event
 * loop, which Until drives, or directly by CheckNow. The document's init writes its version into a
 * frame attribute, which tells the tests which text is running.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "documents/document_store.h"
#include "documents/dom_tree.h"
#include "forms/frame.h"
#include "platform/message_box.h"
#include "platform/qt/qt_window_system.h"
#include "runtime/app_manager.h"
#include "runtime/application.h"
#include "runtime/runtime_state.h"
#include "runtime/startup.h"
#include "shell/app_watch.h"
#include "shell/headless_session.h"
#include "shell/host_catalog.h"
#include "shell/screen_state.h"
#include "shell/shell_windows.h"
#include "tests/deflated_text.h"
#include "tests/platform/qt_app.h"
#include "tests/shell/shell_fixture.h"

namespace tovrel {
namespace {
namespace fs = std::filesystem;

// Two frames; init says which version of the document runs.
std::string Document(const std::string& version, const std::string& secondTitle) {
  // The version ends up in the msg attribute of fOne only when init runs, so reading "init 2"
  // there proves that the second document was opened and started, not merely read.
  return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<app name=\"Watched\" initTasklist=\"init\">\n"
         "<frame name=\"fOne\" title=\"One\">\n<button name=\"bNext\" label=\"Next\"><gbc/>"
         "<ActionEvent taskNames=\"Next\"/></button>\n</frame>\n"
         "<frame name=\"fTwo\" title=\"" + secondTitle + "\">\n<label name=\"lTwo\" text=\"two\"><gbc/></label>\n</frame>\n"
         "<script><![CDATA[\nfunction init() {\n  fOne.SetVisible(true);\n  fOne.SetMessage(\"init " + version +
         "\");\n}\nfunction Next() {\n  fTwo.SetVisible(true);\n}\n]]></script>\n</app>\n";
}

// Gives an empty string when no frame is shown or it has no name. The text is copied, so it does
// not depend on a tree that a reopen may replace.
std::string ShownFrameName() {
  DomNode* frame = GetCurrentFrame();
  const DomNode* name = frame ? FindAttribute(frame, "name") : nullptr;
  return name ? std::string(name->textView()) : std::string();
}

// Looks the application up afresh on each call, so after a reopen it reads the new document. A
// missing application, frame or attribute gives an empty string.
std::string FrameAttribute(const std::string& frame, const char* attribute) {
  DomNode* app = GetRuntimeState().currentApp;
  DomNode* node = app ? FindElementByName(app, frame) : nullptr;
  const DomNode* value = node ? FindAttribute(node, attribute) : nullptr;
  return value ? std::string(value->textView()) : std::string();
}

class WatchTest : public testing::ShellAppTest {
 protected:
  WatchTest() : ShellAppTest("Watched") {}

  void SetUp() override {
    // StartShell returns nothing, so a fatal failure inside would end only that function; the
    // macro stops SetUp as well.
    ASSERT_NO_FATAL_FAILURE(StartShell(RunMode::kHeadless));
    // Document and configuration must both be on disk before the application is opened from them.
    Write("Watched.xml", Document("1", "Two"));
    config_ = directory_ / "watched.cfg";
    std::ofstream(config_) << "appname=Watched\nAppRootDir=" << directory_.string() << "\n";
    OpenAppFromConfig(config_.string());
    SettleEvents();
  }
  void Write(const std::string& name, const std::string& text) {
    // The unnamed stream closes at the end of the statement, so the file is complete when Write
    // returns. Binary mode keeps compressed bytes as they are.
    std::ofstream(directory_ / name, std::ios::binary | std::ios::trunc) << text;
  }
  // Runs the event loop until done() holds or five seconds have passed.
  template <typename Done>
  static bool Until(Done done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 5000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      SettleEvents();
    }
    // Asked once more after the loop, so a condition that came true in the last pass still counts.
    // The predicate is called many times and should only look.
    return done();
  }

  fs::path config_;
};

TEST_F(WatchTest, AnEditReopensTheApplicationOnTheFrameThatWasShown) {
  ASSERT_EQ(ShownFrameName(), "fOne");
  AppWatcher watcher(config_.string());
  std::string why;
  ASSERT_TRUE(watcher.Start(&why)) << why;
  // The author has gone on to the second frame.
  DomNode* app = GetRuntimeState().currentApp;
  ASSERT_NE(app, nullptr);
  // init shows fOne, so moving on to fTwo is what makes the restored frame distinguishable from a
  // plain fresh start.
  SetFrameVisible(FindElementByName(app, "fTwo"), Visibility::kShown);
  ASSERT_EQ(ShownFrameName(), "fTwo");

  Write("Watched.xml", Document("2", "Two, edited"));
  ASSERT_TRUE(Until([&] { return watcher.Reopened() == 1; })) << "the edit was not seen";
  // init of the new document ran, and the second frame is back, as edited.
  EXPECT_EQ(FrameAttribute("fOne", "msg"), "init 2");
  EXPECT_EQ(ShownFrameName(), "fTwo");
  EXPECT_EQ(TitleShown(), "Two, edited");

  // A document the linter refuses is not opened: a box says why.
  platform::ClearRecordedMessages();
  std::string broken = Document("3", "Three");
  // The 13 characters of title="Three" are replaced by the same text without its closing quote,
  // which leaves the attribute open and the document malformed.
  broken.replace(broken.find("title=\"Three\""), 13, "title=\"Three");
  Write("Watched.xml", broken);
  ASSERT_TRUE(Until([&] { return watcher.Refused() >= 1; })) << "the broken edit was not seen";
  // A refused edit does not count as a reopening, and the checks below find the frame and the
  // message of version 2 still in place.
  EXPECT_EQ(watcher.Reopened(), 1);
  ASSERT_FALSE(platform::RecordedMessages().empty());
  EXPECT_NE(platform::RecordedMessages().back().text.find("was not opened"), std::string::npos)
      << platform::RecordedMessages().back().text;
  EXPECT_NE(platform::RecordedMessages().back().text.find("Watched.xml:"), std::string::npos)
      << platform::RecordedMessages().back().text;
  EXPECT_EQ(ShownFrameName(), "fTwo");
  EXPECT_EQ(FrameAttribute("fOne", "msg"), "init 2");

  // Fixed again: reopened once more.
  Write("Watched.xml", Document("4", "Two"));
  ASSERT_TRUE(Until([&] { return watcher.Reopened() == 2; }));
  EXPECT_EQ(FrameAttribute("fOne", "msg"), "init 4");
  // A frame the new document lacks leaves init's frame on screen.
  SetFrameVisible(FindElementByName(GetRuntimeState().currentApp, "fTwo"), Visibility::kShown);
  std::string withoutTwo = Document("5", "Two");
  // Both uses of the name are changed, the frame's own and the one in the script, so the document
  // stays consistent and is refused for neither.
  withoutTwo.replace(withoutTwo.find("name=\"fTwo\""), 11, "name=\"fLast\"");
  withoutTwo.replace(withoutTwo.find("fTwo.SetVisible"), 4, "fLast");
  Write("Watched.xml", withoutTwo);
  ASSERT_TRUE(Until([&] { return watcher.Reopened() == 3; }));
  // With fTwo gone there is nothing to go back to, and the frame that init showed stays.
  EXPECT_EQ(ShownFrameName(), "fOne");
}

// A zlib stream of text, as tovrel-pack writes NAME.xml.gz.
std::string LastBox() {
  // Empty when no box was recorded, so a search in it simply finds nothing.
  return platform::RecordedMessages().empty() ? std::string() : platform::RecordedMessages().back().text;
}

// The reader reads NAME.xml.gz before NAME.xml: what it reads is checked.
// Each step looks at the files at once; the system's later report of the
// same edit finds nothing new.
TEST_F(WatchTest, TheCompressedCopyIsCheckedAsTheReaderReadsIt) {
  AppWatcher watcher(config_.string());
  std::string why;
  ASSERT_TRUE(watcher.Start(&why)) << why;
  std::string broken = Document("2", "Two");
  broken.replace(broken.find("title=\"Two\""), 11, "title=\"Two");
  Write("Watched.xml.gz", DeflatedText(broken));
  // With the plain document removed, the compressed copy is the only one left to check and to
  // open.
  fs::remove(directory_ / "Watched.xml");
  platform::ClearRecordedMessages();
  // The check runs within this call and the test does not run the event loop in between, so the
  // counts can be compared exactly, without waiting.
  watcher.CheckNow();
  EXPECT_EQ(watcher.Refused(), 1);
  EXPECT_EQ(watcher.Reopened(), 0);
  EXPECT_NE(LastBox().find("Watched.xml.gz:"), std::string::npos) << LastBox();
  // The box names the compressed file and adds that the text was inflated from it, since the place
  // it reports lies in the inflated text and not in the bytes on disk.
  EXPECT_NE(LastBox().find("inflated from Watched.xml.gz"), std::string::npos) << LastBox();
  EXPECT_EQ(FrameAttribute("fOne", "msg"), "init 1");

  Write("Watched.xml.gz", DeflatedText(Document("3", "Two")));
  watcher.CheckNow();
  EXPECT_EQ(watcher.Reopened(), 1);
  EXPECT_EQ(FrameAttribute("fOne", "msg"), "init 3");

  // A copy that does not inflate opens nothing in the reader: said so, and
  // the running application stays.
  for (const std::string& bad : {std::string("not a zlib stream"), DeflatedText(Document("x", "Two")).substr(0, 40),
                                 std::string()}) {
    // The three bad copies are plain text, a stream cut off after 40 bytes and an empty file. The
    // refusal count is read in each round, so each of them must add exactly one.
    Write("Watched.xml.gz", bad);
    const int refused = watcher.Refused();
    platform::ClearRecordedMessages();
    watcher.CheckNow();
    EXPECT_EQ(watcher.Refused(), refused + 1) << bad.size() << " bytes";
    EXPECT_NE(LastBox().find("Watched.xml.gz does not inflate"), std::string::npos) << LastBox();
  }
  EXPECT_EQ(watcher.Reopened(), 1);
  EXPECT_EQ(FrameAttribute("fOne", "msg"), "init 3");

  // A plain document edited after the compressed copy is not what opens,
  // and the author is told.
  Write("Watched.xml.gz", DeflatedText(Document("4", "Two")));
  watcher.CheckNow();
  ASSERT_EQ(watcher.Reopened(), 2);
  Write("Watched.xml", Document("5", "Two"));
  // The time is set two seconds past the compressed copy's, so the plain document is newer even
  // where file times are coarse.
  fs::last_write_time(directory_ / "Watched.xml",
                      fs::last_write_time(directory_ / "Watched.xml.gz") + std::chrono::seconds(2));
  platform::ClearRecordedMessages();
  watcher.CheckNow();
  // The edit of the plain document does cause a reopening, but of the compressed copy: the count
  // goes from 2 to 3 while init still reports version 4.
  EXPECT_EQ(watcher.Reopened(), 3);
  EXPECT_EQ(FrameAttribute("fOne", "msg"), "init 4");
  EXPECT_NE(LastBox().find("Watched.xml is newer than Watched.xml.gz, but the reader opens Watched.xml.gz"),
            std::string::npos)
      << LastBox();
}

TEST_F(WatchTest, OnlyALocalApplicationIsWatched) {
  struct Case {
    const char* config;
    const char* why;
  };
  // Each configuration fails for one reason: the first has a web address as its folder, the second
  // has a folder but no application name.
  const Case cases[] = {
      {"appname=Watched\nAppRootDir=http://127.0.0.1:1/apps\n", "is not a local folder"},
      {"AppRootDir=/tmp\n", "names no application"},
  };
  for (const Case& c : cases) {
    std::ofstream(directory_ / "other.cfg", std::ios::trunc) << c.config;
    AppWatcher watcher((directory_ / "other.cfg").string());
    std::string why;
    EXPECT_FALSE(watcher.Start(&why)) << c.config;
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
    // A refused start must leave nothing under watch, besides giving its reason.
    EXPECT_TRUE(watcher.Watched().empty());
  }
  // Here the configuration itself lies at a web address, so the watcher has no local file to begin
  // with.
  AppWatcher remote("http://127.0.0.1:1/watched.cfg");
  std::string why;
  EXPECT_FALSE(remote.Start(&why));
}

}  // namespace
}  // namespace tovrel
