// A reader told to stop by a signal ends as File > Exit does: what the user
// typed into the open frame is in the store at the next start.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <chrono>
#include <map>
#include <string>

#include "tests/shell/reader_process.h"

namespace tovrel {
namespace {

namespace fs = std::filesystem;
using testing::ReaderProcess;
using testing::ScratchFolder;
using testing::WaitUntil;

unsigned ModeOf(const fs::path& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 01000;
}

class ExitSignalsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string apps = scratch_ / "apps";
    fs::create_directories(apps);
    // bSpin keeps the reader busy until the script's time limit, long enough to be signalled.
    std::ofstream(apps + "/Kept.xml")
        << "<app name=\"Kept\" initTasklist=\"init\"><frame name=\"fMain\" title=\"Kept\">"
           "<property name=\"layout\"><layout layoutType=\"GridBag\"/></property>"
           "<textfield name=\"tfName\" columns=\"8\"><gbc/></textfield>"
           "<passwordfield name=\"pfPin\" columns=\"8\"><gbc gridY=\"1\"/></passwordfield>"
           "<button name=\"bSpin\" label=\"Spin\"><gbc gridY=\"2\"/><ActionEvent taskNames=\"Spin\"/></button>"
           "</frame><script><![CDATA[function init() { fMain.SetVisible(true); }\n"
           "function Spin() { for (;;) {} }]]></script></app>\n";
    configuration_ = scratch_ / "kept.cfg";
    std::ofstream(configuration_) << "appname=Kept\nAppRootDir=" << apps << "/\n";
  }

  std::unique_ptr<ReaderProcess> Run(const std::string& stem, const std::string& actions,
                                     const std::string& store) {
    const std::string file = scratch_ / (stem + ".actions");
    std::ofstream(file) << actions;
    std::map<std::string, std::string> environment = {
        {"QT_QPA_PLATFORM", "offscreen"}, {"TOVREL_CACHE_DIR", ""}, {"TOVREL_SCRIPT_TIME_LIMIT_MS", "4000"}};
    return std::make_unique<ReaderProcess>(
        TOVREL_PROGRAM, std::vector<std::string>{"--headless", "--cache-dir", store, "--actions", file}, environment,
        scratch_ / stem);
  }

  ScratchFolder scratch_;
  std::string configuration_;
};

TEST_F(ExitSignalsTest, TheTypedValuesAreStoredAsByExit) {
  struct Case {
    const char* name;
    int number;
  };
  for (const Case& c : {Case{"TERM", SIGTERM}, Case{"INT", SIGINT}, Case{"HUP", SIGHUP}}) {
    SCOPED_TRACE(c.name);
    const std::string store = scratch_ / (std::string("store-") + c.name);
    // A store as earlier versions left it: open to everyone.
    fs::create_directory(store);
    chmod(store.c_str(), 0755);
    std::unique_ptr<ReaderProcess> typing = Run(std::string("typing-") + c.name,
                                                "type tfURL " + configuration_ +
                                                    "\nclick bLoad\nclick bRun\nexpect frame fMain\n"
                                                    "type tfName Ann\ntype pfPin 4711\ndump\nclick bSpin\n"
                                                    "expect frame nothing-after-the-signal\n",
                                                store);
    ASSERT_TRUE(WaitUntil([&] {
      return typing->Stdout().find("pfPin") != std::string::npos || !typing->running();
    })) << typing->Stderr();
    ASSERT_TRUE(typing->running()) << typing->Stdout() << typing->Stderr();
    typing->Signal(c.number);
    const int status = typing->Wait();
    ASSERT_TRUE(WIFEXITED(status)) << "the reader ends by itself, not by the signal: " << status;
    EXPECT_EQ(WEXITSTATUS(status), 128 + c.number) << typing->Stderr();
    EXPECT_EQ(typing->Stderr().find("nothing-after-the-signal"), std::string::npos) << "no action runs after it";

    std::unique_ptr<ReaderProcess> again = Run(std::string("again-") + c.name,
                                               "click bRun\nexpect frame fMain\nexpect tfName.text Ann\n"
                                               "expect pfPin.text 4711\n",
                                               store);
    EXPECT_EQ(again->Wait(), 0) << again->Stdout() << again->Stderr();
    EXPECT_EQ(ModeOf(store), 0700u);
    EXPECT_EQ(ModeOf(store + "/Kept.dom"), 0600u);
  }
}

// A signal while the start waits on a box the user has not answered ends the
// reader then, as it would later: the boxes the start shows close as they
// come, and what the start loaded is stored before the end.
TEST_F(ExitSignalsTest, ASignalDuringAStartUpBoxEndsTheReaderWithoutAnAnswer) {
  const std::string apps = scratch_ / "greeted-apps";
  fs::create_directories(apps);
  std::ofstream(apps + "/Greeted.xml")
      << "<app name=\"Greeted\" initTasklist=\"init\"><frame name=\"fMain\" title=\"Greeted\">"
         "<property name=\"layout\"><layout layoutType=\"GridBag\"/></property>"
         "<textfield name=\"tfName\" columns=\"8\"><gbc/></textfield>"
         "</frame><script><![CDATA[function init() { fMain.SetVisible(true);\n"
         "sys.MessageBox('Welcome'); sys.MessageBox('Again'); }]]></script></app>\n";
  const std::string configuration = scratch_ / "greeted.cfg";
  std::ofstream(configuration) << "appname=Greeted\nAppRootDir=" << apps << "/\n";
  const std::string store = scratch_ / "store-greeted";
  // A window of its own (no --headless): its boxes wait for the user.
  ReaderProcess reader(TOVREL_PROGRAM, {"--cache-dir", store, configuration},
                       {{"QT_QPA_PLATFORM", "offscreen"}, {"TOVREL_CACHE_DIR", ""}}, scratch_ / "greeted");
  const std::string log = store + "/tovrel.log";
  ASSERT_TRUE(WaitUntil([&] {
    return testing::ReadWhole(log).find("box shown") != std::string::npos || !reader.running();
  })) << reader.Stderr();
  ASSERT_TRUE(reader.running()) << reader.Stdout() << reader.Stderr();
  reader.Signal(SIGTERM);
  const int status = reader.Wait(std::chrono::seconds(30));
  ASSERT_NE(status, -1) << "the reader still waits on its box";
  ASSERT_TRUE(WIFEXITED(status)) << "the reader ends by itself, not by the signal: " << status;
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM) << reader.Stderr();
  const std::string shown = testing::ReadWhole(log);
  size_t boxes = 0;
  for (size_t at = shown.find("box shown"); at != std::string::npos; at = shown.find("box shown", at + 1)) ++boxes;
  EXPECT_EQ(boxes, 2u) << "the second box was shown and closed too:\n" << shown;
  EXPECT_EQ(ModeOf(store + "/Greeted.dom"), 0600u);

  std::unique_ptr<ReaderProcess> again =
      Run("greeted-again", "click bRun\nexpect frame fMain\n", store);
  EXPECT_EQ(again->Wait(), 0) << again->Stdout() << again->Stderr();
}

}  // namespace
}  // namespace tovrel
