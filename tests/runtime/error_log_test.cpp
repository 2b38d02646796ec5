#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "documents/document_store.h"
#include "platform/message_box.h"
#include "runtime/error_log.h"
#include "runtime/runtime_state.h"
#include "tests/scratch_directory.h"

namespace tovrel {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class ErrorLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ = MakeScratchDirectory("log");
    ASSERT_FALSE(directory_.empty());
    SetCacheDirectory(directory_);
  }
  // Nothing is logged into the folder once it is gone.
  void TearDown() override {
    StopErrorLog();
    fs::remove_all(directory_);
  }
  std::string LogPath() const { return directory_ + "/tovrel.log"; }
  std::string directory_;
};

TEST(ErrorLogTextTest, WhatUrlsCarryIsCutFromThem) {
  struct Case {
    const char* text;
    const char* wanted;
  };
  const Case cases[] = {
      {"no url here", "no url here"},
      {"http://h/p?pin=1234", "http://h/p"},
      {"Failed.\nhttps://h:8443/order?user=a&pin=9 then", "Failed.\nhttps://h:8443/order then"},
      {"two http://a/x?q=1 and http://b/y?r=2", "two http://a/x and http://b/y"},
      {"http://h/p", "http://h/p"},
      {"ends in http://", "ends in http://"},
      // User names and passwords, with and without a port, and IPv6 literals.
      {"http://alice:secret@host/", "http://host/"},
      {"https://alice:secret@host:8443/a/b", "https://host:8443/a/b"},
      {"http://alice@host", "http://host"},
      {"http://a%40b:p@ss@host/x", "http://host/x"},
      {"http://alice:secret@[::1]:8080/p", "http://[::1]:8080/p"},
      {"https://[fe80::1]/p;s=1", "https://[fe80::1]/p"},
      // Path parameters in one or several segments, several in one.
      {"http://h/app;jsessionid=ABC", "http://h/app"},
      {"http://h/a;x=1;y=2/b;z=3/c", "http://h/a/b/c"},
      {"https://u:p@h:81/a;session=S?q=1#top", "https://h:81/a"},
      // Fragments, alone and after a query; "@" past the host is path.
      {"http://h/p#access_token=T", "http://h/p"},
      {"http://h?q=1#f", "http://h"},
      {"http://h/users/@me", "http://h/users/@me"},
      {"HTTP://Alice:Secret@Host/P", "HTTP://Host/P"},
      // A blank in the password, as a script may set it; the line still ends the search.
      {"failed. | http://alice:my secret@h/p;s=1", "failed. | http://h/p"},
      {"see http://h and\nmail a@b", "see http://h and\nmail a@b"},
      {"Failed.\nhttp://u:pw@h/x;s=1 and https://v:qw@k/y#z.", "Failed.\nhttp://h/x and https://k/y"},
  };
  for (const Case& c : cases) EXPECT_EQ(WithoutUrlSecrets(c.text), c.wanted) << c.text;
}

TEST(ErrorLogTextTest, ApplicationTextsAreNeverLogged) {
  using platform::MessageIcon;
  using platform::MessageOrigin;
  platform::MessageRecord reader{"Server did not answer in time.\nhttp://h/send?pin=4711", "Error #5777",
                                 MessageIcon::kError, 5777, MessageOrigin::kReader};
  EXPECT_EQ(ErrorLogText(reader, "Orders", "bSend"),
            "Orders bSend Error #5777: Server did not answer in time. | http://h/send");

  platform::MessageRecord failed{"HTTP request failed.\nhttp://alice:secret@h:8080/send;session=S1?pin=1#f",
                                 "Error #5792", MessageIcon::kError, 5792, MessageOrigin::kReader};
  EXPECT_EQ(ErrorLogText(failed, "Orders", "bSend"), "Orders bSend Error #5792: HTTP request failed. | http://h:8080/send");

  platform::MessageRecord box{"Your PIN is 4711", "", MessageIcon::kInformation, 0, MessageOrigin::kApplication};
  EXPECT_EQ(ErrorLogText(box, "Orders", "bShow"), "Orders bShow box shown by Orders");

  platform::MessageRecord thrown{"Error: secret 4711 (line 12)", "", MessageIcon::kInformation, 0,
                                 MessageOrigin::kScriptError};
  EXPECT_EQ(ErrorLogText(thrown, "Orders", ""), "Orders - script error in Orders (line 12)");

  platform::MessageRecord unnamed{"Out of memory", "", MessageIcon::kInformation, 0, MessageOrigin::kReader};
  EXPECT_EQ(ErrorLogText(unnamed, "", ""), "- - Box: Out of memory");
}

// A box of the shell's own names the shell as its source, not the control
// whose event ran last.
TEST(ErrorLogTextTest, ShellBoxesHaveTheShellAsTheirSource) {
  platform::ShowShellMessage("This feature is not yet implemented", "", platform::MessageIcon::kInformation);
  platform::ShowMessage("Error #5303", "Error", platform::MessageIcon::kError, 5303);
  ASSERT_EQ(platform::RecordedMessages().size(), 2u);
  EXPECT_EQ(ErrorLogText(platform::RecordedMessages()[0], "Orders", "bSend"),
            "Orders (shell) Box: This feature is not yet implemented");
  EXPECT_EQ(ErrorLogText(platform::RecordedMessages()[1], "Orders", "bSend"), "Orders bSend Error #5303");
}

TEST_F(ErrorLogTest, EveryBoxShownIsAppendedWithItsTime) {
  StartErrorLog();
  SetCurrentAppName("Orders");
  platform::ShowMessage("Can't open app.", "Error #5783", platform::MessageIcon::kError, 5783);
  platform::ShowMessage("PIN 4711", "", platform::MessageIcon::kInformation, 0,
                        platform::MessageOrigin::kApplication);
  std::string log = ReadAll(LogPath());
  std::istringstream lines(log);
  std::string first, second, third;
  std::getline(lines, first);
  std::getline(lines, second);
  EXPECT_FALSE(std::getline(lines, third));
  EXPECT_NE(first.find(" Orders - Error #5783: Can't open app."), std::string::npos) << first;
  EXPECT_NE(second.find(" Orders - box shown by Orders"), std::string::npos) << second;
  EXPECT_EQ(log.find("4711"), std::string::npos);
  // "2026-12-21T02:00:24Z ..."
  ASSERT_GE(first.size(), 21u);
  EXPECT_EQ(first[4], '-');
  EXPECT_EQ(first[10], 'T');
  EXPECT_EQ(first[19], 'Z');
  struct stat info {};
  ASSERT_EQ(stat(LogPath().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 077, 0u) << "the log is the user's alone";

  StopErrorLog();
  platform::ShowMessage("after", "", platform::MessageIcon::kInformation);
  EXPECT_EQ(ReadAll(LogPath()), log);
}

TEST_F(ErrorLogTest, RotatesOnceAtItsCapacity) {
  const std::string line(1000, 'x');
  const size_t perLine = 21 + line.size() + 1;  // time stamp and blank, text, line end
  const size_t fitting = kErrorLogCapacity / perLine;
  for (size_t i = 0; i < fitting; ++i) AppendErrorLog(directory_, line);
  EXPECT_FALSE(fs::exists(directory_ + "/tovrel.log.1"));
  EXPECT_LE(fs::file_size(LogPath()), kErrorLogCapacity);

  AppendErrorLog(directory_, "first of the new log");
  ASSERT_TRUE(fs::exists(directory_ + "/tovrel.log.1"));
  EXPECT_EQ(fs::file_size(directory_ + "/tovrel.log.1"), fitting * perLine);
  EXPECT_NE(ReadAll(LogPath()).find("first of the new log"), std::string::npos);
  EXPECT_LT(fs::file_size(LogPath()), 100u);

  // A second rotation replaces the old one: two files at most.
  for (size_t i = 0; i <= fitting; ++i) AppendErrorLog(directory_, line);
  EXPECT_EQ(ReadAll(directory_ + "/tovrel.log.1").find("first of the new log"), 21u);
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(directory_)) files += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 2u);
}

TEST_F(ErrorLogTest, AMissingDirectoryIsMadeAndAnUnusableOneIsSilent) {
  const std::string nested = directory_ + "/new/store";
  AppendErrorLog(nested, "made");
  EXPECT_NE(ReadAll(nested + "/tovrel.log").find("made"), std::string::npos);

  std::ofstream(directory_ + "/plain-file") << "x";
  AppendErrorLog(directory_ + "/plain-file/store", "nowhere");  // must neither crash nor throw
  EXPECT_FALSE(fs::exists(directory_ + "/plain-file/store"));
}

}  // namespace
}  // namespace tovrel
