// Where the reader's own shared objects are found, and what a failed open says.
#include "platform/own_library.h"
#include "tests/scratch_directory.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace tovrel::platform {
namespace {

namespace fs = std::filesystem;

class OwnLibraryTest : public ::testing::Test {
 protected:
  // A fatal assertion here ends SetUp, and googletest then skips the test body. Otherwise an empty
  // root_ would turn root_ / "usr/bin" into a relative path, and the folders would be made in the
  // working directory.
  void SetUp() override {
    const std::string scratch = MakeScratchDirectory("own-library");
    ASSERT_FALSE(scratch.empty());
    root_ = scratch;
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

TEST_F(OwnLibraryTest, InstalledLayoutOutsideTheBuildTree) {
  fs::create_directories(root_ / "usr/bin");
  fs::create_directories(root_ / "opt/bin");
  fs::create_directories(root_ / "usr/lib/tovrel");
  // A found directory comes back with a closing slash, ready for a file name to be appended. The
  // second row checks that a slash at the end of the program's folder does not change the answer.
  const struct {
    fs::path program;
    std::string wanted;
  } cases[] = {
      {root_ / "usr/bin", (root_ / "usr/lib/tovrel").string() + "/"},
      {root_ / "usr/bin/", (root_ / "usr/lib/tovrel").string() + "/"},
      // No lib/tovrel beside this bin/, and not inside the build tree.
      {root_ / "opt/bin", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(OwnLibraryDirectoryFor(c.program.string()), c.wanted) << c.program;
}

TEST_F(OwnLibraryTest, ProgramsInTheBuildTreeUseItsFolder) {
  // This test program lies in the build tree, deeper than the reader.
  const fs::path self = fs::read_symlink("/proc/self/exe");
  const std::string found = OwnLibraryDirectoryFor(self.parent_path().string());
  // Fatal, because an empty result would make the next check look for the library in the working
  // directory.
  ASSERT_FALSE(found.empty());
  EXPECT_TRUE(fs::exists(fs::path(found) / "tovrel-secure.so")) << found;
}

TEST_F(OwnLibraryTest, FailuresNameTheFile) {
  std::string error;
  EXPECT_EQ(OpenOwnLibrary("tovrel-absent.so", "entry", &error), nullptr);
  EXPECT_NE(error.find("tovrel-absent.so"), std::string::npos) << error;

  // Cleared so that text left by the previous failure cannot satisfy the searches below. Here the
  // file is present and the entry is missing, so the message has to name both.
  error.clear();
  EXPECT_EQ(OpenOwnLibrary("tovrel-secure.so", "no_such_entry", &error), nullptr);
  EXPECT_NE(error.find("tovrel-secure.so"), std::string::npos) << error;
  EXPECT_NE(error.find("no_such_entry"), std::string::npos) << error;

  error.clear();
  EXPECT_NE(OpenOwnLibrary("tovrel-secure.so", "tovrel_secure_library", &error), nullptr) << error;
}

}  // namespace
}  // namespace tovrel::platform
