// Pseudo-terminals standing in for serial devices, and a running engine with
// the `ser` and `symbol` objects and a small application to call them from.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/window_system.h"

namespace tovrel::testing {

// One pseudo-terminal pair. The test writes "device" bytes on the master and
// reads what the program sent there; slaveName is the path the program opens.
// A slave descriptor stays open in the test too, so the line survives the
// program's close and its settings can be read back.
class Pty {
 public:
  Pty();
  ~Pty();
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  const std::string& slaveName() const { return slaveName_; }
  int master() const { return master_; }
  int slave() const { return slave_; }
  // Writes all bytes to the master (as the device sends them); fails when
  // the line takes none for five seconds.
  void Send(const std::string& bytes);
  // What arrived at the master until count bytes came or five seconds passed.
  std::string Read(size_t count);
  // Hangs up the device's side: both test descriptors closed.
  void HangUp();

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string slaveName_;
};

// Waits up to five seconds for done(); its last answer.
bool WaitUntil(const std::function<bool()>& done);

// Records posted messages; posts from device threads included.
class PostRecorder : public platform::WindowSystem {
 public:
  void PostAppMessage(platform::WindowHandle, int message) override { Record(message); }
  void PostAppMessageFromAnyThread(platform::WindowHandle, int message) override { Record(message); }
  size_t Count(int message);

 private:
  void Record(int message);
  std::mutex lock_;
  std::vector<int> posted_;
};

class DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Runs code in the test application's scope; its value as text.
  std::string Run(const std::string& code);
  // Runs code inside try/catch: "threw" when it raised a script error.
  std::string RunCatching(const std::string& code);

  PostRecorder windows_;
};

}  // namespace tovrel::testing
