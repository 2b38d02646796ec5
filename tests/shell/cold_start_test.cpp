// A first start in an empty store writes the store file of the start
// application and the byte code's key only once its frame has been seen. A
// reader stopped at any point keeps a store that the next start reads as it
// should: nothing before the writes (the start parses again), the whole
// file with byte code that its key vouches for after them, and an exit or a
// signal writes them if nothing did before.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "documents/document_store.h"
#include "runtime/application.h"
#include "script/byte_code.h"
#include "tests/shell/reader_process.h"

namespace tovrel {
namespace {

namespace fs = std::filesystem;
using testing::ReadWhole;
using testing::ReaderProcess;
using testing::ScratchFolder;
using testing::WaitUntil;

constexpr char kStartFile[] = "ApplicationMenu.dom";

std::set<std::string> Entries(const std::string& folder) {
  std::set<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) names.insert(entry.path().filename().string());
  return names;
}

// Why the store's start application is not what the next start may run
// without parsing: empty when the file is whole and its byte code carries
// the tag of the store's own key.
std::string StoredStartProblem(const std::string& store) {
  OpenDocumentHeap();
  const std::string savedDirectory = GetCacheDirectory();
  SetCacheDirectory(store);
  ForgetByteCodeKey();
  std::string problem;
  DomNode* root = nullptr;
  StoreEnd end = StoreEnd::kComplete;
  if (LoadDocumentFrom(store + "/" + kStartFile, &root, &end) != 0) {
    problem = "the file does not load";
  } else if (end != StoreEnd::kComplete) {
    problem = "the file is cut short";
  } else {
    std::vector<char> block;
    DomNode* byteCode = FindAttribute(FindChild(root, "app"), kByteCodeAttribute);
    if (byteCode == nullptr || CopyNodeValue(byteCode, &block) != 0) problem = "no byte code";
    else if (UnwrapByteCode(block).empty()) problem = "the byte code's tag is not the key's";
  }
  SetCacheDirectory(savedDirectory);
  ForgetByteCodeKey();
  CloseDocumentHeap();
  return problem;
}

class ColdStartTest : public ::testing::Test {
 protected:
  // A headless run with the actions file.
  std::unique_ptr<ReaderProcess> Start(const std::string& stem, const std::string& store,
                                       const std::string& actionsFile) {
    return StartWith(stem, store, {"--headless", "--actions", actionsFile});
  }

  std::unique_ptr<ReaderProcess> StartWith(const std::string& stem, const std::string& store,
                                           std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"--cache-dir", store});
    return std::make_unique<ReaderProcess>(TOVREL_PROGRAM, arguments,
                                           std::map<std::string, std::string>{{"QT_QPA_PLATFORM", "offscreen"},
                                                                              {"TOVREL_CACHE_DIR", ""}},
                                           scratch_ / stem);
  }

  // A whole run with the actions; its standard output.
  std::string RunToEnd(const std::string& stem, const std::string& store, const std::string& actions) {
    const std::string file = scratch_ / (stem + ".actions");
    std::ofstream(file) << actions;
    std::unique_ptr<ReaderProcess> reader = Start(stem, store, file);
    EXPECT_EQ(reader->Wait(), 0) << stem << ": " << reader->Stderr();
    return reader->Stdout();
  }

  // A named pipe as the actions file: the reader blocks on it once its start
  // is over and its first frame painted, before any action.
  std::string ActionsPipe(const std::string& stem) {
    const std::string path = scratch_ / (stem + ".actions");
    EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
    return path;
  }

  // Opens the pipe's writing end once the reader waits at its other end.
  static int MeetReader(const std::string& pipe, ReaderProcess& reader) {
    int fd = -1;
    WaitUntil([&] {
      fd = open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      return fd >= 0 || !reader.running();
    });
    return fd;
  }

  static void KillAndWait(ReaderProcess& reader) {
    reader.Signal(SIGKILL);
    const int status = reader.Wait();
    EXPECT_TRUE(WIFSIGNALED(status)) << "the reader was still running when it was killed: " << status;
  }

  ScratchFolder scratch_;
};

TEST_F(ColdStartTest, KilledBeforeItsFirstActionTheStartLeavesNothingToMislead) {
  const std::string reference = RunToEnd("reference", scratch_ / "reference-store", "dump\nquit\n");
  ASSERT_NE(reference.find("frame fMenu"), std::string::npos) << reference;

  const std::string store = scratch_ / "store";
  const std::string pipe = ActionsPipe("blocked");
  std::unique_ptr<ReaderProcess> reader = Start("blocked", store, pipe);
  const int fd = MeetReader(pipe, *reader);
  ASSERT_GE(fd, 0) << reader->Stderr();
  ASSERT_TRUE(reader->running());
  KillAndWait(*reader);
  close(fd);
  // Neither the file nor the key, nor a temporary of either: all of it is
  // made again from the built-in text.
  for (const std::string& name : Entries(store)) {
    EXPECT_TRUE(name == "last-startup.txt" || name.starts_with("tovrel.log")) << name;
  }

  EXPECT_EQ(RunToEnd("again", store, "dump\nquit\n"), reference);
  EXPECT_EQ(StoredStartProblem(store), "");
}

TEST_F(ColdStartTest, KilledAfterItsFirstLookTheStoreHoldsTheStartApplicationAndItsKey) {
  const std::string store = scratch_ / "store";
  // The screenshot goes into a pipe nobody reads before the kill: the reader
  // is held there, after the dump and the writes that follow it.
  const std::string picture = scratch_ / "picture.png";
  ASSERT_EQ(mkfifo(picture.c_str(), 0600), 0);
  const int pictureFd = open(picture.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(pictureFd, 0);
  const std::string file = scratch_ / "look.actions";
  std::ofstream(file) << "dump\nscreenshot " << picture << "\nquit\n";
  std::unique_ptr<ReaderProcess> reader = Start("look", store, file);
  char byte = 0;
  ASSERT_TRUE(WaitUntil([&] { return read(pictureFd, &byte, 1) == 1 || !reader->running(); }));
  ASSERT_TRUE(reader->running()) << reader->Stderr();
  KillAndWait(*reader);
  close(pictureFd);
  const std::string cold = reader->Stdout();
  ASSERT_NE(cold.find("frame fMenu"), std::string::npos) << cold;

  EXPECT_EQ(StoredStartProblem(store), "");
  const std::string key = ReadWhole(store + "/" + std::string(kByteCodeKeyFile));
  EXPECT_EQ(key.size(), kByteCodeKeyBytes);
  struct stat info {};
  ASSERT_EQ(stat((store + "/" + kStartFile).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // The next start runs from that file, under the same key.
  EXPECT_EQ(RunToEnd("warm", store, "dump\nquit\n"), cold);
  EXPECT_EQ(ReadWhole(store + "/" + std::string(kByteCodeKeyFile)), key);
  EXPECT_EQ(StoredStartProblem(store), "");
}

TEST_F(ColdStartTest, AnEndRightAfterTheFirstFrameStillWritesTheStore) {
  // quit before anything looked at the screen.
  const std::string store = scratch_ / "quit-store";
  RunToEnd("quit", store, "quit\n");
  EXPECT_EQ(StoredStartProblem(store), "");

  // No action at all: the picture, then the end.
  const std::string pictured = scratch_ / "picture-store";
  std::unique_ptr<ReaderProcess> picture =
      StartWith("picture", pictured, {"--headless", "--screenshot", scratch_ / "device.png"});
  EXPECT_EQ(picture->Wait(), 0) << picture->Stderr();
  EXPECT_TRUE(fs::exists(scratch_ / "device.png"));
  EXPECT_EQ(StoredStartProblem(pictured), "");

  // A signal while the start waits for its first action.
  const std::string signalled = scratch_ / "signal-store";
  const std::string pipe = ActionsPipe("signal");
  std::unique_ptr<ReaderProcess> reader = Start("signal", signalled, pipe);
  const int fd = MeetReader(pipe, *reader);
  ASSERT_GE(fd, 0) << reader->Stderr();
  reader->Signal(SIGTERM);
  const std::string actions = "dump\nquit\n";
  ASSERT_EQ(write(fd, actions.data(), actions.size()), static_cast<ssize_t>(actions.size()));
  close(fd);
  const int status = reader->Wait();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM) << reader->Stderr();
  EXPECT_EQ(StoredStartProblem(signalled), "");
}

TEST_F(ColdStartTest, AWindowWritesTheStoreOnceItsFrameIsPaintedWithoutWaitingForTheEnd) {
  const std::string store = scratch_ / "store";
  std::unique_ptr<ReaderProcess> reader = StartWith("window", store, {});
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(store + "/" + kStartFile) || !reader->running(); }));
  ASSERT_TRUE(reader->running()) << reader->Stderr();
  // The key went first: a file in place has its key beside it.
  EXPECT_EQ(StoredStartProblem(store), "");
  reader->Signal(SIGTERM);
  const int status = reader->Wait();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM) << reader->Stderr();
  EXPECT_EQ(StoredStartProblem(store), "");
}

}  // namespace
}  // namespace tovrel
