// Runs the reader program as a process of its own, as a user would start it,
// for tests of what happens between processes (hand-over, signals).
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/scratch_directory.h"

namespace tovrel::testing {

// A scratch folder of its own, removed with the object.
class ScratchFolder {
 public:
  ScratchFolder() {
    path_ = MakeScratchDirectory("process");
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Waits up to timeout for condition; true when it came true.
inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return condition();
}

// The reader as a child process: the environment of the test with the given
// variables set (an empty value removes one), standard output and error in
// files. The destructor kills it when still running.
class ReaderProcess {
 public:
  ReaderProcess(const std::string& program, const std::vector<std::string>& arguments,
                const std::map<std::string, std::string>& environment, const std::string& outputStem)
      : stdoutPath_(outputStem + ".stdout"), stderrPath_(outputStem + ".stderr") {
    pid_ = fork();
    if (pid_ != 0) return;
    for (const auto& [name, value] : environment) {
      if (value.empty()) unsetenv(name.c_str());
      else setenv(name.c_str(), value.c_str(), 1);
    }
    if (!freopen(stdoutPath_.c_str(), "w", stdout) || !freopen(stderrPath_.c_str(), "w", stderr)) _exit(126);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& word : arguments) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  ~ReaderProcess() {
    if (running()) {
      kill(pid_, SIGKILL);
      Wait(std::chrono::seconds(30));
    }
  }
  ReaderProcess(const ReaderProcess&) = delete;
  ReaderProcess& operator=(const ReaderProcess&) = delete;

  long pid() const { return pid_; }
  bool running() {
    Reap();
    return pid_ > 0 && !ended_;
  }
  void Signal(int number) const {
    if (pid_ > 0) kill(pid_, number);
  }
  // The wait status once the process ended within timeout, else -1.
  int Wait(std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
    WaitUntil([this] { return !running(); }, timeout);
    return ended_ ? status_ : -1;
  }
  std::string Stdout() const { return ReadWhole(stdoutPath_); }
  std::string Stderr() const { return ReadWhole(stderrPath_); }

 private:
  void Reap() {
    if (pid_ <= 0 || ended_) return;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      ended_ = true;
      status_ = status;
    }
  }
  pid_t pid_ = -1;
  bool ended_ = false;
  int status_ = 0;
  std::string stdoutPath_;
  std::string stderrPath_;
};

}  // namespace tovrel::testing
