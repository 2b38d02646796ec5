// A store of the test's own: a scratch folder with the store in "cache"
// inside it, the screen size stores record set, and the folder's files read
// back as the tests compare them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>

#include "documents/document_store.h"
#include "tests/scratch_directory.h"

namespace tovrel::testing {

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The names in a folder; none when it cannot be read.
inline std::set<std::string> Entries(const std::filesystem::path& directory) {
  std::set<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

class ScratchStoreTest : public ::testing::Test {
 protected:
  explicit ScratchStoreTest(std::string_view what) : what_(what) {}

  void SetUp() override {
    const std::string scratch = MakeScratchDirectory(what_);
    ASSERT_FALSE(scratch.empty());
    base_ = scratch;
    cache_ = base_ / "cache";
    std::filesystem::create_directory(cache_);
    SetCacheDirectory(cache_.string());
    SetStoreScreenSize(240, 320);
  }
  void TearDown() override { std::filesystem::remove_all(base_); }

  std::filesystem::path base_;
  std::filesystem::path cache_;

 private:
  std::string what_;
};

}  // namespace tovrel::testing
