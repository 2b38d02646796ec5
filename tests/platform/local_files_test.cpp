#include "platform/local_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/scratch_directory.h"

namespace tovrel::platform {
namespace {

TEST(LocalFilesTest, AWholeFileIsReadByteForByteOrNotAtAll) {
  const std::string folder = MakeScratchDirectory("local-files");
  ASSERT_FALSE(folder.empty());
  const std::string bytes("line\r\n\0\xFF end", 12);
  std::ofstream(folder + "/bytes.bin", std::ios::binary) << bytes;
  std::ofstream(folder + "/empty.txt", std::ios::binary);
  EXPECT_EQ(ReadWholeFile(folder + "/bytes.bin"), bytes);
  // Read in full: past any buffer a stream fills at once.
  const std::string big(300'000, 'b');
  std::ofstream(folder + "/big.txt", std::ios::binary) << big + "end";
  EXPECT_EQ(ReadWholeFile(folder + "/big.txt"), big + "end");
  // An empty file is there, with nothing in it; a missing one is not.
  EXPECT_EQ(ReadWholeFile(folder + "/empty.txt"), std::string());
  EXPECT_EQ(ReadWholeFile(folder + "/missing.txt"), std::nullopt);
  EXPECT_EQ(ReadWholeFile(folder), std::nullopt);
  if (geteuid() != 0) {  // root reads it all the same
    chmod((folder + "/bytes.bin").c_str(), 0);
    EXPECT_EQ(ReadWholeFile(folder + "/bytes.bin"), std::nullopt);
  }
  std::filesystem::remove_all(folder);
}

TEST(LocalFilesTest, ANameJoinsItsFolderWithOneSlash) {
  const struct {
    const char* directory;
    const char* name;
    const char* path;
  } cases[] = {
      {"store", "tovrel.log", "store/tovrel.log"},
      {"store/", "tovrel.log", "store/tovrel.log"},
      {"/", "tovrel.log", "/tovrel.log"},
      {"", "tovrel.log", "./tovrel.log"},
      {"/home/ann/.cache/tovrel", "Orders.dom", "/home/ann/.cache/tovrel/Orders.dom"},
  };
  for (const auto& c : cases) EXPECT_EQ(JoinPath(c.directory, c.name), c.path) << c.directory;
}

}  // namespace
}  // namespace tovrel::platform
