/*
 * Checks where the reader looks for its data, where it keeps its store by default, and how a
 * location is made absolute against a given folder. The first two depend on which folders exist,
 * so those tests build small trees in scratch directories. The default store also depends on the
 * working directory, which the scratch class puts back afterwards.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "shell/command_line.h"
#include "shell/data_locations.h"
#include "tests/scratch_directory.h"

namespace tovrel {
namespace {

namespace fs = std::filesystem;

// Owns a temporary folder for one test and remembers the working directory at construction. It
// does not enter the folder itself; a test that needs to does so on its own.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    path_ = MakeScratchDirectory("locations");
    previous_ = fs::current_path();
  }
  ~ScratchDirectory() {
    // Leaving the folder comes before deleting it, or the process would be left in a directory
    // that no longer exists and later relative paths would fail.
    fs::current_path(previous_);
    fs::remove_all(path_);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  fs::path previous_;
};

TEST(DataLocationsTest, InstalledProgramReadsItsDataFromShareTovrel) {
  ScratchDirectory root;
  fs::create_directories(root.path() + "/usr/bin");
  fs::create_directories(root.path() + "/usr/share/tovrel/samples");
  EXPECT_EQ(DataDirectoryFor(root.path() + "/usr/bin/"), root.path() + "/usr/share/tovrel/");
  EXPECT_EQ(OverridePathFor(root.path() + "/usr/bin/tovrel"), root.path() + "/usr/share/tovrel/ApplicationMenu.xml");
}

TEST(DataLocationsTest, BuildTreeProgramReadsItsDataBesideItself) {
  ScratchDirectory root;
  fs::create_directories(root.path() + "/build/shell");
  // There is no share/tovrel folder next to build/shell, so the program's own folder is the
  // answer, ending in one slash whether or not the input had one.
  EXPECT_EQ(DataDirectoryFor(root.path() + "/build/shell/"), root.path() + "/build/shell/");
  EXPECT_EQ(DataDirectoryFor(root.path() + "/build/shell"), root.path() + "/build/shell/");
  EXPECT_EQ(DataDirectoryFor(""), "");
}

TEST(DataLocationsTest, DefaultStoreDirectory) {
  ScratchDirectory work;
  // A folder named cache in the working directory wins over both variables, so the table needs an
  // empty directory to give the same results everywhere.
  fs::current_path(work.path());
  struct Case {
    const char* name;
    const char* xdgDataHome;
    const char* home;
    std::string wanted;
  };
  const Case cases[] = {
      {"XDG_DATA_HOME first", "/x/data", "/home/u", "/x/data/tovrel/cache"},
      {"trailing slash", "/x/data/", "/home/u", "/x/data/tovrel/cache"},
      {"relative XDG_DATA_HOME is ignored", "data", "/home/u", "/home/u/.local/share/tovrel/cache"},
      {"empty XDG_DATA_HOME", "", "/home/u", "/home/u/.local/share/tovrel/cache"},
      {"no XDG_DATA_HOME", nullptr, "/home/u", "/home/u/.local/share/tovrel/cache"},
      {"nothing usable", nullptr, nullptr, "cache"},
  };
  for (const Case& c : cases) EXPECT_EQ(DefaultCacheDirectory(c.xdgDataHome, c.home), c.wanted) << c.name;

  // A store left by an older reader in the working directory keeps being used.
  fs::create_directory("cache");
  // Same arguments as the first row of the table, which gave /x/data/tovrel/cache; only the new
  // folder changes the answer.
  EXPECT_EQ(DefaultCacheDirectory("/x/data", "/home/u"), "cache");
}

TEST(DataLocationsTest, LocationsHandedToTheRunningReader) {
  struct Case {
    const char* location;
    const char* wanted;
  };
  // Relative paths are joined to the folder as text, so the ".." stays in the result. Absolute
  // paths and web addresses pass through unchanged.
  const Case cases[] = {
      {"orders.cfg", "/home/u/work/orders.cfg"},
      {"sub/orders.cfg", "/home/u/work/sub/orders.cfg"},
      {"../orders.cfg", "/home/u/work/../orders.cfg"},
      {"/srv/orders.cfg", "/srv/orders.cfg"},
      {"http://127.0.0.1:8080/orders/orders.cfg", "http://127.0.0.1:8080/orders/orders.cfg"},
      {"https://example.invalid/orders.cfg", "https://example.invalid/orders.cfg"},
  };
  for (const Case& c : cases) EXPECT_EQ(AbsoluteLocation(c.location, "/home/u/work"), c.wanted) << c.location;
  EXPECT_EQ(AbsoluteLocation("orders.cfg", "/"), "/orders.cfg");
}

}  // namespace
}  // namespace tovrel
