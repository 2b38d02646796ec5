// A start with a configuration hands it to a running reader only when that
// reader shows on the same display with the same store; headless runs and
// runs on the offscreen platform keep to themselves.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "tests/shell/reader_process.h"

namespace tovrel {
namespace {

namespace fs = std::filesystem;
using testing::ReaderProcess;
using testing::ScratchFolder;
using testing::WaitUntil;

constexpr char kHandedOver[] = "handed to the running reader (process ";

// An application that shows one frame, and its configuration.
std::string WriteApplication(const ScratchFolder& scratch, const std::string& name) {
  const std::string folder = scratch / ("apps-" + name);
  fs::create_directories(folder);
  std::ofstream(folder + "/" + name + ".xml")
      << "<app name=\"" << name << "\" initTasklist=\"init\"><frame name=\"fMain\" title=\"" << name
      << "\"><property name=\"layout\"><layout layoutType=\"GridBag\"/></property>"
         "<label name=\"lOne\" label=\"one\"><gbc/></label></frame>"
         "<script><![CDATA[function init() { fMain.SetVisible(true); }]]></script></app>\n";
  const std::string configuration = scratch / (name + ".cfg");
  std::ofstream(configuration) << "appname=" << name << "\nAppRootDir=" << folder << "/\n";
  return configuration;
}

bool SocketIn(const std::string& folder) {
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (it->is_socket(error)) return true;
  }
  return false;
}

class HandOverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime_ = scratch_ / "runtime";
    fs::create_directory(runtime_);
    chmod(runtime_.c_str(), 0700);
    for (const char* store : {"store-a", "store-b"}) fs::create_directory(scratch_ / store);
  }

  // A reader on display with store; "minimal" stands for a desktop's platform.
  std::unique_ptr<ReaderProcess> Start(const std::string& stem, const std::string& platform,
                                       const std::string& display, const std::string& store,
                                       std::vector<std::string> arguments = {}) {
    arguments.insert(arguments.begin(), {"--cache-dir", scratch_ / store});
    std::map<std::string, std::string> environment = {
        {"QT_QPA_PLATFORM", platform}, {"DISPLAY", display}, {"WAYLAND_DISPLAY", ""},
        {"XDG_RUNTIME_DIR", runtime_}, {"TOVREL_CACHE_DIR", ""}};
    return std::make_unique<ReaderProcess>(TOVREL_PROGRAM, arguments, environment, scratch_ / stem);
  }

  ScratchFolder scratch_;
  std::string runtime_;
};

TEST_F(HandOverTest, OnlyTheSameDisplayAndStoreTakeAConfiguration) {
  std::unique_ptr<ReaderProcess> running = Start("running", "minimal", ":71", "store-a");
  ASSERT_TRUE(WaitUntil([&] { return SocketIn(runtime_) || !running->running(); }));
  ASSERT_TRUE(running->running()) << running->Stderr();

  // The same display and store: the running reader opens it and installs it into its store.
  const std::string handed = WriteApplication(scratch_, "Handed");
  std::unique_ptr<ReaderProcess> same = Start("same", "minimal", ":71", "store-a", {handed});
  ASSERT_EQ(same->Wait(), 0) << same->Stderr();
  EXPECT_NE(same->Stdout().find(handed + " " + kHandedOver + std::to_string(running->pid()) + ")"),
            std::string::npos)
      << same->Stdout();
  EXPECT_TRUE(WaitUntil([&] { return fs::exists(scratch_ / "store-a/Handed.dom"); }));

  struct Case {
    const char* what;
    const char* platform;
    const char* display;
    const char* store;
    std::vector<std::string> arguments;
  };
  const std::string quit = scratch_ / "quit.actions";
  std::ofstream(quit) << "expect frame fMain\nquit\n";
  const Case cases[] = {
      {"another store", "minimal", ":71", "store-b", {}},
      {"another display", "minimal", ":72", "store-a", {}},
      {"the offscreen platform", "offscreen", ":71", "store-a", {}},
      {"a headless run", "minimal", ":71", "store-a", {"--headless", "--actions", quit}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each run's own application, found in the store only when that run opened it itself.
    const std::string name = "Own" + std::to_string(++n);
    const std::string configuration = WriteApplication(scratch_, name);
    std::vector<std::string> arguments = c.arguments;
    arguments.push_back(configuration);
    std::unique_ptr<ReaderProcess> other = Start(name, c.platform, c.display, c.store, arguments);
    ASSERT_TRUE(WaitUntil([&] { return !other->running() || fs::exists(scratch_ / (std::string(c.store) + "/" + name + ".dom")); }));
    // A run that hands over ends at once; these show the application themselves.
    EXPECT_EQ(other->Stdout().find(kHandedOver), std::string::npos) << other->Stdout();
    if (c.arguments.empty()) {
      EXPECT_TRUE(other->running()) << other->Stderr();
    } else {
      EXPECT_EQ(other->Wait(), 0) << other->Stdout() << other->Stderr();
    }
  }
  EXPECT_TRUE(running->running());
}

TEST_F(HandOverTest, AnOffscreenReaderListensForNobody) {
  std::unique_ptr<ReaderProcess> offscreen = Start("offscreen", "offscreen", ":71", "store-a");
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(scratch_ / "store-a/last-startup.txt") || !offscreen->running(); }));
  ASSERT_TRUE(offscreen->running()) << offscreen->Stderr();
  EXPECT_FALSE(SocketIn(runtime_));
}

}  // namespace
}  // namespace tovrel
