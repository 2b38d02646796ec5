#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "documents/document_store.h"
#include "documents/dom_tree.h"
#include "runtime/error_log.h"
#include "shell/diagnostics_archive.h"
#include "tests/scratch_directory.h"

namespace tovrel {
namespace {

namespace fs = std::filesystem;

// The members of a gzip-compressed ustar archive, by name.
std::map<std::string, std::string> ReadArchive(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string compressed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  z_stream stream{};
  EXPECT_EQ(inflateInit2(&stream, 15 + 16), Z_OK);
  std::string tar(compressed.size() * 50 + 4096, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(compressed.data());
  stream.avail_in = static_cast<uInt>(compressed.size());
  stream.next_out = reinterpret_cast<Bytef*>(tar.data());
  stream.avail_out = static_cast<uInt>(tar.size());
  EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END);
  tar.resize(stream.total_out);
  inflateEnd(&stream);

  std::map<std::string, std::string> members;
  size_t at = 0;
  while (at + 512 <= tar.size() && tar[at] != '\0') {
    const char* header = tar.data() + at;
    unsigned sum = 0;
    for (int i = 0; i < 512; ++i) sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(header[i]);
    EXPECT_EQ(std::stoul(std::string(header + 148, 7), nullptr, 8), sum) << "checksum of " << header;
    EXPECT_EQ(std::string(header + 257, 5), "ustar");
    size_t size = std::stoul(std::string(header + 124, 11), nullptr, 8);
    members[header] = tar.substr(at + 512, size);
    at += 512 + (size + 511) / 512 * 512;
  }
  EXPECT_EQ(tar.size(), at + 1024) << "two zero blocks end the archive";
  return members;
}

class DiagnosticsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ = MakeScratchDirectory("diagnostics");
    ASSERT_FALSE(directory_.empty());
    store_ = directory_ + "/store";
    fs::create_directory(store_);
    SetCacheDirectory(store_);
  }
  void TearDown() override { fs::remove_all(directory_); }
  std::string directory_;
  std::string store_;
};

TEST_F(DiagnosticsTest, ArchiveListsTheStoreButHoldsNoStoredValue) {
  DomNode* orders = CreateDocument("Orders");
  DomNode* app = InsertChild(orders, -1, NodeKind::kElement, "app", ValueType::kContainer, 0, nullptr);
  SetAttribute(app, "pin", "SECRET-4711");
  ASSERT_EQ(SaveDocument(orders), 0);
  RemoveDocument(orders);
  std::ofstream(store_ + "/Broken.dom", std::ios::binary) << std::string("\x01\x02\x03") + " not a store file";
  AppendErrorLog(store_, "Orders bSend Error #5777: Server did not answer in time.");
  // A line as earlier versions logged it, with the URL's secrets in it.
  AppendErrorLog(store_, "Orders bSend Error #5792: HTTP request failed. | http://bob:hunter2@h/x;jsessionid=ZZ9#top");
  WriteStartupTimings(store_, {{"first_frame_ms", "41.5"}});

  DiagnosticsInput input;
  input.product = "Tovrel Reader 9.9";
  input.build = "build Test";
  input.libraries = {{"zlib", zlibVersion()}};
  input.settings = {{"startUrl", "http://alice:s3cr3t@127.0.0.1:8080/orders.cfg;session=S3SS?user=a&pin=4711#f"}};
  input.storeDirectory = store_;
  std::string error;
  const std::string archive = directory_ + "/out.tar.gz";
  ASSERT_EQ(WriteDiagnosticsArchive(archive, input, &error), 0) << error;
  EXPECT_FALSE(fs::exists(archive + ".part"));

  auto members = ReadArchive(archive);
  ASSERT_EQ(members.count("tovrel-diagnostics/report.txt"), 1u);
  const std::string& report = members["tovrel-diagnostics/report.txt"];
  EXPECT_NE(report.find("Tovrel Reader 9.9\nbuild Test\n"), std::string::npos) << report;
  EXPECT_NE(report.find("zlib " + std::string(zlibVersion())), std::string::npos);
  EXPECT_NE(report.find("startUrl=http://127.0.0.1:8080/orders.cfg\n"), std::string::npos) << report;
  const size_t orderBytes = fs::file_size(store_ + "/Orders.dom");
  EXPECT_NE(report.find("Orders " + std::to_string(orderBytes) + " ok\n"), std::string::npos) << report;
  EXPECT_NE(report.find("Broken 20 damaged\n"), std::string::npos) << report;
  EXPECT_NE(members["tovrel-diagnostics/tovrel.log"].find("Error #5777"), std::string::npos);
  EXPECT_NE(members["tovrel-diagnostics/tovrel.log"].find("HTTP request failed. | http://h/x\n"), std::string::npos)
      << members["tovrel-diagnostics/tovrel.log"];
  EXPECT_EQ(members["tovrel-diagnostics/last-startup.txt"], "first_frame_ms 41.5\n");
  for (const auto& [name, bytes] : members) {
    EXPECT_EQ(bytes.find("SECRET-4711"), std::string::npos) << name;
    EXPECT_EQ(bytes.find("4711"), std::string::npos) << name;
    for (const char* secret : {"alice", "s3cr3t", "S3SS", "bob", "hunter2", "ZZ9", "#top", "#f"}) {
      EXPECT_EQ(bytes.find(secret), std::string::npos) << name << ": " << secret;
    }
  }
  EXPECT_EQ(GetDocumentCount(), 0) << "listing the store leaves nothing loaded";
}

TEST_F(DiagnosticsTest, AnEmptyStoreAndAnUnwritableArchive) {
  DiagnosticsInput input;
  input.storeDirectory = store_;
  EXPECT_NE(DiagnosticsReport(input).find("(no store files)"), std::string::npos);

  std::string error;
  EXPECT_EQ(WriteDiagnosticsArchive(directory_ + "/missing/out.tar.gz", input, &error), 1);
  EXPECT_NE(error.find("cannot write"), std::string::npos);
  EXPECT_FALSE(fs::exists(directory_ + "/missing"));
}

// Each start writes over the last one's timings: a longer text before a
// shorter one leaves nothing of itself behind, and the file stays the user's.
TEST_F(DiagnosticsTest, StartupTimingsReplaceTheLastStartsWhole) {
  const std::string path = store_ + "/last-startup.txt";
  {
    std::ofstream earlier(path);
    earlier << "windows_and_runtime_ms 123456.789\nfirst_frame_ms 234567.891\nleft by another version\n";
  }
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                            fs::perms::others_read);
  WriteStartupTimings(store_, {{"windows_and_runtime_ms", "12.5"}, {"first_frame_ms", "20.25"}});
  WriteStartupTimings(store_, {{"first_frame_ms", "7.5"}});
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "first_frame_ms 7.5\n");
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace
}  // namespace tovrel
