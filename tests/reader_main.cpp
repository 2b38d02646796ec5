// The test programs' main: every test runs inside a whole Reader of its own,
// made before the test's fixture and taken apart after it, so that no test
// sees what another left behind and none keeps a reset list of its own.
#include <gtest/gtest.h>

#include <optional>

#include "shell/reader.h"

namespace {

class ReaderPerTest : public testing::EmptyTestEventListener {
 public:
  void OnTestStart(const testing::TestInfo&) override { reader_.emplace(); }
  void OnTestEnd(const testing::TestInfo&) override { reader_.reset(); }

 private:
  std::optional<tovrel::Reader> reader_;
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new ReaderPerTest);
  return RUN_ALL_TESTS();
}
