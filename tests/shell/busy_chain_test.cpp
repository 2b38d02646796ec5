// Posted script work that keeps input waiting past the limit stops its
// application; work that lets input through keeps running. Both as a
// headless run of a small application whose notify function sends the next
// request to a server of the test.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "tests/net/loopback_server.h"
#include "tests/shell/reader_process.h"

namespace tovrel {
namespace {

namespace fs = std::filesystem;
using testing::LoopbackServer;
using testing::ReaderProcess;
using testing::ScratchFolder;

constexpr char kReply[] = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n\r\nok";
constexpr char kStopped[] = "Error #7416: Chain kept the reader busy and was stopped.";

class BusyChainTest : public ::testing::Test {
 protected:
  // Chain: each notification spins for spinMs of script time, shows its
  // count and sends the next request, until bStop is pressed.
  void WriteChain(const std::string& url, int spinMs, bool startAtInit = false) {
    const std::string apps = scratch_ / "apps";
    fs::create_directories(apps);
    std::ofstream(apps + "/Chain.xml")
        << "<app name=\"Chain\" initTasklist=\"init\"><frame name=\"fMain\" title=\"Chain\">"
           "<property name=\"layout\"><layout layoutType=\"GridBag\"/></property>"
           "<button name=\"bStart\" label=\"Start\"><gbc/><ActionEvent taskNames=\"Start\"/></button>"
           "<button name=\"bStop\" label=\"Stop\"><gbc gridY=\"1\"/><ActionEvent taskNames=\"Stop\"/></button>"
           "</frame><script><![CDATA[\n"
           "var count = 0, stopping = false;\n"
           "function init() { fMain.SetVisible(true); http.SetNotifyProc(\"Chain\", \"Next\"); "
        << (startAtInit ? "Start(); " : "")
        << "}\n"
           "function Start() { http.SetURL(\""
        << url
        << "\"); http.SendRequest(); }\n"
           "function Stop() { stopping = true; }\n"
           "function Next() {\n"
           "  var t = new Date().getTime();\n"
           "  while (new Date().getTime() - t < "
        << spinMs
        << ") {}\n"
           "  count++;\n"
           "  if (stopping) { fMain.SetMessage(\"stopped\"); return; }\n"
           "  http.SendRequest();\n"
           "}\n"
           "]]></script></app>\n";
    configuration_ = scratch_ / "chain.cfg";
    std::ofstream(configuration_) << "appname=Chain\nAppRootDir=" << apps << "/\n";
  }

  // A headless run of actions after opening Chain from the start application.
  std::unique_ptr<ReaderProcess> Run(const std::string& actions) {
    const std::string file = scratch_ / "run.actions";
    std::ofstream(file) << "type tfURL " << configuration_
                        << "\nclick bLoad\nclick bRun\nexpect frame fMain\n"
                        << actions;
    std::map<std::string, std::string> environment = {
        {"QT_QPA_PLATFORM", "offscreen"}, {"TOVREL_CACHE_DIR", ""}, {"TOVREL_INPUT_WAIT_LIMIT_MS", "1000"}};
    return std::make_unique<ReaderProcess>(
        TOVREL_PROGRAM,
        std::vector<std::string>{"--headless", "--cache-dir", scratch_ / "store", "--actions", file}, environment,
        scratch_ / "run");
  }

  ScratchFolder scratch_;
  std::string configuration_;
};

TEST_F(BusyChainTest, AChainThatKeepsInputWaitingIsStoppedAndQuitIsReached) {
  LoopbackServer server(kReply);
  // Each step is well within the script's own time limit, yet keeps input waiting past 1 s.
  WriteChain(server.Url("/next"), 1500);
  std::unique_ptr<ReaderProcess> run = Run(
      "click bStart\n"
      "expect frame fMenu\n"
      "expect box " + std::string(kStopped) + "\n"
      "expect title Application Menu\n"
      "quit\n");
  const int status = run->Wait(std::chrono::seconds(90));
  ASSERT_NE(status, -1) << "the run never reached quit";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << run->Stdout() << run->Stderr();
  // The request of Start and the one its first notification sent, and no step after the stop.
  EXPECT_EQ(server.Requests().size(), 2u);
  const std::string log = testing::ReadWhole(scratch_ / "store/tovrel.log");
  EXPECT_NE(log.find("Chain bStart " + std::string(kStopped)), std::string::npos) << log;
}

TEST_F(BusyChainTest, APollingChainThatLetsInputThroughKeepsRunning) {
  LoopbackServer server(kReply);
  WriteChain(server.Url("/poll"), 0);
  // Each wait lets the chain run for half the limit; together far longer than the limit.
  std::unique_ptr<ReaderProcess> run = Run(
      "click bStart\n"
      "wait\nwait\nwait\nwait\nwait\n"
      "expect frame fMain\n"
      "click bStop\n"
      "wait\n"
      "expect status stopped\n"
      "expect box \n"
      "quit\n");
  const int status = run->Wait(std::chrono::seconds(90));
  ASSERT_NE(status, -1) << "the run never reached quit";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << run->Stdout() << run->Stderr();
  EXPECT_GT(server.Requests().size(), 5u) << "the chain ran on between the actions";
  EXPECT_EQ(run->Stderr().find("7416"), std::string::npos) << run->Stderr();
}

// On the desktop the event loop gives input its turn between two
// notifications of a chain: only a step that alone keeps input waiting past
// the limit stops the application.
TEST_F(BusyChainTest, OnTheDesktopEachStepOfAChainIsMeasuredOnItsOwn) {
  struct Case {
    const char* what;
    int spinMs;
    bool stopped;
  };
  for (const Case& c : {Case{"a step past the limit", 1500, true}, Case{"steps under it", 300, false}}) {
    SCOPED_TRACE(c.what);
    LoopbackServer server(kReply);
    WriteChain(server.Url("/step"), c.spinMs, true);
    const std::string store = scratch_ / (std::string("store-") + std::to_string(c.spinMs));
    std::map<std::string, std::string> environment = {
        {"QT_QPA_PLATFORM", "offscreen"}, {"TOVREL_CACHE_DIR", ""}, {"TOVREL_INPUT_WAIT_LIMIT_MS", "1000"}};
    ReaderProcess reader(TOVREL_PROGRAM, {"--cache-dir", store, configuration_}, environment,
                         scratch_ / ("desktop-" + std::to_string(c.spinMs)));
    // Together the steps take far longer than the limit.
    ASSERT_TRUE(testing::WaitUntil([&] {
      return !reader.running() || server.Requests().size() >= 8 ||
             testing::ReadWhole(store + "/tovrel.log").find("7416") != std::string::npos;
    })) << reader.Stderr();
    ASSERT_TRUE(reader.running()) << reader.Stderr();
    const std::string log = testing::ReadWhole(store + "/tovrel.log");
    if (c.stopped) {
      EXPECT_NE(log.find(kStopped), std::string::npos) << log;
      EXPECT_EQ(server.Requests().size(), 2u);
    } else {
      EXPECT_EQ(log.find("7416"), std::string::npos) << log;
    }
    // A box still open is closed and the reader ends as Exit does.
    reader.Signal(SIGTERM);
    const int status = reader.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << status << reader.Stderr();
  }
}

}  // namespace
}  // namespace tovrel
