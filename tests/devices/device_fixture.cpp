#include "tests/devices/device_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "devices/devices.h"
#include "devices/scanner.h"
#include "devices/ser_object.h"
#include "devices/serial_port.h"
#include "devices/symbol_object.h"
#include "documents/dom_tree.h"
#include "platform/device_settings.h"
#include "platform/message_box.h"
#include "runtime/runtime_state.h"
#include "runtime/settings.h"
#include "script/engine.h"
#include "script/host_registry.h"
#include "tests/script/script_fixture.h"

namespace tovrel::testing {
namespace {

constexpr auto kPatience = std::chrono::seconds(5);

// The application the tests call the objects from; `seen` collects the scans
// its scan function was told of.
constexpr char kScaleApp[] = R"(<?xml version="1.0"?>
<app name="Scale">
<script><![CDATA[
var seen = [];
function onScan() { seen.push(symbol.GetScannedData()); }
function other() { seen.push("other:" + symbol.GetScannedData()); }
]]></script>
</app>)";

platform::WindowHandle ContentWindow() {
  static int anchor;
  return reinterpret_cast<platform::WindowHandle>(&anchor);
}

}  // namespace

Pty::Pty() {
  char name[256] = {};
  if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) {
    ADD_FAILURE() << "openpty: " << errno;
    return;
  }
  slaveName_ = name;
  // Raw from the start, so that bytes sent before the program opens the line
  // are not echoed back to the master.
  termios tio{};
  tcgetattr(slave_, &tio);
  cfmakeraw(&tio);
  tcsetattr(slave_, TCSANOW, &tio);
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

Pty::~Pty() { HangUp(); }

void Pty::HangUp() {
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
  master_ = slave_ = -1;
}

void Pty::Send(const std::string& bytes) {
  size_t done = 0;
  // The patience is for a line that stops taking bytes, not for the whole
  // transfer: a long burst on a loaded machine may take longer than that.
  auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (done < bytes.size() && std::chrono::steady_clock::now() < deadline) {
    ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      deadline = std::chrono::steady_clock::now() + kPatience;
    } else {
      pollfd p{master_, POLLOUT, 0};
      poll(&p, 1, 50);
    }
  }
  ASSERT_EQ(done, bytes.size());
}

std::string Pty::Read(size_t count) {
  std::string got;
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
    char block[4096];
    ssize_t n = read(master_, block, std::min(sizeof block, count - got.size()));
    if (n > 0) {
      got.append(block, static_cast<size_t>(n));
    } else {
      pollfd p{master_, POLLIN, 0};
      poll(&p, 1, 50);
    }
  }
  return got;
}

bool WaitUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

void PostRecorder::Record(int message) {
  std::lock_guard<std::mutex> hold(lock_);
  posted_.push_back(message);
}

size_t PostRecorder::Count(int message) {
  std::lock_guard<std::mutex> hold(lock_);
  return static_cast<size_t>(std::count(posted_.begin(), posted_.end(), message));
}

void DeviceTest::SetUp() {
  platform::SetWindowSystem(&windows_);
  SetContentWindow(ContentWindow());
  static const HostTable* const tables[] = {&AppClassTable(), &SerObjectTable(), &SymbolObjectTable()};
  ASSERT_EQ(StartScriptEngine(tables), 0);
  DomNode* root = ParseFixture("Scale", kScaleApp);
  ASSERT_NE(root, nullptr);
  DomNode* app = FindChild(root, "app");
  ASSERT_EQ(CreateAppObject("Scale", app), 0);
  const DomNode* source = FindText(GetLastChild(app));
  ASSERT_NE(source, nullptr);
  std::vector<char> code;
  ASSERT_EQ(CompileProgram(source->textView(), &code), 0);
  ASSERT_EQ(RunProgram(code, "Scale"), 0);
  platform::ClearRecordedMessages();
}

// The reader threads end before the fixture's lines hang up; the test's
// Reader puts everything else back.
void DeviceTest::TearDown() { CloseDevices(); }

std::string DeviceTest::Run(const std::string& code) {
  std::string result;
  EXPECT_TRUE(EvaluateText("Scale", code, &result)) << code;
  return result;
}

std::string DeviceTest::RunCatching(const std::string& code) {
  return Run("(function () { try { " + code + "; return 'ran'; } catch (e) { return 'threw'; } })()");
}

}  // namespace tovrel::testing
