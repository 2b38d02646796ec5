#include "script/byte_code.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "documents/document_store.h"
#include "documents/held_writes.h"
#include "script/engine.h"
#include "tests/scratch_directory.h"

namespace tovrel {
namespace {

std::span<const char> View(const std::string& text) { return {text.data(), text.size()}; }

// Each test gets store directories of its own, so that each has its own key.
class ByteCodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = MakeScratchDirectory("byte-code");
    ASSERT_FALSE(base_.empty());
    saved_ = GetCacheDirectory();
    UseStore("first");
  }
  void TearDown() override {
    SetCacheDirectory(saved_);
    ForgetByteCodeKey();
    std::filesystem::remove_all(base_);
  }
  // Switches to the store directory name below this test's base, as another installation would.
  void UseStore(const std::string& name) {
    SetCacheDirectory((base_ / name).string());
    ForgetByteCodeKey();
  }
  std::filesystem::path KeyPath(const std::string& store) const { return base_ / store / kByteCodeKeyFile; }

 private:
  std::filesystem::path base_;
  std::string saved_;
};

TEST_F(ByteCodeTest, AWrappedDumpComesBackUnchanged) {
  const std::string dump("\x00\x01\xFF dump bytes", 15);
  std::vector<char> stored = WrapByteCode(View(dump));
  ASSERT_EQ(stored.size(), kByteCodeHeaderBytes + dump.size());
  std::span<const char> back = UnwrapByteCode(stored);
  EXPECT_EQ(std::string(back.begin(), back.end()), dump);
}

// Every kind of damage makes the block unusable, so that it is compiled again.
TEST_F(ByteCodeTest, ADamagedOrForeignBlockIsRefused) {
  const std::string dump = "some compiled code";
  const std::vector<char> good = WrapByteCode(View(dump));
  struct Case {
    const char* what;
    size_t offset;  // byte to change; SIZE_MAX cuts the last byte instead
  };
  const Case cases[] = {
      {"magic", 0}, {"engine version", 5}, {"size", 8}, {"tag", 13}, {"dump", kByteCodeHeaderBytes + 3},
      {"truncated", SIZE_MAX},
  };
  for (const Case& c : cases) {
    std::vector<char> damaged = good;
    if (c.offset == SIZE_MAX) damaged.pop_back();
    else damaged[c.offset] ^= 0x20;
    EXPECT_TRUE(UnwrapByteCode(damaged).empty()) << c.what;
  }
  EXPECT_TRUE(UnwrapByteCode(std::span<const char>(good.data(), kByteCodeHeaderBytes)).empty());
  EXPECT_TRUE(UnwrapByteCode({}).empty());
}

TEST_F(ByteCodeTest, OnlyThisInstallationsBlocksAreTrusted) {
  const std::string dump = "some compiled code";
  const std::vector<char> mine = WrapByteCode(View(dump));
  // A well-formed block made with another installation's secret.
  UseStore("second");
  const std::vector<char> foreign = WrapByteCode(View(dump));
  EXPECT_FALSE(UnwrapByteCode(foreign).empty());
  UseStore("first");
  EXPECT_TRUE(UnwrapByteCode(foreign).empty());
  // The secret survives a restart: the store's own blocks stay trusted.
  EXPECT_FALSE(UnwrapByteCode(mine).empty());
}

TEST_F(ByteCodeTest, TheSecretIsReadableByTheUserAloneAndReplacedWhenItIsNot) {
  const std::string dump = "some compiled code";
  const std::vector<char> block = WrapByteCode(View(dump));
  struct stat info {};
  ASSERT_EQ(stat(KeyPath("first").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(info.st_size, static_cast<off_t>(kByteCodeKeyBytes));
  // A secret others could read is no secret: a new one replaces it.
  ASSERT_EQ(chmod(KeyPath("first").c_str(), 0644), 0);
  ForgetByteCodeKey();
  EXPECT_TRUE(UnwrapByteCode(block).empty());
  ASSERT_EQ(stat(KeyPath("first").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_FALSE(UnwrapByteCode(WrapByteCode(View(dump))).empty());
}

// A start holds its writes until its first frame: the new key waits with
// them, and the key written is the one the blocks of that run were tagged with.
TEST_F(ByteCodeTest, AKeyMadeWhileWritesAreHeldIsWrittenWithThem) {
  const std::string dump = "some compiled code";
  HoldStoreWrites();
  const std::vector<char> block = WrapByteCode(View(dump));
  EXPECT_FALSE(std::filesystem::exists(KeyPath("first")));
  EXPECT_FALSE(UnwrapByteCode(block).empty());
  ASSERT_EQ(WriteHeldStoreFiles(), 0);
  struct stat info {};
  ASSERT_EQ(stat(KeyPath("first").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // Read back from the file, as the next run does.
  UseStore("first");
  EXPECT_FALSE(UnwrapByteCode(block).empty());
}

}  // namespace
}  // namespace tovrel
