// A running reader without windows for application-manager tests: the
// reader of the application fixture on a window system where posted messages
// wait in a queue until the test delivers them (as the event loop would,
// after the script call has returned), and a demo server on 127.0.0.1 serves
// a directory of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "documents/document_store.h"
#include "documents/dom_tree.h"
#include "platform/message_box.h"
#include "platform/window_system.h"
#include "runtime/runtime_layer_state.h"
#include "runtime/runtime_state.h"
#include "runtime/startup.h"
#include "script/host_registry.h"
#include "tests/runtime/app_fixture.h"
#include "tests/script/recorded_boxes.h"
#include "tools/demo_server/demo_server.h"

namespace tovrel::testing {

// Keeps posted messages for the test to deliver, and remembers what was
// handed to the desktop.
class QueuedWindowSystem : public platform::WindowSystem {
 public:
  void PostAppMessage(platform::WindowHandle target, int message) override {
    queue.emplace_back(target, message);
  }
  bool OpenDocument(std::string_view target) override {
    opened.emplace_back(target);
    return true;
  }

  std::deque<std::pair<platform::WindowHandle, int>> queue;
  std::vector<std::string> opened;
};

class RunningReaderTest : public AppTest {
 protected:
  // Manager tests name the application each call addresses; the fixture
  // gives its own helpers none.
  RunningReaderTest() : AppTest("") {}

  void SetUp() override {
    StartReader({.windows = &windows_, .documentCache = true});
    std::filesystem::create_directories(ServedDirectory());
    PrepareServedFiles();
    ASSERT_TRUE(server_.Start(ServedDirectory().string(), 0));
    ASSERT_TRUE(server_.ServeInBackground());
  }

  void TearDown() override {
    StopReader();
    server_.Stop();
  }

  // Files that must exist before the server starts (it compresses the
  // ".xml" documents it finds at start).
  virtual void PrepareServedFiles() {}

  std::filesystem::path ServedDirectory() const { return directory_ / "served"; }

  // Writes a file below the served directory (created when missing).
  void Serve(const std::string& relativePath, std::string_view bytes) const {
    std::filesystem::path path = ServedDirectory() / relativePath;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }

  std::string ServerUrl() const { return "http://127.0.0.1:" + std::to_string(server_.Port()); }

  // Delivers posted messages in order, also those posted while delivering.
  void DeliverPostedMessages() {
    for (int delivered = 0; !windows_.queue.empty() && delivered < 32; ++delivered) {
      auto [target, message] = windows_.queue.front();
      windows_.queue.pop_front();
      if (platform::Events().onAppMessage) platform::Events().onAppMessage(target, message);
    }
    EXPECT_TRUE(windows_.queue.empty()) << "messages keep being posted";
  }

  // The numbered boxes only: scripts' own message boxes are left out.
  static std::vector<int> ErrorNumbers() {
    std::vector<int> numbers;
    for (const auto& record : platform::RecordedMessages()) {
      if (record.errorNumber != 0) numbers.push_back(record.errorNumber);
    }
    return numbers;
  }

  // "GET /path" lines the server saw for paths beginning with prefix.
  std::vector<std::string> Requests(std::string_view prefix = "/") const {
    std::vector<std::string> requests;
    for (const std::string& line : server_.RequestLog()) {
      size_t space = line.find(' ');
      if (space != std::string::npos && std::string_view(line).substr(space + 1, prefix.size()) == prefix) {
        requests.push_back(line);
      }
    }
    return requests;
  }

  // How often the server was asked for exactly this path.
  long CountRequests(std::string_view path) const {
    const std::string line = "GET " + std::string(path);
    const auto log = server_.RequestLog();
    return std::count(log.begin(), log.end(), line);
  }

  // Forgets every loaded document and the script objects of their
  // applications, as a new run of the program would start.
  static void DropLoadedDocuments() {
    for (int i = GetDocumentCount() - 1; i >= 0; --i) DeleteAppObject(GetDocumentAt(i)->nameView());
    CloseDocumentHeap();
    OpenDocumentHeap();
    RuntimePart().record.currentDocument = nullptr;
    RuntimePart().record.currentApp = nullptr;
  }

  bool StoreFileExists(const std::string& name) const {
    return std::filesystem::exists(StoreDirectory() / (name + ".dom"));
  }

  QueuedWindowSystem windows_;
  demo::DemoServer server_;
};

// A one-function application whose start function shows how often it ran.
inline std::string CountingApp(std::string_view name) {
  return "<?xml version=\"1.0\"?>\n<app name=\"" + std::string(name) +
         "\" initTasklist=\"init\">\n<script><![CDATA[\nvar runs = 0;\n"
         "function init() { runs = runs + 1; sys.MessageBox(\"" +
         std::string(name) + " ran \" + runs); }\n]]></script>\n</app>\n";
}

}  // namespace tovrel::testing
