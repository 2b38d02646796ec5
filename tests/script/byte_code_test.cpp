#include "script/byte_code.h"

#include <gtest/gtest.h>

#include <string>

#include "script/engine.h"

namespace tovrel {
namespace {

std::span<const char> View(const std::string& text) { return {text.data(), text.size()}; }

TEST(ByteCodeTest, AWrappedDumpComesBackUnchanged) {
  const std::string dump("\x00\x01\xFF dump bytes", 15);
  std::vector<char> stored = WrapByteCode(View(dump));
  ASSERT_EQ(stored.size(), kByteCodeHeaderBytes + dump.size());
  std::span<const char> back = UnwrapByteCode(stored);
  EXPECT_EQ(std::string(back.begin(), back.end()), dump);
}

// Every kind of damage makes the block unusable, so that it is compiled again.
TEST(ByteCodeTest, ADamagedOrForeignBlockIsRefused) {
  const std::string dump = "some compiled code";
  const std::vector<char> good = WrapByteCode(View(dump));
  struct Case {
    const char* what;
    size_t offset;  // byte to change; SIZE_MAX cuts the last byte instead
  };
  const Case cases[] = {
      {"magic", 0}, {"engine version", 5}, {"size", 8}, {"checksum", 13}, {"dump", kByteCodeHeaderBytes + 3},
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

}  // namespace
}  // namespace tovrel
