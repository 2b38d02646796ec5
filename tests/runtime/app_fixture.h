// A started reader for tests that run applications: the runtime with every
// host table, a store folder of the test's own, and one window system: the
// no-windows base (controls keep their state in their elements only), a
// window system of the test's own, or the real toolkit offscreen (in the test
// programs built with it). Tests drive applications from their script and
// read the results back through the elements, so one test body can serve
// every window system.
//
// Each test runs inside a Reader of its own (tests/reader_main.cpp), which
// takes every part of the reader's state apart when the test is over.
// StartReader starts the run the test needs; StopReader ends it while what
// the test holds (its folder, its window system or toolkit) is still there.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "documents/dom_tree.h"
#include "platform/window_system.h"

namespace tovrel::testing {

enum class Backend { kNoWindows, kQt };

inline std::string BackendName(const ::testing::TestParamInfo<Backend>& info) {
  return info.param == Backend::kQt ? "Qt" : "NoWindows";
}

// Every window system this test program runs its tests on: the no-windows
// base, and the Qt toolkit in the programs built with it.
inline std::vector<Backend> Backends() {
#if TOVREL_TEST_GUI
  return {Backend::kNoWindows, Backend::kQt};
#else
  return {Backend::kNoWindows};
#endif
}

// The real toolkit under a test, kept behind this face so that the fixture
// itself builds without it.
class TestToolkit {
 public:
  virtual ~TestToolkit() = default;
  // Installs the toolkit as the window system and shows the content window
  // frames are built in; null when it cannot be made.
  virtual platform::WindowHandle ShowContentWindow() = 0;
  // Destroys it, after the runtime is shut down.
  virtual void DestroyContentWindow() = 0;
  // Delivers what the toolkit holds pending: layout, painting, posted events.
  virtual void Settle() = 0;
};

#if TOVREL_TEST_GUI
// The Qt toolkit offscreen (tests/platform/qt_test_toolkit.cpp).
std::unique_ptr<TestToolkit> StartQtToolkit();
#endif

// How the reader of a test starts.
struct ReaderOptions {
  Backend backend = Backend::kNoWindows;
  // A window system of the test's own in place of the no-windows base.
  platform::WindowSystem* windows = nullptr;
  // On kQt: a toolkit of the test's own in place of the plain one.
  std::function<std::unique_ptr<TestToolkit>()> toolkit = nullptr;
  bool documentCache = false;
};

class AppTest : public ::testing::Test {
 protected:
  // appName: the application the helpers below address.
  explicit AppTest(std::string appName) : appName_(std::move(appName)) {}
  ~AppTest() override;

  void TearDown() override { StopReader(); }

  // Makes the test's folder and starts the reader on it.
  void StartReader(const ReaderOptions& options);
  // Shuts the run down before the test's own toolkit goes; nothing when it
  // is not started.
  void StopReader();

  // Parses text as the application, gives its configuration the media root
  // (when not empty) and invokes it.
  void RunApp(std::string_view text, std::string_view mediaRoot = {});
  // Shows a frame: on a toolkit through its script object, after which the
  // toolkit settles; without one by making it the current frame (there is
  // no content window to build it in).
  void ShowFrame(std::string_view frame);
  // Lets the toolkit deliver what it holds pending; nothing without one.
  void Settle();
  bool OnQt() const { return toolkit_ != nullptr; }

  // Runs code in the application's scope and gives its value as text.
  std::string Eval(std::string_view code) const;
  DomNode* Element(std::string_view name) const;
  // An attribute of the named element; empty when it has none.
  std::string Attribute(std::string_view element, std::string_view attribute) const;
  // Every box shown so far, as "Error #N: text" or "Box: text".
  static std::vector<std::string> Boxes();

  // A file of the test's own folder; its path.
  std::string WriteFile(const std::string& name, std::string_view bytes) const;
  std::string Directory() const { return directory_.string(); }
  // The reader's store folder, inside the test's folder.
  std::filesystem::path StoreDirectory() const { return directory_ / "store"; }

  const std::string& AppName() const { return appName_; }

  std::filesystem::path directory_;

 private:
  std::string appName_;
  bool started_ = false;
  std::unique_ptr<TestToolkit> toolkit_;
};

// The same tests on each window system: instantiate with
// ::testing::ValuesIn(Backends()) and BackendName.
class BackendAppTest : public AppTest, public ::testing::WithParamInterface<Backend> {
 protected:
  using AppTest::AppTest;
  void SetUp() override { StartReader({.backend = GetParam()}); }
};

}  // namespace tovrel::testing
